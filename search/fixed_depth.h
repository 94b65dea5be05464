// Fixed-depth search of the MonteCarlo games (analysis builds): no clock, no input, no parallel
// search and no output; it stops on montecarlo_stop or on the position's stop byte.
#pragma once

#include "board/position.h"
#include "search/driver.h"

// Deepest fixed-depth search, in plies: the last iteration (2 x plies half-plies, one more for a root
// extension) stays within the depths a hash entry holds, and the node searches' height bound keeps
// every line inside the records a search may use.
constexpr int FIXED_DEPTH_MAX_PLIES = 125;

// Iterates 2, 4, ... 2 x plies half-plies; returns the score for the side to move and leaves the best
// move (0 for none) where FixedDepthBestMove finds it.
int FixedDepthWhite(Position* pos, int plies);
int FixedDepthBlack(Position* pos, int plies);
int FixedDepth(Position* pos, int plies);

// One pass over a 0-terminated root list at depth half-plies; reorders the list and records the best move.
int RootFixedDepthWhite(Position* pos, RootMove* list, int alpha, int beta, int depth);
int RootFixedDepthBlack(Position* pos, RootMove* list, int alpha, int beta, int depth);

// The best move of the last fixed-depth search from the current record. It is kept in the child
// record's move field, as the node searches keep theirs, so that no node below reads it as the move
// that led to its parent.
inline u32 FixedDepthBestMove(const Position* pos) { return (pos->ply + 1)->move; }
