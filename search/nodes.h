// Node searches: PV node, quiescence, and what they share.
#pragma once

#include "board/make.h"
#include "board/position.h"
#include "board/twins.h"
#include "board/zobrist.h"
#include "eval/evaluate.h"
#include "search/zero_window.h"
#include "tablebases/tablebases.h"

constexpr int NO_SCORE = -32750;  // best value before any move was searched
constexpr int MATE = 30000;
constexpr int MATE_PLY = 64;  // a mate costs this much per ply of height
// Deepest height a node searches at; deeper it returns the static evaluation, so that a line
// never runs past the records a search may use.
constexpr int MAX_HEIGHT = SEARCH_PLIES - 8;
// A search starts at the stack's second record; the evaluation of its highest node may run the triple
// small search above it.
static_assert(2 + MAX_HEIGHT + TRIPLE_SEARCH_PLIES < PLY_STACK_SIZE, "the deepest line must fit the state stack");

inline int MatedScore(const Position* pos) { return MATE_PLY * pos->height - MATE; }

// The position occurred before on the line or in the game, within the reversible plies.
inline bool Repetition(const Position* pos) {
    const PlyState* ply = pos->ply;
    if (ply->rule50 < 4) return false;
    const u64 key = ply->key ^ Rule50Term(ply->rule50);
    for (int d = 4; d <= pos->key_count && d <= ply->rule50; d += 2)
        if (pos->key_stack[pos->key_count - d] == key) return true;
    return false;
}

inline bool Stopped(const Position* pos) { return pos->stop.load(std::memory_order_relaxed) != 0; }

// Makes m and evaluates the child in the window (lower, upper); a move that leaves the own king
// attacked is taken back at once (null).
template <Color Us> inline PlyState* MakeLegalChild(Position* pos, u32 m, int lower, int upper, int depth) {
    MakeMove<Us>(pos, m);
    Evaluate(pos, lower, upper, m, depth);
    PlyState* child = pos->ply;
    if (SideTraits<Us>::OwnCheckers(child)) {
        UndoMove<Us>(pos, m);
        return nullptr;
    }
    return child;
}

int PVNodeWhite(Position* pos, int alpha, int beta, int depth, int in_check);
int PVNodeBlack(Position* pos, int alpha, int beta, int depth, int in_check);

int QSearchWhite(Position* pos, int bound, int depth);
int QSearchBlack(Position* pos, int bound, int depth);
int QSearchInCheckWhite(Position* pos, int bound, int depth);
int QSearchInCheckBlack(Position* pos, int bound, int depth);
int PVQSearchWhite(Position* pos, int alpha, int beta, int depth);
int PVQSearchBlack(Position* pos, int alpha, int beta, int depth);
int PVQSearchInCheckWhite(Position* pos, int alpha, int beta, int depth);
int PVQSearchInCheckBlack(Position* pos, int alpha, int beta, int depth);

// Zero-window searches with one move left out (singular test, instant move).
int ExclusionWhite(Position* pos, int bound, int depth, u32 excluded);
int ExclusionBlack(Position* pos, int bound, int depth, u32 excluded);
int ExclusionInCheckWhite(Position* pos, int bound, int depth, u32 excluded);
int ExclusionInCheckBlack(Position* pos, int bound, int depth, u32 excluded);

template <Color Us> inline int PVNode(Position* pos, int alpha, int beta, int depth, int in_check) {
    if constexpr (Us == White)
        return PVNodeWhite(pos, alpha, beta, depth, in_check);
    else
        return PVNodeBlack(pos, alpha, beta, depth, in_check);
}
// The zero-window test the root loops and the PV node use for a later move.
template <Color Us> inline int ZeroWindow(Position* pos, int bound, int depth, int in_check) {
    if (in_check) return depth <= 9 ? LowDepthInCheck<Us>(pos, bound, depth) : CutNodeInCheck<Us>(pos, bound, depth);
    return depth <= 9 ? LowDepth<Us>(pos, bound, depth) : CutNode<Us>(pos, bound, depth);
}
template <Color Us> inline int Exclusion(Position* pos, int bound, int depth, int in_check, u32 excluded) {
    if constexpr (Us == White)
        return in_check ? ExclusionInCheckWhite(pos, bound, depth, excluded)
                        : ExclusionWhite(pos, bound, depth, excluded);
    else
        return in_check ? ExclusionInCheckBlack(pos, bound, depth, excluded)
                        : ExclusionBlack(pos, bound, depth, excluded);
}
