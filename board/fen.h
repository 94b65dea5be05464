// FEN, move text, the position command and the new game.
#pragma once

#include "board/position.h"

extern u8 position_valid;
extern u8 new_game;

void PositionCommand(Position* pos, char* text);
void NewGame(Position* pos, int full);
char* MoveNotation(u32 move, char* buffer);
