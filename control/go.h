// The go command and time allocation.
#pragma once

#include "board/position.h"

void ParseGo(Position* pos, char* line);
void PonderHit();
