// FEN, move text, the position command and the new game.
#pragma once

#include "board/position.h"

extern u8 position_valid;
extern u8 new_game;  // a new game was set up since the last search

void PositionCommand(Position* pos, char* text);
void NewGame(Position* pos, int full);
// A move in coordinate notation, such as e7e8q.
Move TextToMove(Position* pos, const char* text);
