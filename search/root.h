// Root move loops and iterative deepening.
#pragma once

#include "board/position.h"
#include "search/driver.h"

// Entry points of the root search, one per colour; the caller picks the one for the side to move.
// An iteration's score counts only if the search was not stopped, since a stopped loop returns 0.
int RootSearchWhite(Position* pos, int alpha, int beta, int depth);
int RootSearchBlack(Position* pos, int alpha, int beta, int depth);
int RootAnalysisWhite(Position* pos, int alpha, int beta, int depth);
int RootAnalysisBlack(Position* pos, int alpha, int beta, int depth);
int RootMultiPVWhite(Position* pos, int depth);
int RootMultiPVBlack(Position* pos, int depth);
void SortMultiPV(int count, MultiPVLine* lines);

void IterateWhite(Position* pos);
void IterateBlack(Position* pos);
void IterateAnalysisWhite(Position* pos);
void IterateAnalysisBlack(Position* pos);
