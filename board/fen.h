// FEN, move text, the position command and the new game.
#pragma once

#include "board/position.h"

extern u8 position_valid;

void PositionCommand(Position* pos, char* text);
void NewGame(Position* pos, int full);
