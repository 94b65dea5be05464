// The benchmark and makeundo commands.
#include "control/diagnostics.h"

#include <cstdio>
#include <string>

#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "control/go.h"
#include "control/montecarlo.h"
#include "control/position_command.h"
#include "control/protocol.h"
#include "search/driver.h"
#include "search/state.h"

namespace {

constexpr int BENCH_POSITIONS = 16;
constexpr int MAKE_UNDO_ROUNDS = 10000000;
constexpr i64 BENCH_MONTECARLO_TIME = 1000000;  // microseconds per position, as the bare benchmark's movetime

const char BENCH_FEN[BENCH_POSITIONS][128] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkb1r/pppp1ppp/4pn2/8/2PP4/2N5/PP2PPPP/R1BQKBNR b KQkq - 1 3",
    "rnbqkb1r/pp2pppp/1n1p4/8/2PP4/8/PP3PPP/RNBQKBNR w KQkq - 0 6",
    "r1bq1rk1/pppp1ppp/5n2/4n3/2P5/1PN3P1/P2PPKBP/R1BQ3R b - - 0 8",
    "r4rk1/ppqbbppp/2nppn2/8/4PP2/1NN1B3/PPP1B1PP/R2Q1RK1 w - - 1 11",
    "r2q1rk1/1pp2ppp/p1pbb3/4P3/4NB2/8/PPP2PPP/R2QR1K1 b - - 0 13",
    "r4rk1/3np1bp/pq1p2p1/2pP3n/6P1/2N1Bp2/PPQ1BPP1/R4RK1 w - - 0 16",
    "rnb2r2/p1p2pk1/1p1pqn1p/P7/Q1PPp1pP/2P3P1/4PPB1/1RB1K1NR b K - 3 18",
    "4rk1r/1b2pNbp/pq2Bn1p/1ppP4/P1p2Q2/2N4P/1P3PP1/R3K2R w KQ - 8 21",
    "r3r1k1/2p1np1p/1p2p1pB/p1q1P3/P1P1Q3/3R3P/1P3PP1/5RK1 b - - 2 23",
    "r2q1r1k/6np/1p1p1pp1/pNpPn3/P1P1P1P1/1PB1Q2P/5R2/5R1K w - - 0 26",
    "2kn4/ppN1R3/3p4/6rp/2NP3n/2P5/PP5r/4KR2 b - - 4 28",
    "r1br2k1/pp4p1/4p1Bp/4P3/2Rp3N/4n1P1/PP2P2P/R5K1 w - - 8 31",
    "6k1/1p3pp1/p2p4/3P1P2/P1Bpn3/1P2q3/2P4P/5Q1K b - - 0 33",
    "4q3/r4pkp/1p1P4/2n1P1p1/2Q2b2/7P/2R1B1P1/5R1K w - - 0 36",
    "3rr1k1/p4pbp/2bN1p2/8/2B3P1/2P3Bn/P2N4/3R1K2 b - - 1 38",
};

}  // namespace

void Benchmark(Position* pos, const char* go_text) {
    i64 total_nodes = 0;
    i64 total_time = 0;
    for (int i = 0; i < BENCH_POSITIONS; i++) {
        char command[256];
        snprintf(command, sizeof command, "%s %.127s\n", "fen", BENCH_FEN[i]);
        PositionCommand(pos, command);

        // Every position gets the same limits from a fresh copy of the whole text (the parser writes
        // into it), ended by two zeros as a command line is.
        std::string go_line(go_text);
        go_line.append(2, '\0');
        char* go = &go_line[0];
        // A MonteCarlo go text analyses each position for the benchmark's time or until input arrives.
        const i64 parse_start = GetClock();
        montecarlo_time_limit = BENCH_MONTECARLO_TIME;
        ParseGo(pos, go);
        montecarlo_time_limit = 0;
        const i64 t0 = montecarlo_ran ? parse_start : GetClock();
        if (!montecarlo_ran) RunSearch(pos);
        const i64 time = GetClock() - t0;
        const i64 nodes = static_cast<i64>(montecarlo_ran ? pos->nodes : SearchNodes(pos));
        printf("Position %d: Nodes: %lld Time: %lldms\n", i + 1, static_cast<long long>(nodes),
               static_cast<long long>(time / 1000));
        fflush(stdout);
        total_nodes += nodes;
        total_time += time;
    }
    printf("Total Nodes: %lld Time: %lldms\n", static_cast<long long>(total_nodes),
           static_cast<long long>(total_time / 1000));
    // Speed from the total microseconds; a run too short to measure reports 0 instead of dividing by zero.
    const i64 nps = total_time > 0 ? (total_nodes * 1000 / total_time) * 1000 : 0;
    printf("Total NPS: %lld\n", static_cast<long long>(nps));
    fflush(stdout);
}

// The quiet moves are appended where the captures end, and a zero closes the list, so it needs
// room for one entry more than the number returned. The moves are not tested for legality.
int PseudoLegalMoveCount(Position* pos, u32* list) {
    u32* end = GenCaptures(pos, list, ~0ULL);
    end = GenQuiet(pos, end);
    *end = 0;
    return static_cast<int>(end - list);
}

void MakeUndoTiming(Position* pos) {
    u32 list[MOVE_LIST_SIZE];
    const int n = PseudoLegalMoveCount(pos, list);
    printf("%d psudo-legal moves\n", n);
    fflush(stdout);
    const i64 t0 = GetClock();
    // Each Undo restores the position before the next Make, so the list generated once stays valid
    // through all the rounds.
    for (int round = 0; round < MAKE_UNDO_ROUNDS; round++)
        for (int i = 0; i < n; i++) {
            // List entries can carry more than the move word in their upper bits; the mask leaves
            // what Make and Undo take.
            const u32 move = list[i] & ENTRY_MOVE_BITS;
            Make(pos, move);
            Undo(pos, move);
        }
    // The 0 printed after the move count stands for the ten million rounds: 30 moves read as 300
    // million. It holds only while MAKE_UNDO_ROUNDS is 10000000.
    printf("%d0 million MakeUndo in %.3fs\n", n, static_cast<double>(GetClock() - t0) / 1000000.0);
    fflush(stdout);
}
