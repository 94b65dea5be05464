// Stand-ins for search routines not built yet; each goes when its real routine lands.
#include "board/make.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "control/memory.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/smp/threads.h"
#include "search/state.h"

int thread_count;
Position thread_slots[MAX_THREADS][SLOTS_PER_THREAD];
u64 idle_mask;

void InitSmp() {}
int CreateThreads(int) { return thread_count; }
void SmpStart() {}
void StopHelpers() { smp_stop = 1; }
// No parallel search yet: no split is ever made.
int Split(Position*, MovePicker*, int, int, int, int, int*) { return 0; }

