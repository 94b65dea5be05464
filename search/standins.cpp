// Stand-ins for search routines not built yet; each goes when its real routine lands.
#include <cstring>

#include "control/memory.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/smp/threads.h"

u16* history_table;
i16* positional_gains;
int thread_count;
u8 titanic_mode;
i32 previous_depth;
i32 search_finished;

void ResetHistory() {
    for (size_t i = 0; i < HISTORY_BYTES / 2; i++) history_table[i] = 2048;
}
void ResetPositionalGains() {
    for (size_t i = 0; i < GAINS_BYTES / 2; i++) positional_gains[i] = 0;
}

void RunSearch(Position*) {}
void InitSmp() {}
int CreateThreads(int) { return thread_count; }
