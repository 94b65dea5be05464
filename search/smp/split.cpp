#include "search/smp/split.h"

#include <cstring>

#include "search/hash.h"
#include "search/history.h"
#include "search/smp/smp_stats.h"
#include "search/smp/threads.h"
#include "search/state.h"

Position thread_slots[MAX_THREADS][SLOTS_PER_THREAD];
SlotLinks slot_links[MAX_THREADS][SLOTS_PER_THREAD];
SlotLinks outside_links[2];
alignas(64) std::atomic<Position*> thread_work[MAX_THREADS];
alignas(64) std::atomic<u64> idle_mask;
alignas(64) std::atomic<u8> thread_sleeping[MAX_THREADS];
Position idle_position;
SplitPoint split_points[SPLIT_POINTS];
Lock smp_lock;

namespace {
// A thread without work spins (pause loops) before it sleeps on its event, while a search runs: a split's
// workers then start within microseconds instead of after an operating-system wake-up, and a master sees
// its last worker at once. After the first IDLE_SPIN_MICROS it yields between its looks, so that on a
// busy machine a runnable thread takes the processor; it sleeps after IDLE_YIELD_MICROS. No spinning
// between searches.
constexpr i64 IDLE_SPIN_MICROS = 200;
constexpr i64 IDLE_YIELD_MICROS = 5000;
constexpr int PAUSES_PER_CLOCK = 32;

// True when the wait is over (work came, the own split ended, or the thread is to exit) before the spin
// time ran out; false when the caller is to sleep.
bool SpinForWork(int t, const SlotLinks* master) {
    if (!smp_running.load(std::memory_order_relaxed)) return false;
    const i64 start = ClockMicros();
    for (;;) {
        for (int k = 0; k < PAUSES_PER_CLOCK; k++) {
            if (thread_work[t].load(std::memory_order_relaxed) ||
                master->helpers.load(std::memory_order_relaxed) == 0 || helper_exit[t].load(std::memory_order_relaxed))
                return true;
            CpuRelax();
        }
        const i64 spun = ClockMicros() - start;
        if (spun >= IDLE_YIELD_MICROS || !smp_running.load(std::memory_order_relaxed)) return false;
        if (spun >= IDLE_SPIN_MICROS) YieldThread();
    }
}

bool IsQuietWord(const Position* pos, u32 move) { return pos->board[MoveTo(move)] == EMPTY && !(move & 0x6000); }
}  // namespace

void InitSplitPoints() {
    for (SplitPoint& sp : split_points) {
        sp.in_use = 0;
        LockInit(&sp.lock);
    }
}

Position* GetSlot(int thread) {
    for (int s = 0; s < SLOTS_PER_THREAD; s++)
        if (!slot_links[thread][s].in_use) {
            slot_links[thread][s].in_use = 1;
            thread_slots[thread][s].stop = 0;
            return &thread_slots[thread][s];
        }
    return nullptr;
}

void CopySlot(Position* slot, const Position* source) {
    memcpy(slot->board, source->board, POSITION_PLAIN_BYTES);
    slot->ply_stack[0] = source->ply[-1];
    slot->ply_stack[1] = source->ply[0];
    slot->ply = slot->ply_stack + 1;
    slot->key_count = source->key_count;
    memcpy(slot->key_stack, source->key_stack, sizeof(u64) * (source->key_count + 1));
}

Position* NewSlot(int thread, const Position* source) {
    Position* slot = GetSlot(thread);
    if (!slot) return nullptr;
    for (Position*& child : Links(slot)->children) child = nullptr;
    CopySlot(slot, source);
    return slot;
}

SplitPoint* GetSplitPoint() {
    for (SplitPoint& sp : split_points)
        if (!sp.in_use) return &sp;
    return nullptr;
}

void FreeSplitPoint(SplitPoint* sp) { sp->in_use = 0; }

void SmpStart() {
    SMP_STAT(SmpStatsStart());
    Position* root = &thread_slots[0][0];
    SlotLinks* root_links = &slot_links[0][0];
    root_links->in_use = 1;
    root->stop = 0;
    memcpy(root->board, root_position.board, POSITION_PLAIN_BYTES);
    root->ply_stack[0] = root_position.ply[-1];
    root->ply_stack[1] = root_position.ply[0];
    root->ply = root->ply_stack + 1;
    // The rest of the search records fresh, as a single-thread search starts: no killers of an earlier search.
    memset(root->ply_stack + 2, 0, sizeof(PlyState) * (SEARCH_PLIES - 2));
    root->key_count = root_position.key_count;
    memcpy(root->key_stack, root_position.key_stack, sizeof(u64) * (root_position.key_count + 1));
    root_links->helpers = 0;
    root_links->parent = nullptr;
    for (Position*& child : root_links->children) child = nullptr;

    smp_stop = 0;
    for (int t = 0; t < threads_created; t++)
        for (int s = 0; s < SLOTS_PER_THREAD; s++) {
            Position& slot = thread_slots[t][s];
            slot_links[t][s].in_use = 0;
            slot.stop = 0;
            slot.nodes = 0;
            slot.tb_hits = 0;
        }
    root_links->in_use = 1;
    root_links->split_point = nullptr;

    for (SplitPoint& sp : split_points) sp.in_use = 0;
    for (auto& work : thread_work) work = nullptr;
    thread_work[0] = root;
    Links(&idle_position)->helpers = 123;
    ControlHandshake();
}

void ClearThreadSlots() {
    for (auto& thread : thread_slots)
        for (Position& slot : thread)
            if (slot.ply_stack) memset(slot.ply_stack, 0, sizeof(PlyState) * SEARCH_PLIES);
}

int Split(Position* pos, MovePicker* picker, int depth, int beta, int alpha, int node_type, int* value) {
    const int own = pos->thread_index;
    SlotLinks* links = Links(pos);
    SMP_STAT(const i64 split_start = SmpStatsNow());
    SmpLockEnter(&smp_lock, SMP_LOCK);
    bool idle = false;
    for (int t = 0; t < threads_created; t++) idle |= thread_work[t] == nullptr;
    if (pos->stop || !idle) {
        SMP_STAT(SmpStatsRefuse(pos->stop ? REFUSE_STOPPED : REFUSE_NO_IDLE));
        SmpLockLeave(&smp_lock, SMP_LOCK);
        return 0;
    }
    thread_work[own] = nullptr;  // the master counts as idle for its own split
    links->helpers = 0;
    SplitPoint* sp = GetSplitPoint();
    if (!sp) {
        SMP_STAT(SmpStatsRefuse(REFUSE_NO_SPLIT));
        thread_work[own] = pos;
        SmpLockLeave(&smp_lock, SMP_LOCK);
        return 0;
    }

    SmpLockEnter(&sp->lock, SPLIT_LOCK);
    sp->alpha = alpha;
    sp->beta = beta;
    sp->depth = depth;
    sp->node_type = node_type;
    sp->best_value = node_type == SPLIT_PV ? alpha : beta - 1;
    sp->cutoff_move = 0;
    sp->best_move = 0;
    sp->workers = 0;
    sp->picker = picker;
    sp->cutoff = 0;
    sp->abandoned = 0;
    sp->in_use = 1;
    SMP_STAT(sp->stats_start = split_start);
    SmpLockLeave(&sp->lock, SPLIT_LOCK);

    // Hand out slots. Each worker copies the position into its slot itself, outside the lock: the
    // master's position stays as it is until every worker has reported back.
    int given = 0;
    u64 handed = 0;
    for (int i = 0; i < threads_created; i++) {
        links->children[i] = nullptr;
        if (thread_work[i] != nullptr) continue;
        if (given >= MAX_SPLIT_WORKERS) {
            SMP_STAT(SmpStatsRefuse(REFUSE_WORKER_CAP));
            continue;
        }
        Position* slot = GetSlot(i);
        if (!slot) continue;
        SlotLinks* worker = Links(slot);
        for (Position*& child : worker->children) child = nullptr;
        links->children[i] = slot;
        slot->thread_index = static_cast<u8>(i);
        worker->parent = pos;
        slot->stop = 0;
        worker->split_point = sp;
        links->helpers++;
        given++;
        handed |= 1ULL << i;
    }
    for (int i = threads_created; i < MAX_THREADS; i++) links->children[i] = nullptr;
    SMP_STAT(if (given) SmpStatsSplitMade(given); else SmpStatsRefuse(REFUSE_NO_SLOT));
    if (!given) {
        thread_work[own] = pos;
        SmpLockEnter(&sp->lock, SPLIT_LOCK);
        FreeSplitPoint(sp);
        SmpLockLeave(&sp->lock, SPLIT_LOCK);
        SmpLockLeave(&smp_lock, SMP_LOCK);
        return 0;
    }
    // The workers are no longer idle: their bits go now, so that no node offers a split to them.
    idle_mask &= ~handed;
    for (int k = 0; k < threads_created; k++)
        if (handed >> k & 1) thread_work[k] = links->children[k];
    SmpLockLeave(&smp_lock, SMP_LOCK);
    SMP_STAT(const i64 handed_out = SmpStatsNow());
    // Wake them outside the lock (an early or extra signal is harmless: every wait re-tests).
    for (int k = 0; k < threads_created; k++)
        if (handed >> k & 1 && k != own && thread_sleeping[k]) EventSet(&thread_events[k]);
    SMP_STAT(SmpStatsHandedOut(split_start, handed_out));

    HelpLoop(pos, own);

    SmpLockEnter(&smp_lock, SMP_LOCK);
    SmpLockEnter(&sp->lock, SPLIT_LOCK);
    *value = sp->best_value;
    FreeSplitPoint(sp);
    SmpLockLeave(&sp->lock, SPLIT_LOCK);
    SmpLockLeave(&smp_lock, SMP_LOCK);
    return 1;
}

void HelpLoop(Position* master, int t) {
    SMP_STAT(master == &idle_position ? SmpStatsThread(t) : SmpStatsPush(STATE_MASTER_WAIT));
    const u64 bit = 1ULL << t;
    SlotLinks* master_links = Links(master);
    SMP_STAT(bool slept = false);
    for (;;) {
        // Idle: the bit tells the nodes that a thread waits. Only this thread sets it; a split that hands
        // this thread work clears it, so it is taken back when work came in meanwhile.
        if (!thread_work[t]) {
            idle_mask |= bit;
            if (thread_work[t]) idle_mask &= ~bit;
        }
        while (!thread_work[t]) {
            if (master_links->helpers == 0) break;
            if (helper_exit[t]) return;
            if (SpinForWork(t, master_links)) continue;
            // Asleep from here: a split or a last worker now signals the event. The flag goes up before the
            // tests, and they set their word before they read the flag, so no signal is missed.
            thread_sleeping[t] = 1;
            SMP_STAT(slept = true);
            if (!thread_work[t] && master_links->helpers != 0 && !helper_exit[t]) EventWait(&thread_events[t]);
            thread_sleeping[t] = 0;
            if (helper_exit[t]) return;
        }

        // Work is only ever handed out under the lock; without work the own split is over.
        Position* w = thread_work[t];
        if (!w) {
            SmpLockEnter(&smp_lock, SMP_LOCK);
            w = thread_work[t];
            if (!w) idle_mask &= ~bit;
            if (!w && master != &idle_position && master_links->helpers == 0) {
                thread_work[t] = master;  // busy on its own position again
                SmpLockLeave(&smp_lock, SMP_LOCK);
                SMP_STAT(SmpStatsPop());
                return;
            }
            SmpLockLeave(&smp_lock, SMP_LOCK);
            if (!w) continue;
        }

        SlotLinks* w_links = Links(w);
        SMP_STAT(const bool worker = w_links->parent->thread_index != t);
        SMP_STAT(if (worker) SmpStatsWorkSeen(w_links->split_point->stats_start, slept));
        SMP_STAT(slept = false);
        CopySlot(w, w_links->parent);
        SMP_STAT(if (worker) SmpStatsCopied(w_links->split_point->stats_start));
        SMP_STAT(SmpStatsPush(STATE_SEARCH));
        SplitWork(w);
        SMP_STAT(SmpStatsPop());

        // Report back to the master of the split. The refutation is read first: a split point's lock is
        // never taken inside a slot lock. It goes into the master's child slot, where a node's internal
        // deepening reads the move that refuted; the master's own record keeps the move that led to it.
        Position* p = w_links->parent;
        SlotLinks* p_links = Links(p);
        u16 refutation = SplitRefutation(w_links->split_point);
        SmpLockEnter(&smp_lock, SMP_LOCK);
        LockEnter(&p_links->slot_lock);
        (p->ply + 1)->move = refutation;
        const bool last = --p_links->helpers == 0;
        const int master_thread = p->thread_index;
        p_links->children[t] = nullptr;
        LockLeave(&p_links->slot_lock);
        thread_work[t] = nullptr;
        w_links->in_use = 0;
        SmpLockLeave(&smp_lock, SMP_LOCK);
        if (last && thread_sleeping[master_thread]) EventSet(&thread_events[master_thread]);
    }
}

void SplitWork(Position* slot) {
    SplitPoint* sp = Links(slot)->split_point;
    SmpLockEnter(&sp->lock, SPLIT_LOCK);
    sp->workers++;
    SmpLockLeave(&sp->lock, SPLIT_LOCK);

    const bool white = slot->white_to_move;
    switch (sp->node_type) {
    case SPLIT_PV: white ? SplitPVWhite(slot) : SplitPVBlack(slot); break;
    case SPLIT_ALL: white ? SplitAllWhite(slot) : SplitAllBlack(slot); break;
    default: white ? SplitCutWhite(slot) : SplitCutBlack(slot); break;
    }

    SmpLockEnter(&sp->lock, SPLIT_LOCK);
    if (slot->stop) sp->abandoned = 1;
    bool store = --sp->workers == 0 && !sp->cutoff && !sp->abandoned;
    int depth = sp->depth, value = sp->best_value, type = sp->node_type;
    u32 best_move = sp->best_move;
    SmpLockLeave(&sp->lock, SPLIT_LOCK);
    if (!store) return;

    const PlyState* ply = slot->ply;
    if (type == SPLIT_PV) {
        if (best_move) {
            HashExact(ply->key, best_move, depth, value, HASH_EXACT, slot->height, ply->age);
            if (IsQuietWord(slot, best_move)) HistoryGood(slot, best_move, depth);
        } else {
            HashUpper(ply->key, depth, value, 0, slot->height, ply->age);
        }
    } else if (type == SPLIT_ALL) {
        HashUpper(ply->key, depth, value, 0, slot->height, ply->age);
    } else {
        HashUpperCut(ply->key, depth, value, slot->height, ply->age);
    }
}

void SplitCutoff(SplitPoint* sp, Position* slot, u32 move) {
    SmpLockEnter(&sp->lock, SPLIT_LOCK);
    if (sp->cutoff || slot->stop) {
        SmpLockLeave(&sp->lock, SPLIT_LOCK);
        return;
    }
    sp->cutoff = 1;
    sp->cutoff_move = move;
    sp->best_value = sp->beta;
    int depth = sp->depth, beta = sp->beta, type = sp->node_type;
    SmpLockLeave(&sp->lock, SPLIT_LOCK);

    const PlyState* ply = slot->ply;
    if (IsQuietWord(slot, move)) HistoryGood(slot, move, depth);
    if (type == SPLIT_ALL)
        HashLowerAll(ply->key, move, depth, beta, slot->height, ply->age);
    else
        HashLower(ply->key, move, depth, beta, 0, slot->height, ply->age);

    SmpLockEnter(&smp_lock, SMP_LOCK);
    SlotLinks* parent = Links(Links(slot)->parent);
    LockEnter(&parent->slot_lock);
    if (!slot->stop)
        for (int i = 0; i < MAX_THREADS; i++)
            if (parent->children[i] && i != slot->thread_index) StopSlot(parent->children[i]);
    LockLeave(&parent->slot_lock);
    SmpLockLeave(&smp_lock, SMP_LOCK);
}

void StopSlot(Position* slot) {
    SlotLinks* links = Links(slot);
    LockEnter(&links->slot_lock);
    slot->stop = 1;
    for (Position* child : links->children)
        if (child) StopSlot(child);
    LockLeave(&links->slot_lock);
}

u16 SplitRefutation(SplitPoint* sp) {
    SmpLockEnter(&sp->lock, SPLIT_LOCK);
    u16 move = sp->best_value >= sp->beta ? static_cast<u16>(sp->cutoff_move) : 0;
    SmpLockLeave(&sp->lock, SPLIT_LOCK);
    return move;
}
