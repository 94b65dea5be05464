// Stand-ins for search routines not built yet; each goes when its real routine lands.
#include "control/memory.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/smp/threads.h"

int thread_count;
u8 titanic_mode;
i32 previous_depth;
i32 search_finished;

void RunSearch(Position*) {}
void InitSmp() {}
int CreateThreads(int) { return thread_count; }
