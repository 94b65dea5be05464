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

// Stand-in for the mate test until its real routine lands.
int CheckmateScore(Position* pos) {
    MoveList list;
    GenEvasions(pos, list, ~0ULL);
    for (u32* p = list; *p; p++) {
        const u32 move = *p & 0x7FFF;
        Make(pos, move);
        AttackInfo(pos);
        const bool attacked = pos->white_to_move ? (pos->ply->attacks_white & (1ULL << pos->black_king)) != 0
                                                 : (pos->ply->attacks_black & (1ULL << pos->white_king)) != 0;
        Undo(pos, move);
        if (!attacked) return 0;
    }
    return 64 * pos->height - 30000;
}
