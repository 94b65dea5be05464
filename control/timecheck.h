// Time checks, halting and the periodic info line.
#pragma once

#include "board/position.h"

void DebugTime(Position* pos, int depth);
void HaltSearch(int from_iteration_end);
