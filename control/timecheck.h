// Time checks, halting and the periodic info line.
#pragma once

#include "board/position.h"

void HaltSearch(int from_time_check);
// Time limits, the periodic info line and input polling; may end the search by a jump.
void DebugTime(Position* pos, int depth);
