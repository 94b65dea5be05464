#include "search/history.h"

#include "board/movegen.h"
#include "board/setup.h"

u16* history_table;
i16* positional_gains;

void ResetHistory() {
    for (size_t i = 0; i < HISTORY_BYTES / sizeof(u16); i++) history_table[i] = HISTORY_START;
}

void ResetPositionalGains() {
    for (size_t i = 0; i < GAINS_BYTES / sizeof(i16); i++) positional_gains[i] = 0;
}

void HistoryGood(Position* pos, u32 move, int depth) {
    HistoryBonus(HistoryCounter(pos, pos->board[(move >> 6) & 63], move & 63), depth);
}
