// The per-thread ordering counters the generators read and the search keeps: history counters by piece
// code and arrival square, positional gains by piece code and from-to pair.
#pragma once

#include <cstddef>

#include "board/position.h"

extern u16* history_table;     // [12 threads][16 piece codes][64 to-squares], from the slab
extern i16* positional_gains;  // [12 threads][16 piece codes][4096 from-to pairs], from the slab
constexpr size_t HISTORY_BYTES = size_t(MAX_THREADS) * 16 * 64 * 2;
constexpr size_t GAINS_BYTES = size_t(MAX_THREADS) * 16 * 4096 * 2;

// The history rows of pos's thread: row code * 64 + to.
inline u16* HistoryRows(const Position* pos) { return history_table + size_t(pos->thread_index) * 16 * 64; }
inline u16* HistoryCounter(const Position* pos, int code, int to) { return HistoryRows(pos) + code * 64 + to; }
inline i16* PositionalGain(const Position* pos, int code, u32 move) {
    return positional_gains + (size_t(pos->thread_index) << 16) + code * 4096 + (move & 0xfff);
}
// The counters of a move of the man on its from-square.
inline u16* MoveHistory(const Position* pos, u32 move) {
    return HistoryCounter(pos, pos->board[MoveFrom(move)], MoveTo(move));
}
inline int GainOf(const Position* pos, u32 move) { return *PositionalGain(pos, pos->board[MoveFrom(move)], move); }
