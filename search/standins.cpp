// Stand-ins for search routines not built yet; each goes when its real routine lands.
#include "control/memory.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/smp/threads.h"

u64 hash_age;
int thread_count;

int SetHash(int) {
    CreateSlab(4);
    return 32;
}
void ClearHash() {}
void FreeHash() {}
int SetPVHash(int mb) { return mb; }
void FreePVHash() {}
int SetPawnsHash(int mb) { return mb; }
void FreePawnsHash() {}
int SetEvalHash(int kb) { return kb; }
void FreeEvalHash() {}
int SetTripleHash(int mb) { return mb; }
void FreeTripleHash() {}

void RunSearch(Position*) {}
void InitSmp() {}
int CreateThreads(int) { return thread_count; }
