// Stand-ins for search routines not built yet; each goes when its real routine lands.
#include "board/position.h"
#include "control/memory.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/smp/threads.h"

u64 hash_age;
u16* history_table;
i16* positional_gains;
int thread_count;
u8 titanic_mode;
u64 idle_mask;
PVHashEntry* pv_hash;
u64 pv_hash_mask;

int SetHash(int) {
    CreateSlab(4);
    return 32;
}
void ClearHash() {}
void FreeHash() {}
void IncreaseAge() { hash_age = (hash_age + 1) & 255; }
HashEntry* HashBucket(u64) {
    static HashEntry empty_bucket[4];
    return empty_bucket;
}
void HashLowerAll(u64, u32, int, int, int, int) {}
void HashUpperCut(u64, int, int, int, int) {}
void HashLower(u64, u32, int, int, int, int, int) {}
void HashUpper(u64, int, int, int, int, int) {}
void HashExact(u64, u32, int, int, int, int, int) {}
int SetPVHash(int mb) { return mb; }
void ClearPVHash() {}
void FreePVHash() {}
void HashPV(u64, u32, int, int, int) {}
int SetPawnsHash(int mb) { return mb; }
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
int CheckmateScore(Position*) { return 0; }

void InitSmp() {}
int CreateThreads(int) { return thread_count; }
void SmpStart() {}
// No parallel search yet: no split is ever made.
int Split(Position*, MovePicker*, int, int, int, int, int*) { return 0; }
