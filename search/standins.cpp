// Stand-ins for search routines not built yet; each goes when its real routine lands.
#include "control/memory.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/smp/threads.h"

u64 hash_age;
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
int SetPawnsHash(int mb) { return mb; }
int ClearPawnsHash(int) { return 0; }
void FreePawnsHash() {}
int SetEvalHash(int kb) { return kb; }
void ClearEvalHash() {}
void FreeEvalHash() {}
int SetTripleHash(int mb) { return mb; }
void ClearTripleHash() {}
void FreeTripleHash() {}

void RunSearch(Position*) {}
void InitSmp() {}
int CreateThreads(int) { return thread_count; }
