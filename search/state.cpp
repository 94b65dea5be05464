/*
 * Gives storage to atomic byte flags and the search counter declared in search/state.h; having
 * static storage, they start at zero.
 */
#include "search/state.h"

std::atomic<u8> stop_received;
std::atomic<u8> infinite;
std::atomic<u8> pondering;
std::atomic<u8> ponderhit_received;
std::atomic<u8> new_ponderhit;
std::atomic<u8> input_blocked;
std::atomic<u8> search_done;
std::atomic<u8> jump_armed;
std::atomic<u8> search_reads_input;
std::atomic<u8> control_parked;
std::atomic<u8> smp_running;
std::atomic<u8> smp_stop;
std::atomic<u8> montecarlo_ran;
std::atomic<u8> montecarlo_stop;
std::atomic<u8> verbose;
i32 search_count;
