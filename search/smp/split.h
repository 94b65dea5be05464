// Parallel search: thread slots, split points and the split-point move loops.
#pragma once

#include <atomic>

#include "board/picker.h"
#include "board/position.h"
#include "search/smp/slots.h"
#include "search/smp/smp_stats.h"

constexpr int SPLIT_POINTS = 16;
constexpr int MAX_SPLIT_WORKERS = 8;

enum SplitNodeType : i32 { SPLIT_PV = 1, SPLIT_ALL = 2, SPLIT_CUT = 3 };

// One cache line each at least: the workers of different splits do not share lines.
struct alignas(64) SplitPoint {
    std::atomic<i32> alpha;  // written under the lock; the history malus reads it without
    i32 beta;
    i32 depth;
    i32 node_type;
    i32 best_value;
    u32 cutoff_move;
    u32 best_move;
    i32 workers;
    MovePicker* picker;
    std::atomic<u8> cutoff;  // read by the loops before they take a move
    u8 in_use;
    u8 abandoned;  // a worker left on a stop: the result is incomplete and is not stored
    Lock lock;
#ifdef SMP_STATS
    i64 stats_start;  // when the split was offered
#endif
};

extern Position thread_slots[MAX_THREADS][SLOTS_PER_THREAD];
extern std::atomic<Position*> thread_work[MAX_THREADS];
extern std::atomic<u64> idle_mask;                    // bit t: thread t waits for work; read unlocked as a quick test
extern std::atomic<u8> thread_sleeping[MAX_THREADS];  // thread t waits on its event, not spinning
extern Position idle_position;
extern SplitPoint split_points[SPLIT_POINTS];
extern Lock smp_lock;

// 1 when the split was made and finished (the result in *value), 0 when the node goes on alone.
int Split(Position* pos, MovePicker* picker, int depth, int beta, int alpha, int node_type, int* value);
void SmpStart();
// Empties the search records of every thread slot (killers and all): a new game keeps nothing of the last.
void ClearThreadSlots();
void HelpLoop(Position* master, int thread);
void SplitWork(Position* slot);
void SplitCutoff(SplitPoint* sp, Position* slot, u32 move);
void StopSlot(Position* slot);
// The split's cut-off move when it failed high, else 0 (read under the split point's lock).
u16 SplitRefutation(SplitPoint* sp);
Position* GetSlot(int thread);
void CopySlot(Position* slot, const Position* source);
Position* NewSlot(int thread, const Position* source);
SplitPoint* GetSplitPoint();
void FreeSplitPoint(SplitPoint* sp);
void InitSplitPoints();

void SplitPVWhite(Position* slot);
void SplitPVBlack(Position* slot);
void SplitAllWhite(Position* slot);
void SplitAllBlack(Position* slot);
void SplitCutWhite(Position* slot);
void SplitCutBlack(Position* slot);
