// Node searches: PV node and quiescence.
#pragma once

#include "board/position.h"

int PVNodeWhite(Position* pos, int alpha, int beta, int depth, int in_check);
int PVNodeBlack(Position* pos, int alpha, int beta, int depth, int in_check);
int QSearchWhite(Position* pos, int bound, int depth);
int QSearchBlack(Position* pos, int bound, int depth);

template <Color Us>
inline int PVNode(Position* pos, int alpha, int beta, int depth, int in_check) {
    if constexpr (Us == White) return PVNodeWhite(pos, alpha, beta, depth, in_check);
    else return PVNodeBlack(pos, alpha, beta, depth, in_check);
}
