/*
 * Sets the history counters and positional gains to their start values, rewards quiet cutting
 * moves, and tells mate from check by trying evasions until one is legal.
 */
#include "search/history.h"

#include "board/bitboards.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "search/nodes.h"

void ResetHistory() {
    for (size_t i = 0; i < HISTORY_BYTES / sizeof(u16); i++) history_table[i] = HISTORY_START;
}

void ResetPositionalGains() {
    for (size_t i = 0; i < GAINS_BYTES / sizeof(i16); i++) positional_gains[i] = 0;
}

void HistoryGood(Position* pos, u32 move, int depth) { HistoryBonus(MoveHistory(pos, move), depth); }

int CheckmateScore(Position* pos) {
    MoveList list;
    GenEvasions(pos, list, ~0ULL);
    for (u32* entry = list; *entry; entry++) {
        const u32 move = *entry & ENTRY_MOVE_BITS;
        // The mover is noted before Make, but its king square is read afterwards, since the
        // evasion may have moved the king itself.
        const bool white_moved = pos->white_to_move != 0;
        Make(pos, move);
        AttackInfo(pos);
        const bool attacked = white_moved ? (pos->ply->attacks_black & square_bit[pos->white_king]) != 0
                                          : (pos->ply->attacks_white & square_bit[pos->black_king]) != 0;
        Undo(pos, move);
        if (!attacked) return 0;
    }
    return MatedScore(pos);
}
