// History counters and positional gains, one row per thread.
#pragma once

#include "board/position.h"

extern u16* history_table;     // [12 threads][16 piece codes][64 to-squares], from the slab
extern i16* positional_gains;  // [12 threads][16 piece codes][4096 from-to pairs], from the slab
constexpr size_t HISTORY_BYTES = size_t(MAX_THREADS) * 16 * 64 * 2;
constexpr size_t GAINS_BYTES = size_t(MAX_THREADS) * 16 * 4096 * 2;

void ResetHistory();
void ResetPositionalGains();

// 0 when the side to move (in check) has a legal move, else the mated score.
int CheckmateScore(Position* pos);
