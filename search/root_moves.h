// What the root move loops share: making and evaluating a root move, the late-move reduction and
// the reordering of a root list between iterations.
#pragma once

#include "board/twins.h"
#include "eval/evaluate.h"
#include "search/driver.h"

// Full window of the root children's evaluation.
constexpr int ROOT_EVAL_WINDOW = 0x7FFF0000;

struct RootChild {
    int check;
    int ext;
    bool exact;
    int exact_value;
};

// Makes a root move and evaluates the child; check and extension of the move.
template <Color Us> RootChild PrepareRootMove(Position* pos, u32 move, int depth) {
    using T = SideTraits<Us>;
    MakeMove<Us>(pos, move);
    Evaluate(pos, -ROOT_EVAL_WINDOW, ROOT_EVAL_WINDOW, move, depth);
    const PlyState* child = pos->ply;
    RootChild c;
    c.check = SideTraits<Us>::EnemyCheckers(child) != 0;
    const int to = move & 63;
    const bool passer = pos->board[to] == T::PAWN && (Us == White ? to >= 24 : to <= 39) &&
                        !(pos->bitboards[T::ENEMY_PAWN] & SideTraits<Us>::PassedMask()[to]);
    c.ext = (child->captured || c.check || passer) ? 1 : 0;
    c.exact = child->eval_exact != 0;
    c.exact_value = -child->eval;
    return c;
}

// Reduction of the i-th root move (counted from 0) at a depth in half-plies.
inline int RootReduction(int i, int depth) {
    if (i < 3 || depth < 10) return 0;
    return i < 6 ? 1 : 2;
}

// Stable insertion sorts of a 0-terminated root list from index first on.
inline void SortRootByScore(RootMove* list, int first) {
    for (int i = first + 1; list[i].move; i++) {
        RootMove r = list[i];
        int j = i;
        for (; j > first && list[j - 1].score < r.score; j--) list[j] = list[j - 1];
        list[j] = r;
    }
}
inline void SortRootByNodes(RootMove* list, int first) {
    if (!list[first].move) return;
    for (int i = first + 1; list[i].move; i++) {
        RootMove r = list[i];
        int j = i;
        for (; j > first && list[j - 1].nodes < r.nodes; j--) list[j] = list[j - 1];
        list[j] = r;
    }
}
