// Diagnostic build only: per-thread time by state, refused split offers, split start-up, lock times.
#ifdef SMP_STATS

#include "search/smp/smp_stats.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "search/smp/threads.h"

namespace {

// Measures how each thread spends its time in the parallel search and prints the sums to stderr. A
// thread is bound to its record by SmpStatsThread, or by SmpStatsStart for thread 0; the hooks
// then add to that record without locking, and count nothing for an unbound thread. Push and pop
// switch the state that time is charged to. SmpStatsStart and SmpStatsReport touch the records of
// other threads, so they must not overlap with helpers that are still recording.
constexpr int STATE_DEPTH = 128;

// Written only by its own thread; read by the master when the search is over and every helper idle.
struct alignas(64) ThreadStats {
    i64 time[STATE_KINDS];
    int stack[STATE_DEPTH];
    int depth;
    int state;
    // time holds closed spans only; the open one belongs to state and began at since.
    i64 since;
    i64 refused[REFUSE_KINDS];
    i64 splits, workers_given;
    i64 hand_out_ns, wake_ns;
    i64 first_move_ns[2], first_moves[2];  // [0] workers, [1] the master on its own split
    i64 seen_ns[2], seen[2];               // workers, [0] spinning, [1] asleep when the work came
    i64 copied_ns;
    i64 lock_wait[LOCK_KINDS], lock_hold[LOCK_KINDS], lock_count[LOCK_KINDS], lock_contended[LOCK_KINDS];
    i64 lock_max_wait[LOCK_KINDS];
};

ThreadStats stats[MAX_THREADS];
i64 search_start;
thread_local int own = -1;
// Counted per kind, not per lock, so a second lock of the same kind taken inside the first is
// nested.
thread_local int lock_depth[LOCK_KINDS];
thread_local i64 lock_taken[LOCK_KINDS];

ThreadStats* Own() { return own >= 0 ? &stats[own] : nullptr; }

// Charges the open span to the current state and starts the next at the same instant, so no time
// is lost between spans. It has to run before state changes, or the time would go to the new
// state.
void Account(ThreadStats* s, i64 now) {
    s->time[s->state] += now - s->since;
    s->since = now;
}

double Ms(i64 ns) { return ns / 1e6; }

}  // namespace

// A steady clock never runs backwards, and its readings compare across threads, so one thread can
// measure from a split_start read on another.
i64 SmpStatsNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SmpStatsThread(int thread) { own = thread; }

// Binds the caller to record 0 and gives all records the same starting time, which lets the states
// of each thread add up to the wall time.
void SmpStatsStart() {
    own = 0;
    search_start = SmpStatsNow();
    for (int t = 0; t < MAX_THREADS; t++) {
        ThreadStats& s = stats[t];
        memset(&s, 0, sizeof s);
        s.state = t == 0 ? STATE_SEARCH : STATE_IDLE;
        s.since = search_start;
    }
}

// Saves the current state for the matching pop, so states nest: a thread that is idle, pushes
// search and pops is charged as idle again.
void SmpStatsPush(int state) {
    ThreadStats* s = Own();
    if (!s || s->depth >= STATE_DEPTH) return;
    Account(s, SmpStatsNow());
    s->stack[s->depth++] = s->state;
    s->state = state;
}

void SmpStatsPop() {
    ThreadStats* s = Own();
    if (!s || s->depth == 0) return;
    Account(s, SmpStatsNow());
    s->state = s->stack[--s->depth];
}

void SmpStatsRefuse(int reason) {
    if (ThreadStats* s = Own()) s->refused[reason]++;
}

void SmpStatsSplitMade(int workers) {
    if (ThreadStats* s = Own()) {
        s->splits++;
        s->workers_given += workers;
    }
}

// Splits the master's cost at woken: with a start at 0, woken at 3000 and the call at 5000, 3000
// ns go to handing out and 2000 ns to waking.
void SmpStatsHandedOut(i64 split_start, i64 woken) {
    if (ThreadStats* s = Own()) {
        const i64 now = SmpStatsNow();
        s->hand_out_ns += woken - split_start;
        s->wake_ns += now - woken;
    }
}

void SmpStatsFirstMove(i64 split_start, bool master) {
    if (ThreadStats* s = Own()) {
        s->first_move_ns[master] += SmpStatsNow() - split_start;
        s->first_moves[master]++;
    }
}

void SmpStatsWorkSeen(i64 split_start, bool slept) {
    if (ThreadStats* s = Own()) {
        s->seen_ns[slept] += SmpStatsNow() - split_start;
        s->seen[slept]++;
    }
}

void SmpStatsCopied(i64 split_start) {
    if (ThreadStats* s = Own()) s->copied_ns += SmpStatsNow() - split_start;
}

// Times only the outermost lock of a kind; nested ones are taken without timing, since their time
// already lies within the outer hold.
void SmpStatsLockEnter(Lock* lock, int kind) {
    ThreadStats* s = Own();
    if (!s || lock_depth[kind]++) {
        LockEnter(lock);
        return;
    }
    const i64 t0 = SmpStatsNow();
    LockEnter(lock);
    const i64 t1 = SmpStatsNow();
    const i64 wait = t1 - t0;
    s->lock_wait[kind] += wait;
    s->lock_count[kind]++;
    // Contention is judged by time: a wait of more than 1000 ns counts, a shorter one does not,
    // even if another thread held the lock.
    if (wait > 1000) s->lock_contended[kind]++;
    if (wait > s->lock_max_wait[kind]) s->lock_max_wait[kind] = wait;
    // The hold starts from the reading after the lock was taken, so the wait is not part of it.
    lock_taken[kind] = t1;
}

void SmpStatsLockLeave(Lock* lock, int kind) {
    ThreadStats* s = Own();
    // Only the leave that brings the depth back to zero closes the hold, and it reads the clock
    // before the lock is released.
    if (s && --lock_depth[kind] == 0) s->lock_hold[kind] += SmpStatsNow() - lock_taken[kind];
    if (!s) lock_depth[kind]--;
    LockLeave(lock);
}

void SmpStatsReport() {
    const i64 now = SmpStatsNow();
    const i64 wall = now - search_start;
    const int n = threads_created;
    ThreadStats total;
    memset(&total, 0, sizeof total);
    fprintf(stderr, "smpstats threads %d wall %.0f ms\n", n, Ms(wall));
    for (int t = 0; t < n; t++) {
        ThreadStats& s = stats[t];
        // Closes the span still open in each record, using one time for all threads; without it
        // the last state of each would be missing from the sums.
        Account(&s, now);
        fprintf(stderr, "smpstats thread %2d search %5.1f%% idle %5.1f%% master-wait %5.1f%% splits %lld\n", t,
                100.0 * s.time[STATE_SEARCH] / wall, 100.0 * s.time[STATE_IDLE] / wall,
                100.0 * s.time[STATE_MASTER_WAIT] / wall, static_cast<long long>(s.splits));
        for (int k = 0; k < STATE_KINDS; k++) total.time[k] += s.time[k];
        for (int k = 0; k < REFUSE_KINDS; k++) total.refused[k] += s.refused[k];
        total.splits += s.splits;
        total.workers_given += s.workers_given;
        total.hand_out_ns += s.hand_out_ns;
        total.wake_ns += s.wake_ns;
        for (int k = 0; k < 2; k++) {
            total.first_move_ns[k] += s.first_move_ns[k];
            total.first_moves[k] += s.first_moves[k];
            total.seen_ns[k] += s.seen_ns[k];
            total.seen[k] += s.seen[k];
        }
        total.copied_ns += s.copied_ns;
        for (int k = 0; k < LOCK_KINDS; k++) {
            total.lock_wait[k] += s.lock_wait[k];
            total.lock_hold[k] += s.lock_hold[k];
            total.lock_count[k] += s.lock_count[k];
            total.lock_contended[k] += s.lock_contended[k];
            // The longest wait is a maximum over the threads, not a sum.
            if (s.lock_max_wait[k] > total.lock_max_wait[k]) total.lock_max_wait[k] = s.lock_max_wait[k];
        }
    }
    // Thread time available in total: 8 threads over 1000 ms make 8000 ms, so the shares below are
    // averages over the threads.
    const double all = static_cast<double>(wall) * n;
    fprintf(stderr, "smpstats all threads: search %.1f%% idle %.1f%% master-wait %.1f%%\n",
            100.0 * total.time[STATE_SEARCH] / all, 100.0 * total.time[STATE_IDLE] / all,
            100.0 * total.time[STATE_MASTER_WAIT] / all);
    fprintf(stderr, "smpstats splits %lld workers per split %.2f master-wait per split %.1f us\n",
            static_cast<long long>(total.splits), total.splits ? double(total.workers_given) / total.splits : 0.0,
            total.splits ? total.time[STATE_MASTER_WAIT] / 1e3 / total.splits : 0.0);
    fprintf(stderr, "smpstats master per split: %.1f us to hand out the slots, %.1f us to signal the workers\n",
            total.splits ? total.hand_out_ns / 1e3 / total.splits : 0.0,
            total.splits ? total.wake_ns / 1e3 / total.splits : 0.0);
    // Indexed by the reason passed to SmpStatsRefuse, so the names must stay in the order of those
    // codes.
    static const char* const refusal_names[REFUSE_KINDS] = {"idle-mask-empty", "depth",   "stage",
                                                            "in-check",        "stopped", "no-idle",
                                                            "no-split-point",  "no-slot", "worker-limit"};
    fprintf(stderr, "smpstats refused:");
    for (int k = 0; k < REFUSE_KINDS; k++)
        fprintf(stderr, " %s %lld", refusal_names[k], static_cast<long long>(total.refused[k]));
    fprintf(stderr, "\n");
    fprintf(stderr, "smpstats split start to first move: workers %.1f us (%lld), master %.1f us (%lld)\n",
            total.first_moves[0] ? total.first_move_ns[0] / 1e3 / total.first_moves[0] : 0.0,
            static_cast<long long>(total.first_moves[0]),
            total.first_moves[1] ? total.first_move_ns[1] / 1e3 / total.first_moves[1] : 0.0,
            static_cast<long long>(total.first_moves[1]));
    // Copies have no counter of their own; their time is averaged over the workers that saw work.
    const i64 seen = total.seen[0] + total.seen[1];
    fprintf(stderr,
            "smpstats workers from split start: work seen %.1f us spinning (%lld), %.1f us asleep (%lld); "
            "position copied %.1f us\n",
            total.seen[0] ? total.seen_ns[0] / 1e3 / total.seen[0] : 0.0, static_cast<long long>(total.seen[0]),
            total.seen[1] ? total.seen_ns[1] / 1e3 / total.seen[1] : 0.0, static_cast<long long>(total.seen[1]),
            seen ? total.copied_ns / 1e3 / seen : 0.0);
    // Idle time of the helpers splits into waiting for an offer and the start-up of the work handed out.
    const i64 startup = total.first_move_ns[0];
    // Start-up is taken out of idle plus master-wait. With 300 idle, 100 master-wait and 40
    // start-up out of 1000, this prints 36% and 4%.
    fprintf(stderr, "smpstats idle time: %.1f%% waiting for an offer, %.1f%% from a split's start to the first move\n",
            100.0 * (total.time[STATE_IDLE] + total.time[STATE_MASTER_WAIT] - startup) / all, 100.0 * startup / all);
    // Indexed by lock kind, so a new kind needs its name at the same position.
    static const char* const lock_names[LOCK_KINDS] = {"smp_lock", "split-point locks"};
    for (int k = 0; k < LOCK_KINDS; k++)
        fprintf(stderr,
                "smpstats %s: taken %lld, contended %lld, wait %.1f ms (%.0f ns each, max %.0f us), hold %.1f ms "
                "(%.0f ns each)\n",
                lock_names[k], static_cast<long long>(total.lock_count[k]),
                static_cast<long long>(total.lock_contended[k]), Ms(total.lock_wait[k]),
                total.lock_count[k] ? double(total.lock_wait[k]) / total.lock_count[k] : 0.0,
                total.lock_max_wait[k] / 1e3, Ms(total.lock_hold[k]),
                total.lock_count[k] ? double(total.lock_hold[k]) / total.lock_count[k] : 0.0);
}

#endif
