// Time checks, halting and the periodic info line.
#pragma once

#include "board/position.h"

// depth: 0 for a periodic call, else the depth in plies of the iteration just ended.
void DebugTime(Position* pos, int depth);
// The make's poll hook: the clock check in single-thread mode, nothing while the threads search.
void PollClock(Position* pos);
// The same for the alternative time scheme; reached through DebugTime.
void DebugTimeA(Position* pos, int depth);
// from_iteration_end: nonzero at an iteration end, when the helpers are idle.
void HaltSearch(int from_iteration_end);
// t: microseconds since the search started.
void InfoTimeLine(i64 t);
// Per mille of a sample of main-hash entries that belong to the current search.
int HashFullEstimate(u64 seed);
