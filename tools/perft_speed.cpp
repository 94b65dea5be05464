// Perft speed: walks the legal move trees of standard positions and prints nodes per second.
// Usage: perft_speed [extra_depth]   or   perft_speed "<fen>" <depth>
#include <cstdio>
#include <cstdlib>

#include "board/fen.h"
#include "board/perft.h"
#include "control/probes.h"
#include "control/protocol.h"
#include "control/startup.h"

namespace {
struct SpeedCase {
    const char* fen;
    int depth;
};
const SpeedCase CASES[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 4},
};

u64 Run(const char* fen, int depth, u64* total_nodes, i64* total_time) {
    ReadFen(&root_position, fen);
    // ReadFen reports its verdict through this global. A rejected position returns before the
    // totals are touched, so it affects neither the node sum nor the time.
    if (!position_valid) {
        printf("invalid position: %s\n", fen);
        return 0;
    }
    i64 start = GetClock();
    u64 nodes = Perft(&root_position, depth);
    i64 elapsed = GetClock() - start;
    // A shallow search can finish within one clock tick; the minimum of 1 avoids dividing by zero.
    // Nodes per microsecond equal millions per second: 5000000 nodes in 50000 microseconds print
    // as 100 Mnps.
    if (elapsed < 1) elapsed = 1;
    printf("depth %d  nodes %12llu  time %8.3f s  %8.2f Mnps  %s\n", depth, (unsigned long long)nodes, elapsed / 1e6,
           double(nodes) / double(elapsed), fen);
    *total_nodes += nodes;
    *total_time += elapsed;
    return nodes;
}
}  // namespace

int main(int argc, char** argv) {
    exe_name = "perft_speed";
    log_path = "/dev/null";  // no log file for a speed run
    ProbePopcnt();
    InitEngine();
    u64 nodes = 0;
    i64 time = 0;
    // The FEN has to arrive as a single quoted argument, since the depth is read from the second
    // one. This form runs one position and prints no totals.
    if (argc >= 3) {
        Run(argv[1], atoi(argv[2]), &nodes, &time);
        return 0;
    }
    // The number is added to the depth of each case, so 1 turns the first case from depth 5 into
    // 6, and a negative number makes the run shorter. Text that is not a number counts as 0.
    int extra = argc == 2 ? atoi(argv[1]) : 0;
    for (const SpeedCase& c : CASES) Run(c.fen, c.depth + extra, &nodes, &time);
    // The overall rate divides summed nodes by summed time, so long searches weigh more than in a
    // mean of the single rates.
    printf("total nodes %llu  time %.3f s  %.2f Mnps\n", (unsigned long long)nodes, time / 1e6,
           double(nodes) / double(time));
    return 0;
}
