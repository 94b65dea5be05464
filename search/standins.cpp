// Stand-ins for search routines not built yet; each goes when its real routine lands.
#include "control/memory.h"
#include "control/options.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/smp/threads.h"
#include "search/state.h"

int thread_count;
i32 previous_depth;
i32 search_finished;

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
