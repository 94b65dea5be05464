// Stand-ins for search routines not built yet; each goes when its real routine lands.
#include "control/memory.h"
#include "search/driver.h"
#include "search/hash.h"

#include <cstdlib>
#include <cstring>

#include "eval/pawns.h"
#include "search/history.h"
#include "search/smp/threads.h"

u64 hash_age;
u16* history_table;
i16* positional_gains;
int thread_count;

int SetHash(int) {
    CreateSlab(4);
    return 32;
}
void ClearHash() {}
void FreeHash() {}
int SetPVHash(int mb) { return mb; }
void FreePVHash() {}
// Stand-in pawn hash: plain memory of the requested power-of-two size.
PawnHashEntry* pawn_hash;
u64 pawn_hash_size;
int SetPawnsHash(int mb) {
    if (mb < 1) mb = 1;
    if (mb > 1024) mb = 1024;
    int kept = 1;
    while (kept * 2 <= mb) kept *= 2;
    free(pawn_hash);
    pawn_hash_size = (static_cast<u64>(kept) << 20) / sizeof(PawnHashEntry);
    pawn_hash = static_cast<PawnHashEntry*>(calloc(pawn_hash_size, sizeof(PawnHashEntry)));
    return kept;
}
void FreePawnsHash() {
    free(pawn_hash);
    pawn_hash = nullptr;
}
int ClearPawnsHash() {
    memset(static_cast<void*>(pawn_hash), 0, pawn_hash_size * sizeof(PawnHashEntry));
    return 0;
}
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

void RunSearch(Position*) {}
void InitSmp() {}
int CreateThreads(int) { return thread_count; }
