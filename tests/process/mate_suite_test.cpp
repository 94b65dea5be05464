// Mates found with the right "score mate N" at fixed depth, by one thread and by several, and the
// colour-mirrored search giving the same score and the mirrored move.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../mate_fixtures.h"
#include "../support/support.h"

namespace {

struct SearchResult {
    std::string score;  // "mate 3", "cp 25"
    std::string best;
    std::vector<std::string> lines;
};

// Runs one search to its "bestmove" and returns the score of its last PV line.
SearchResult Search(EngineProcess& engine, const std::string& fen, int depth) {
    SearchResult r;
    r.lines = SearchLines(engine, "position fen " + fen, "go depth " + std::to_string(depth));
    r.score = LastScore(r.lines);
    r.best = BestMove(r.lines);
    return r;
}

void Configure(EngineProcess& engine, const std::vector<std::string>& options) {
    for (const std::string& o : options) engine.Send("setoption name " + o + "\n");
    Ready(engine);
}

}  // namespace

TEST(MateSuite, SingleThreadFindsEachMateAndItsMirror) {
    EngineProcess engine;
    Configure(engine, {"TitanicMode value false"});
    for (const MateFixture& f : kMateFixtures) {
        engine.Send("ucinewgame\n");
        SearchResult white = Search(engine, f.fen, f.depth);
        EXPECT_EQ(white.score, "mate " + std::to_string(f.moves)) << f.fen;
        engine.Send("ucinewgame\n");
        SearchResult black = Search(engine, MirrorFen(f.fen), f.depth);
        EXPECT_EQ(black.score, white.score) << MirrorFen(f.fen);
        EXPECT_EQ(black.best, MirrorMoveText(white.best)) << MirrorFen(f.fen);
    }
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(MateSuite, SameMatesWithSeveralThreadsAndSmallestSplitDepths) {
    for (int threads : {1, 2, 4, 12}) {
        EngineProcess engine;
        Configure(engine, {"TitanicMode value true", "TitanicCPUsSizings value " + std::to_string(threads),
                           "SplitDepthPV value 10", "SplitDepthALL value 12", "SplitDepthCUT value 16"});
        for (const MateFixture& f : kMateFixtures) {
            engine.Send("ucinewgame\n");
            SearchResult r =
                Search(engine, f.fen, f.depth + 8);  // split searches may need more depth for the shortest mate
            if (threads == 1) {
                EXPECT_EQ(r.score, "mate " + std::to_string(f.moves)) << f.fen;
                continue;
            }
            // Which split finishes first varies from run to run: several threads must find a forced mate,
            // never one shorter than the proven distance, and at most two moves longer.
            int moves = 0;
            ASSERT_EQ(std::sscanf(r.score.c_str(), "mate %d", &moves), 1) << threads << " threads: " << f.fen;
            EXPECT_GE(moves, f.moves) << threads << " threads: " << f.fen;
            EXPECT_LE(moves, f.moves + 2) << threads << " threads: " << f.fen;
        }
        engine.Send("quit\n");
        EXPECT_EQ(engine.WaitExit(), 0);
    }
}

TEST(Search, FixedDepthSingleThreadIsReproducible) {
    const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    std::vector<std::string> runs[2];
    EngineProcess engine;
    Configure(engine, {"TitanicMode value false"});
    for (auto& run : runs) {
        engine.Send("ucinewgame\n");
        run = ClockFree(Search(engine, fen, 12).lines);
    }
    EXPECT_EQ(runs[0], runs[1]);
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}
