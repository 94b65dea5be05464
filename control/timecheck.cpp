#include "control/timecheck.h"

#include <cinttypes>
#include <cstdio>

#include "control/go.h"
#include "control/options.h"
#include "control/protocol.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/smp/threads.h"
#include "search/state.h"

namespace {
constexpr i64 INFO_INTERVAL = 1000000;  // microseconds between periodic info lines
constexpr int LAST_FIXED_DEPTH = 7;     // iterations up to this depth never stop on a soft limit
constexpr int HASHFULL_SAMPLES = 1000;

bool SoftLimitsSkipped(int depth) { return pondering || infinite || (depth >= 1 && depth <= LAST_FIXED_DEPTH); }

// The first soft limit that holds, weighted by how sure the root search is of its move.
bool SoftLimitReached(i64 t) {
    if (!bad_move && t >= battle_time) return true;
    if (easy_move && t >= easy_time) return true;
    return !battle_move && t >= ordinary_time && !bad_move;
}

// Reads and obeys waiting lines; the control thread reads them at iteration ends of a parallel search.
void ObeyWaitingInput(Position* pos, int depth) {
    if (titanic_mode && depth) return;
    while (InputAvailable()) {
        ReadInput(pos);
        if (titanic_mode && !smp_running) return;
    }
}
}  // namespace

namespace {
// The clock check of both time schemes; the alternative one reports its state at each soft-limit
// test and may buy one deeper iteration before a soft limit ends the search.
template <bool Alternative> void CheckClock(Position* pos, int depth) {
    i64 t = GetClock() - search_start_time;
    if (depth && depth == depth_limit) {
        HaltSearch(depth);
        return;
    }
    if (t - last_info_time > INFO_INTERVAL) InfoTimeLine(t);

    // Limits.
    if (!SoftLimitsSkipped(depth)) {
        if (t > absolute_time) {
            HaltSearch(depth);
            return;
        }
        if (depth || new_ponderhit) {
            if (Alternative) {
                Send("DebugTimeA: NEW_PONDERHIT %d INCREASED_DEPTH %d time_factor %f ", int(new_ponderhit),
                     int(increased_depth), double(time_factor));
                Send("MOVES: EASY %d BATTLE %d BAD %d ", int(easy_move), int(battle_move), int(bad_move));
                Send(" TIMES: EASY %" PRId64 " BATTLE %" PRId64 " ORDINARY %" PRId64 " CLOCK %" PRId64 "\n", easy_time,
                     battle_time, ordinary_time, t);
            }
            new_ponderhit = 0;
            if (SoftLimitReached(t)) {
                if (Alternative && !increased_depth && time_factor > 1.05f) {
                    increased_depth = 1;
                } else {
                    HaltSearch(depth);
                    return;
                }
            }
        }
    }

    ObeyWaitingInput(pos, depth);
}
}  // namespace

void DebugTime(Position* pos, int depth) {
    if (montecarlo_ran || root_best_move == 0) return;
    if (smp_stop) {
        HaltSearch(depth);
        return;
    }
    if (input_blocked || !jump_armed) return;
    if (alternative_time_usage)
        DebugTimeA(pos, depth);
    else
        CheckClock<false>(pos, depth);
}

void PollClock(Position* pos) {
    if (!titanic_mode) DebugTime(pos, 0);
}

void DebugTimeA(Position* pos, int depth) {
    if (smp_stop) {
        HaltSearch(depth);
        return;
    }
    CheckClock<true>(pos, depth);
}

void HaltSearch(int from_iteration_end) {
    stop_received = 1;
    input_blocked = 1;
    pondering = 0;
    infinite = 0;
    if (titanic_mode) {
        smp_stop = 1;
        if (!from_iteration_end) StopHelpers();
        return;
    }
    // Leaves the search for the driver's abort point (only on the thread that armed it).
    if (jump_armed) JumpToAbortPoint();
}

void InfoTimeLine(i64 t) {
    if (t < i64(output_delay) * 1000) return;
    verbose = 1;

    // Counters of every searching slot, or of the root.
    const u64 nodes = SearchNodes(&root_position), tb_hits = SearchTbHits(&root_position);
    const int threads = titanic_mode ? threads_created : 1;

    i64 cpu = ProcessCpuMicros() / 1000 - search_start_clock;  // milliseconds
    int hashfull = do_hash_full ? HashFullEstimate(u64(t) + nodes + u64(cpu)) : 0;
    last_info_time = t;
    i64 ms = t / 1000;
    i64 nps = ms > 0 ? i64(nodes / u64(ms)) * 1000 : 0;

    // Processor time per elapsed time and searching thread, in per mille.
    i64 cpuload = t > 0 && threads > 0 ? MulDiv(cpu, 1000000, t) / threads : 0;
    if (cpuload > 1000) cpuload = 1000;
    if (cpuload < 0) cpuload = 0;

    char line[256];
    int n = snprintf(line, sizeof(line), "info time %" PRId64 " nodes %" PRIu64 " nps %" PRId64, ms, nodes, nps);
    if (hashfull) n += snprintf(line + n, sizeof(line) - n, " hashfull %d", hashfull);
    if (tb_hits) n += snprintf(line + n, sizeof(line) - n, " tbhits %" PRIu64, tb_hits);
    snprintf(line + n, sizeof(line) - n, " cpuload %d\n", int(cpuload));
    Send("%s", line);
}

int HashFullEstimate(u64 seed) {
    u64 x = seed;
    int count = 0;
    for (int i = 0; i < HASHFULL_SAMPLES; i++) {
        x = x * 0xECA97530F2468BD1ULL + 0x43218765EDCB09AFULL;
#ifdef HYPER_HASH
        int segment = segment_map[x >> 60];
#else
        int segment = 0;
#endif
        const HashEntry* table = hash_segments[segment];
        if (!table) continue;
        const HashEntry entry = HashRead(&table[x & (hash_masks[segment] + 3)]);
        if (entry.lock != 0 && entry.age == u8(hash_age)) count++;
    }
    return count;
}
