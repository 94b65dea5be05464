// Where the time of a parallel search goes: counters and timers of the diagnostic build (SMP_STATS).
// In every other build the hooks below are empty and the locks are the plain ones.
#pragma once

#include "board/types.h"
#include "platform/platform.h"

enum SmpRefusal {
    // At the offer sites, per move-loop pass of a node that has not yet offered (first move searched):
    REFUSE_IDLE_MASK,  // every other condition held, no thread idle
    REFUSE_DEPTH,      // a thread idle, the node too shallow
    REFUSE_STAGE,      // a thread idle, the picker outside the stages that may split
    REFUSE_CHECK,      // a thread idle, the PV node in check
    // Inside Split:
    REFUSE_STOPPED,     // the node's position is stopped
    REFUSE_NO_IDLE,     // the idle mask was stale: every thread busy under the lock
    REFUSE_NO_SPLIT,    // all split points in use
    REFUSE_NO_SLOT,     // idle threads, but none with a free slot
    REFUSE_WORKER_CAP,  // idle threads left out by the worker limit (counted per thread left out)
    REFUSE_KINDS
};

enum SmpLockKind { SMP_LOCK, SPLIT_LOCK, LOCK_KINDS };

#ifdef SMP_STATS

void SmpStatsStart();
void SmpStatsReport();
void SmpStatsRefuse(int reason);
void SmpStatsSplitMade(int workers);
// The calling thread's state: searching, idle in its help loop, or a master waiting for its workers.
enum SmpThreadState { STATE_SEARCH, STATE_IDLE, STATE_MASTER_WAIT, STATE_KINDS };
void SmpStatsThread(int thread);  // names the calling thread (helpers, when they start)
void SmpStatsPush(int state);     // enters a state, remembering the one it leaves
void SmpStatsPop();               // back to the state it left
void SmpStatsFirstMove(i64 split_start, bool master);
// A worker has seen the work handed to it (after sleeping on its event or while still spinning), then
// has copied the split's position into its slot.
void SmpStatsWorkSeen(i64 split_start, bool slept);
void SmpStatsCopied(i64 split_start);
void SmpStatsHandedOut(i64 split_start, i64 woken);  // the workers handed out, then woken
i64 SmpStatsNow();
void SmpStatsLockEnter(Lock* lock, int kind);
void SmpStatsLockLeave(Lock* lock, int kind);
#define SMP_STAT(call) call

inline void SmpLockEnter(Lock* lock, int kind) { SmpStatsLockEnter(lock, kind); }
inline void SmpLockLeave(Lock* lock, int kind) { SmpStatsLockLeave(lock, kind); }

#else

#define SMP_STAT(call) ((void)0)

inline void SmpLockEnter(Lock* lock, int) { LockEnter(lock); }
inline void SmpLockLeave(Lock* lock, int) { LockLeave(lock); }

#endif
