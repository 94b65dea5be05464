// Stand-ins for search routines not built yet; each goes when its real routine lands.
#include "control/memory.h"
#include "control/options.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/smp/threads.h"
#include "search/state.h"

u64 hash_age;
HashEntry* hash_segments[HASH_SEGMENTS];
u64 hash_masks[HASH_SEGMENTS];
u8 segment_map[16];
u16* history_table;
i16* positional_gains;
int thread_count;

int SetHash(int) {
    CreateSlab(4);
    return hash_mb;
}
void ClearHash() {}
void FreeHash() {}
int SetPVHash(int mb) { return mb; }
void FreePVHash() {}
int SetPawnsHash(int mb) { return mb; }
int PawnsHashHandler(int mb) { return SetPawnsHash(mb); }
int ClearPawnsHash() { return 0; }
void FreePawnsHash() {}
int SetEvalHash(int kb) { return kb; }
void FreeEvalHash() {}
int SetTripleHash(int mb) { return mb; }
void FreeTripleHash() {}

void ResetHistory() {
    for (size_t i = 0; i < HISTORY_BYTES / 2; i++) history_table[i] = 2048;
}
void ResetPositionalGains() {
    for (size_t i = 0; i < GAINS_BYTES / 2; i++) positional_gains[i] = 0;
}

i64 search_start_time;
i64 search_start_clock;
jmp_buf search_jump;
std::atomic<u32> root_best_move;
std::atomic<i32> root_best_score;
std::atomic<i32> root_depth;
std::atomic<u8> easy_move;
std::atomic<u8> battle_move;
std::atomic<u8> bad_move;
Position thread_slots[MAX_THREADS][SLOTS_PER_THREAD];

void RunSearch(Position*) {}
void StopHelpers() { smp_stop = 1; }
void InitSmp() {}
int CreateThreads(int) { return thread_count; }
