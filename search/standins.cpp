// Stand-ins for search routines not built yet; each goes when its real routine lands.
#include "control/memory.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/smp/threads.h"

int thread_count;
u8 titanic_mode;
u64 idle_mask;

void InitSmp() {}
int CreateThreads(int) { return thread_count; }
void SmpStart() {}
// No parallel search yet: no split is ever made.
int Split(Position*, MovePicker*, int, int, int, int, int*) { return 0; }
