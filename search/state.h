// Search-state flags shared by the driver, the dispatcher, the time checks and the threads.
#pragma once

#include <atomic>

#include "board/types.h"

// Single bytes written by one thread and polled by others.
extern std::atomic<u8> stop_received;
extern std::atomic<u8> infinite;
extern std::atomic<u8> pondering;
extern std::atomic<u8> ponderhit_received;
extern std::atomic<u8> new_ponderhit;
extern std::atomic<u8> input_blocked;
extern std::atomic<u8> search_done;
extern std::atomic<u8> jump_armed;
extern std::atomic<u8> search_reads_input;
extern std::atomic<u8> control_parked;
extern std::atomic<u8> smp_running;
extern std::atomic<u8> smp_stop;
extern std::atomic<u8> montecarlo_ran;
// The MonteCarlo workers must end: set by the main thread, polled by the workers and their searches.
extern std::atomic<u8> montecarlo_stop;
extern std::atomic<u8> verbose;
// A ucinewgame read during a search: the driver runs it once the search has ended.
extern std::atomic<u8> deferred_new_game;
extern i32 search_count;
