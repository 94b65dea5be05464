// The threaded search under load: many short searches with random stop, ponderhit and isready timings,
// thread-count changes between searches, and quit during a threaded search.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../support/support.h"

namespace {

// Runs many short searches with changing thread counts and random timing to bring out races
// between the search and the command input. The stress loop picks one of these positions and a
// kind of go command, and FinishSearch then reads the search to its end before the next command is
// sent, so that output of one search is not taken for that of another. The parallel flag passed
// along must match the TitanicMode in force, because the end of a search looks different in the
// two modes. The last test quits in mid-search instead.
const char* const kPositions[] = {
    "startpos",
    "fen r1bq1rk1/pppp1ppp/5n2/4n3/2P5/1PN3P1/P2PPKBP/R1BQ3R b - - 0 8",
    "fen 2kn4/ppN1R3/3p4/6rp/2NP3n/2P5/PP5r/4KR2 b - - 4 28",
    "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",
};

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Reads to the end of one search: exactly one "bestmove" (with "complete-search" after it in parallel
// mode, read before the next command), and its move is legal: playing it must not end the program.
void FinishSearch(EngineProcess& engine, const std::string& position, bool parallel) {
    std::vector<std::string> lines;
    const std::string best = EndOfSearch(engine, parallel, &lines, position);
    // A fatal failure here leaves only this helper, not the test that called it, which is why the
    // stress loop asks HasFatalFailure itself.
    ASSERT_FALSE(best.empty()) << position;
    if (best != "NULL") {
        engine.Send("position " + position + " moves " + best + "\nisready\n");
        ASSERT_TRUE(engine.WaitFor("readyok", nullptr, kWatchdogMs))
            << "illegal bestmove " << best << " in " << position;
    }
}

}  // namespace

TEST(ThreadStress, ShortSearchesWithRandomStopsPonderhitsAndReadyChecks) {
    // The fixed seed repeats the same choice of positions, commands and pauses on each run; only
    // the thread timing varies.
    std::mt19937 rng(20261226);
    for (int threads : {1, 2, 4, 12}) {
        for (bool titanic : {true, false}) {
            // Without TitanicMode only the count of 1 is run. That makes five engines, four
            // parallel and one not, with 120 searches each, 600 in all.
            if (!titanic && threads != 1) continue;
            EngineProcess engine;
            engine.Send("setoption name TitanicMode value " + std::string(titanic ? "true" : "false") + "\n");
            engine.Send("setoption name TitanicCPUsSizings value " + std::to_string(threads) + "\n");
            Ready(engine);
            for (int i = 0; i < 120 && !testing::Test::HasFatalFailure(); i++) {
                // The divisor has to equal the number of entries in kPositions.
                const std::string position = kPositions[rng() % 5];
                engine.Send("position " + position + "\n");
                switch (rng() % 4) {
                case 0: engine.Send("go depth " + std::to_string(1 + rng() % 7) + "\n"); break;
                case 1: engine.Send("go movetime " + std::to_string(1 + rng() % 30) + "\n"); break;
                case 2:
                    engine.Send("go infinite\n");
                    Pause(rng() % 25);
                    if (rng() % 2) engine.Send("isready\n");
                    Pause(rng() % 10);
                    engine.Send("stop\n");
                    break;
                default:
                    engine.Send("go ponder wtime 2000 btime 2000\n");
                    Pause(rng() % 25);
                    engine.Send(rng() % 2 ? "ponderhit\n" : "stop\n");
                    Pause(rng() % 10);
                    // Ends a search that ponderhit has left running. It may also arrive after the
                    // search is over, as after the first stop, and must then do no harm.
                    engine.Send("stop\n");
                    break;
                }
                FinishSearch(engine, position, titanic);
            }
            engine.Send("quit\n");
            EXPECT_EQ(engine.WaitExit(), 0) << threads << " threads";
        }
    }
}

TEST(ThreadStress, ThreadCountChangesBetweenSearches) {
    EngineProcess engine;
    Ready(engine);
    // One engine goes through these in order, so settings add up: the count rises and falls
    // between 12 and 1, and the last two entries switch the mode while the count is still 1.
    const std::vector<std::string> settings = {
        "TitanicCPUsSizings value 8", "TitanicCPUsSizings value 2", "TitanicCPUsSizings value 12",
        "TitanicCPUsSizings value 1", "TitanicMode value false",    "TitanicMode value true",
    };
    for (const std::string& setting : settings) {
        engine.Send("setoption name " + setting + "\n");
        Ready(engine);
        engine.Send("position startpos\ngo depth 9\n");
        bool parallel = setting != "TitanicMode value false";
        FinishSearch(engine, "startpos", parallel);
    }
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(ThreadStress, QuitDuringAThreadedSearchEndsAtOnce) {
    for (int threads : {2, 12}) {
        EngineProcess engine;
        engine.Send("setoption name TitanicCPUsSizings value " + std::to_string(threads) + "\n");
        Ready(engine);
        engine.Send("position startpos\ngo infinite\n");
        // Gives the threads time to be deep in the search when quit arrives; no stop is sent
        // first.
        Pause(300);
        engine.Send("quit\n");
        EXPECT_EQ(engine.WaitExit(), 0) << threads << " threads";  // the watchdog, not a speed test
    }
}
