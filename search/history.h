// History counters, positional gains, killers and the mate test.
#pragma once

#include "board/history_table.h"
#include "board/movegen.h"
#include "board/position.h"

constexpr u16 HISTORY_START = 2048;
constexpr u32 HISTORY_CEILING = 0xFF00;  // the bonus moves a counter towards this value
// Beyond this depth the update fractions would leave 0..HISTORY_CEILING; deeper nodes count as this deep.
constexpr int HISTORY_MAX_DEPTH = 256;

inline u32 HistoryDepth(int depth) {
    return depth < 0 ? 0u : depth > HISTORY_MAX_DEPTH ? u32(HISTORY_MAX_DEPTH) : u32(depth);
}
// A quiet move cut: the counter moves depth/256 of the way up to the ceiling.
inline void HistoryBonus(u16* counter, int depth) {
    const u32 h = *counter;
    *counter = static_cast<u16>(h + (((HISTORY_CEILING - h) * HistoryDepth(depth)) >> 8));
}
// A quiet move failed low: the counter loses depth/256 of its value.
inline void HistoryMalus(u16* counter, int depth) {
    const u32 h = *counter;
    *counter = static_cast<u16>(h - ((h * HistoryDepth(depth)) >> 8));
}
// The same for a move, position before the move.
inline void HistoryBonus(const Position* pos, u32 move, int depth) { HistoryBonus(MoveHistory(pos, move), depth); }
inline void HistoryMalus(const Position* pos, u32 move, int depth) { HistoryMalus(MoveHistory(pos, move), depth); }

// Captures nothing, promotes nothing, not en passant (castling is quiet). Position before the move.
inline bool IsQuietMove(const Position* pos, u32 move) {
    const int kind = MoveKind(move);
    return pos->board[MoveTo(move)] == EMPTY && kind != KIND_EP && kind < KIND_PROMO_N;
}

// The most recent quiet cutting move goes first; a repeat of killer1 changes nothing.
inline void UpdateKillers(PlyState* ps, u32 move) {
    if ((move & ENTRY_MOVE_BITS) != ps->killer1) {
        ps->killer2 = ps->killer1;
        ps->killer1 = static_cast<u16>(move & ENTRY_MOVE_BITS);
    }
}

void ResetHistory();
void ResetPositionalGains();
// Bonus of a quiet move that cut at a split point, on the rows of pos's thread; depth is the split
// point's depth. The position is the one before the move.
void HistoryGood(Position* pos, u32 move, int depth);

// 0 when the side to move (in check) has a legal move, else the mated score 64 * height - 30000.
int CheckmateScore(Position* pos);
