// Endgame tablebases: start-up and the probes used by commands.
#pragma once

#include "board/position.h"

extern u8 triple_bases_loaded;
extern int triple_max_pieces;

void TablebasesInit();
bool TripleProbeSearch(Position* pos, int* value, int depth, int definite);
bool TotalProbeEp(Position* pos, int* value);
void TotalMainLine(Position* pos);
// Nonzero when the total bases decided the root and chose the best move.
int TotalRootInfo(Position* pos);
