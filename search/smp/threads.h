// Search threads: the helpers, the control thread, their start and stop.
#pragma once

#include <atomic>

#include "board/picker.h"
#include "board/position.h"
#include "platform/platform.h"
#include "search/smp/split.h"

extern int thread_count;     // option TitanicCPUsSizings
extern int threads_created;  // threads of the running set; 0 before the first creation
extern Event thread_events[MAX_THREADS];
extern std::atomic<u8> helper_exit[MAX_THREADS];

void SleepNanos(i64 nanos);
void InitSmp();
// Handler of TitanicMode and TitanicCPUsSizings: a new set of thread_count threads. While a search
// runs the change is deferred until it has ended (see RunDeferredThreadChange).
int CreateThreads(int ignored = 0);
void RunDeferredThreadChange();
void EndThreads();
void StopHelpers();
// The driver's side of the parallel start: wakes the control thread and waits for its answer.
void ControlHandshake();
