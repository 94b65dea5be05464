// Zero-window node searches: ALL and CUT nodes, their in-check forms, the exclusion search and the
// low-depth nodes. Each exists for White and for Black to move.
#pragma once

#include "board/position.h"

template <Color Us> int AllNode(Position* pos, int beta, int depth);
template <Color Us> int CutNode(Position* pos, int beta, int depth);
template <Color Us> int AllNodeInCheck(Position* pos, int beta, int depth);
template <Color Us> int CutNodeInCheck(Position* pos, int beta, int depth);
template <Color Us> int Exclusion(Position* pos, int bound, int depth, u32 excluded);
template <Color Us> int ExclusionInCheck(Position* pos, int bound, int depth, u32 excluded);
template <Color Us> int LowDepth(Position* pos, int beta, int depth);
template <Color Us> int LowDepthInCheck(Position* pos, int beta, int depth);

int AllNodeWhite(Position* pos, int beta, int depth);
int AllNodeBlack(Position* pos, int beta, int depth);
int CutNodeWhite(Position* pos, int beta, int depth);
int CutNodeBlack(Position* pos, int beta, int depth);
int AllNodeInCheckWhite(Position* pos, int beta, int depth);
int AllNodeInCheckBlack(Position* pos, int beta, int depth);
int CutNodeInCheckWhite(Position* pos, int beta, int depth);
int CutNodeInCheckBlack(Position* pos, int beta, int depth);
int ExclusionWhite(Position* pos, int bound, int depth, u32 excluded);
int ExclusionBlack(Position* pos, int bound, int depth, u32 excluded);
int ExclusionInCheckWhite(Position* pos, int bound, int depth, u32 excluded);
int ExclusionInCheckBlack(Position* pos, int bound, int depth, u32 excluded);
int LowDepthWhite(Position* pos, int beta, int depth);
int LowDepthBlack(Position* pos, int beta, int depth);
int LowDepthInCheckWhite(Position* pos, int beta, int depth);
int LowDepthInCheckBlack(Position* pos, int beta, int depth);

// Depth formulas of the move loops.
// Reduced depth of the n-th move (moves counted so far) of an ALL node with extension e.
inline int AllReducedDepth(int depth, int e, int n) { return depth + e - 2 - (31 - __builtin_clz(n + 1)); }
inline int CutReducedDepth(int depth, int n) { return depth - 6 - (31 - __builtin_clz(n + 4)); }
// Null-move reduction in half-plies beyond the basic 8.
inline int NullReduction(int eval, int beta) { return (eval - beta < 96 ? eval - beta : 96) / 32; }
// Singular-extension search depth.
inline int SingularDepth(int depth) { return depth - (depth / 2 < 12 ? depth / 2 : 12); }
// Reduced depth of a later non-checking evasion in an in-check CUT node.
inline int CutInCheckReducedDepth(int depth, int n, int x) {
    int l = depth <= 8 ? 0 : 31 - __builtin_clz(depth - 7);
    return x + depth - (n < 2 ? n : 2) - l - 3;
}
