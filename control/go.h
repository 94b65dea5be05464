// The go command and time allocation.
#pragma once

#include "board/position.h"

extern i32 depth_limit;
extern u8 untimed;
extern u8 searchmoves_given;
extern u32 searchmoves_list[256];

void ParseGo(Position* pos, char* line);
void PonderHit();
