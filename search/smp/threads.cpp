/*
 * Starts, parks and ends the threads of the parallel search. Helpers sit in HelpLoop until told to
 * exit, while a control thread alternates between parking until search_done and polling the clock
 * and input while smp_running is set. The threads meet through atomic flags, with events to wake
 * the sleepers. InitSmp must run before CreateThreads, and CreateThreads before ControlHandshake,
 * which waits for the control thread's answer. Thread 0 is not started here, so the helpers count
 * from 1.
 */
#include "search/smp/threads.h"

#include <cstdlib>
#include <cstring>

#include "search/driver.h"
#include "search/settings.h"
#include "search/smp/split.h"
#include "search/state.h"
#include "tablebases/tablebases.h"

int thread_count = 1;
// Stays 0 until CreateThreads has seen every thread start; thread_count is only the number wanted.
int threads_created;
Event thread_events[MAX_THREADS];
std::atomic<u8> helper_exit[MAX_THREADS];

namespace {
Event control_event;
bool control_event_made;
ThreadHandle thread_handles[MAX_THREADS];
ThreadHandle control_handle;
// Static, because a new thread reads its index through the pointer after ThreadStart may have
// returned.
int thread_params[MAX_THREADS];
std::atomic<int> started_threads;
std::atomic<u8> control_started;
std::atomic<u8> control_exit;
std::atomic<u8> control_exited;
std::atomic<u8> control_ack;
std::atomic<u8> threads_deferred;
bool smp_initialised;

unsigned HelperThread(void* param) {
    int index = *static_cast<int*>(param);
    LockEnter(&smp_lock);
    started_threads++;
    LockLeave(&smp_lock);
    // With idle_position as master there is no own split to finish, so this returns only on
    // helper_exit.
    HelpLoop(&idle_position, index);
    return 0;
}

unsigned ControlThread(void*) {
    for (;;) {
        // Park until no search runs.
        control_ack = 0;
        control_parked = 1;
        TripleClearPendingLoad();
        while (!search_done) SleepNanos(1000000);
        control_parked = 0;
        control_started = 1;
        input_blocked = 0;

        // Wait for a parallel search.
        for (;;) {
            // A wake-up alone proves nothing, since ControlHandshake may signal repeatedly; the
            // flags decide.
            EventWait(&control_event);
            if (control_exit) {
                control_exited = 1;
                return 0;
            }
            if (smp_running) break;
        }

        // Poll the clock and the input every millisecond while it runs.
        control_ack = 1;
        while (smp_running) {
            control_parked = 1;
            SleepNanos(1000000);
            if (!smp_running) break;
            time_check_hook(&root_position, 0);
            if (load_on_weak_probe)
                while (smp_running && TripleServePendingLoad()) time_check_hook(&root_position, 0);
        }
    }
}
}  // namespace

void SleepNanos(i64 nanos) { SleepMillis(static_cast<int>(nanos / 1000000)); }

void InitSmp() {
    // A second run would replace the ply stacks and initialise locks that may be in use.
    if (smp_initialised) return;
    titanic_mode = 0;
    LockInit(&smp_lock);
    for (int t = 0; t < MAX_THREADS; t++)
        for (int s = 0; s < SLOTS_PER_THREAD; s++) {
            Position* slot = &thread_slots[t][s];
            memset(slot->board, 0, POSITION_PLAIN_BYTES);
            slot->ply_stack = static_cast<PlyState*>(calloc(PLY_STACK_SIZE, sizeof(PlyState)));
            if (!slot->ply_stack) abort();
            slot->ply = slot->ply_stack;
            slot->in_use = 0;
            slot->parent = nullptr;
            slot->thread_index = static_cast<u8>(t);
            slot->slot_index = static_cast<u8>(s);
            LockInit(&slot->slot_lock);
        }
    LockInit(&idle_position.slot_lock);
    for (Event& e : thread_events) EventCreate(&e);
    InitSplitPoints();
    smp_initialised = true;
}

int CreateThreads(int) {
    // Never against live threads: a change during a search waits for its end.
    if (threads_created && !search_done) {
        threads_deferred = 1;
        return thread_count;
    }
    threads_deferred = 0;
    control_exit = 0;
    if (threads_created) EndThreads();
    control_exit = 0;
    smp_stop = 0;
    // EndThreads has joined the control thread by now, so nothing waits on the old event.
    if (control_event_made) EventDestroy(&control_event);
    EventCreate(&control_event);
    control_event_made = true;
    idle_mask = 0;

    if (thread_count < 1) thread_count = 1;
    if (thread_count > MAX_THREADS) thread_count = MAX_THREADS;
    for (int t = 0; t < thread_count; t++) {
        for (Position& slot : thread_slots[t]) {
            slot.in_use = 0;
            slot.nodes = 0;
            slot.tb_hits = 0;
        }
        thread_work[t] = nullptr;
        helper_exit[t] = 0;
    }
    for (SplitPoint& sp : split_points) sp.in_use = 0;
    idle_position.helpers = 123;
    control_started = 0;

    ThreadStart(&control_handle, ControlThread, nullptr);
    // Counts thread 0 and must be set before any helper adds itself: for four threads, three
    // helpers raise it from 1 to 4.
    started_threads = 1;
    for (int i = 1; i < thread_count; i++) {
        thread_params[i] = i;
        ThreadStart(&thread_handles[i], HelperThread, &thread_params[i]);
    }
    while (started_threads < thread_count || !control_started) SleepNanos(1000000);
    threads_created = thread_count;
    SleepNanos(1000000);
    return thread_count;
}

void RunDeferredThreadChange() {
    if (threads_deferred && search_done) CreateThreads();
}

// Call only with no search running: a helper looks at helper_exit only when it has no work, and
// the control thread at control_exit only after search_done has let it out of its park.
void EndThreads() {
    for (int i = 1; i < threads_created; i++) {
        helper_exit[i] = 1;
        EventSet(&thread_events[i]);
        ThreadJoin(&thread_handles[i]);
        helper_exit[i] = 0;
    }
    control_exit = 1;
    control_exited = 0;
    EventSet(&control_event);
    while (!control_exited) SleepNanos(1000000);
    ThreadJoin(&control_handle);
    control_exited = 0;
    threads_created = 0;
}

void ControlHandshake() {
    // Set before the signal, because a control thread that wakes without it waits again.
    // search_done falls only after the acknowledgement; cleared sooner, it could hold the control
    // thread in its park.
    smp_running = 1;
    EventSet(&control_event);
    search_done = 1;  // a control thread still parked moves on
    while (!control_ack) {
        EventSet(&control_event);
        SleepNanos(1000000);
    }
    search_done = 0;
}

void StopHelpers() {
    smp_stop = 1;
    // The stop flags are set again each round, since a split may hand out a slot with its flag
    // cleared. The loop ends when smp_running drops, which it does not do itself.
    for (;;) {
        for (int t = 0; t < threads_created; t++) {
            EventSet(&thread_events[t]);
            for (Position& slot : thread_slots[t]) slot.stop = 1;
        }
        LockEnter(&smp_lock);
        bool running = smp_running;
        LockLeave(&smp_lock);
        if (!running) break;
        SleepMillis(0);
    }
    // Freed only after the search has ended; earlier, GetSlot could give away a slot still being
    // searched.
    for (int t = 0; t < threads_created; t++)
        for (Position& slot : thread_slots[t]) slot.in_use = 0;
    for (SplitPoint& sp : split_points) sp.in_use = 0;
}
