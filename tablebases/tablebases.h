// Endgame tablebases: start-up and the probes used by commands.
#pragma once

#include "board/position.h"

void TablebasesInit();
bool TripleProbeSearch(Position* pos, int* value, int depth, int definite);
bool TotalProbeEp(Position* pos, int* value);
void TotalMainLine(Position* pos);
void TripleResetCounters();
