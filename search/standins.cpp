// Stand-ins for search routines not built yet; each goes when its real routine lands.
#include <cstring>

#include "control/memory.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/smp/threads.h"

u64 hash_age;
u16* history_table;
i16* positional_gains;
int thread_count;
u8 titanic_mode;
i32 previous_depth;
i32 search_finished;

int SetHash(int) {
    CreateSlab(4);
    return 32;
}
void ClearHash() {}
void FreeHash() {}
int SetPVHash(int mb) { return mb; }
void ClearPVHash() {}
void FreePVHash() {}

// Pawn and eval hashes: plain power-of-two tables until their sizing lands.
EvalHashEntry* eval_hash;
u64 eval_hash_size;
u64 eval_hash_mask;
PawnHashEntry* pawn_hash;
u64 pawn_hash_size;
static TableHandle eval_hash_handle;
static TableHandle pawn_hash_handle;

static int FloorPowerOfTwo(int v) {
    int p = 1;
    while (p * 2 <= v) p *= 2;
    return p;
}
int SetPawnsHash(int mb) {
    mb = FloorPowerOfTwo(mb < 1 ? 1 : mb > 1024 ? 1024 : mb);
    FreePawnsHash();
    size_t bytes = size_t(mb) << 20;
    LargePagesAlloc(&pawn_hash_handle, 64, bytes, "PawnsHash");
    pawn_hash = static_cast<PawnHashEntry*>(pawn_hash_handle.base);
    pawn_hash_size = bytes / sizeof(PawnHashEntry);
    ClearPawnsHash();
    return mb;
}
int ClearPawnsHash(int) {
    if (pawn_hash) memset(static_cast<void*>(pawn_hash), 0, pawn_hash_size * sizeof(PawnHashEntry));
    return 0;
}
void FreePawnsHash() {
    if (pawn_hash) LargePagesFree(&pawn_hash_handle);
    pawn_hash = nullptr;
}
int SetEvalHash(int kb) {
    kb = FloorPowerOfTwo(kb < 1 ? 1 : kb > 1048576 ? 1048576 : kb);
    FreeEvalHash();
    size_t bytes = size_t(kb) << 10;
    LargePagesAlloc(&eval_hash_handle, 64, bytes, "EvalHash");
    eval_hash = static_cast<EvalHashEntry*>(eval_hash_handle.base);
    eval_hash_size = bytes / sizeof(EvalHashEntry);
    eval_hash_mask = eval_hash_size - 1;
    ClearEvalHash();
    return kb;
}
void ClearEvalHash() {
    if (eval_hash) memset(static_cast<void*>(eval_hash), 0, eval_hash_size * sizeof(EvalHashEntry));
}
void FreeEvalHash() {
    if (eval_hash) LargePagesFree(&eval_hash_handle);
    eval_hash = nullptr;
}
int SetTripleHash(int mb) { return mb; }
void ClearTripleHash() {}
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
