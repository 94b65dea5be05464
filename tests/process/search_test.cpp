// Searches of the real program: info lines, bestmove, mates, infinite searches, the benchmark.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../support/support.h"

namespace {

// End() comes last so that the whole line has to match: words after the number make it some other
// kind of line.
bool IsDepthLine(const std::string& line) {
    LineTokens t(line);
    return t.Word("info") && t.Word("depth") && t.Number() && t.End();
}

bool IsCurrmoveLine(const std::string& line) {
    LineTokens t(line);
    return t.Word("info") && t.Word("currmove") && t.Move() && t.Word("currmovenumber") && t.Number() && t.End();
}

}  // namespace

TEST(Search, StartPositionDepth5GivesInfoLinesAndLegalBestmove) {
    EngineProcess engine;
    Ready(engine);
    std::vector<std::string> lines = SearchLines(engine, "position startpos", "go depth 5");
    int info = 0, depth_lines = 0, last_depth = 0;
    // The last line is the bestmove, which is parsed separately below. Writing i + 1 < size()
    // instead of i < size() - 1 keeps the unsigned difference from wrapping when no line came.
    for (size_t i = 0; i + 1 < lines.size(); i++) {
        const std::string& line = lines[i];
        InfoLine pv;
        if (ParseInfoLine(line, &pv)) {
            info++;
            // Overwritten by every scored line, so after the loop it holds the depth of the last
            // one, which must be the 5 asked for.
            last_depth = pv.depth;
            EXPECT_EQ(pv.multipv, 1);
            EXPECT_TRUE(kStartPositionMoves.count(pv.first_move)) << line;
        } else if (IsDepthLine(line))
            depth_lines++;
        else
            EXPECT_TRUE(IsInfoTimeLine(line) || IsCurrmoveLine(line)) << line;
    }
    EXPECT_GT(info, 0);
    // Depths 2, 3, 4 and 5 make the four.
    EXPECT_EQ(depth_lines, 4);  // "info depth" from depth 2 on, once the first line was sent
    EXPECT_EQ(last_depth, 5);
    std::string best, ponder;
    ASSERT_TRUE(ParseBestMove(lines.back(), &best, &ponder)) << lines.back();
    EXPECT_TRUE(kStartPositionMoves.count(best)) << lines.back();
    EXPECT_NE(ponder, "NULL");
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(Search, MatesAndDecidedRoots) {
    struct Case {
        const char* fen;
        const char* score;  // "" when the root has no legal move
        // Three kinds of value: a move that must be played, "NULL" when the entire last line must
        // be "bestmove NULL", and "" when the move is left open and only the score is checked.
        const char* best;
    };
    // Scores are seen from the side to move, so Black giving mate in the second case is "mate 1"
    // as well, not "mate -1". In the "mate -1" case White has only a2a3 and a2a4, and f2g2 mates
    // after either, so no best move is named. The "mate 2" case is won by c6c7, a8a7, h1a1.
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "mate 1", "a1a8"},
        {"r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", "mate 1", "a8a1"},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 0 1", "mate 1", "f3f7"},
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", "mate 2", ""},
        {"8/8/8/8/8/6k1/P4q2/7K w - - 0 1", "mate -1", ""},
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "", "NULL"},  // mated
        {"k7/8/1QK5/8/8/8/8/8 b - - 0 1", "", "NULL"},   // stalemate
    };
    EngineProcess engine;
    Ready(engine);
    for (const Case& c : cases) {
        std::vector<std::string> lines = SearchLines(engine, std::string("position fen ") + c.fen, "go depth 8");
        EXPECT_EQ(LastScore(lines), c.score) << c.fen;
        if (std::string(c.best) == "NULL") {
            EXPECT_EQ(lines.back(), "bestmove NULL") << c.fen;
        } else if (*c.best) {
            EXPECT_EQ(BestMove(lines), c.best) << c.fen;
        }
    }
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(Search, InfiniteWaitsForStop) {
    EngineProcess engine;
    Ready(engine);
    engine.Send("position startpos\ngo infinite\n");
    std::vector<std::string> lines;
    // This wait is meant to run out: a bestmove within the 1500 ms would mean that the search
    // ended without its stop.
    EXPECT_FALSE(engine.WaitFor("bestmove", &lines, 1500, true));
    EXPECT_TRUE(ReadyOk(engine, &lines));
    engine.Send("stop\n");
    ASSERT_TRUE(engine.WaitFor("bestmove", &lines, 30000, true));
    EXPECT_TRUE(kStartPositionMoves.count(BestMove(lines))) << lines.back();
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(Search, InfiniteWithDepthEndsByItself) {
    EngineProcess engine;
    Ready(engine);
    // No stop is sent, so only the depth limit can bring the bestmove.
    std::vector<std::string> lines = SearchLines(engine, "position startpos", "go infinite depth 3");
    EXPECT_TRUE(kStartPositionMoves.count(BestMove(lines))) << lines.back();
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(Search, StoppedSearchesLeaveTheRootUnchanged) {
    EngineProcess engine;
    Ready(engine);
    // After 1.e4 Black moves; a stop at any depth must leave Black to move in the same position.
    for (int delay : {1, 30, 200}) {
        engine.Send("position startpos moves e2e4\ngo infinite\n");
        std::vector<std::string> lines;
        // No line "never" is expected, so this serves as a pause of delay milliseconds before the
        // stop, and its result is ignored.
        engine.WaitFor("never", &lines, delay);
        engine.Send("stop\n");
        ASSERT_TRUE(engine.WaitFor("bestmove", &lines, 30000, true));
        // With no position given, the search starts from whatever root the stopped one left, which
        // is what the test is after.
        lines = SearchLines(engine, "", "go depth 3");
        const std::string best = BestMove(lines);
        // The length is asserted first because best[1] is read next.
        ASSERT_EQ(best.size(), 4u) << lines.back();
        // best[1] is the rank the move starts from. Black's men all stand on ranks 7 and 8, as in
        // e7e5, while White's stand on 1, 2 and 4 after e2e4, so a root left with White to move
        // would show up as g1f3 or the like.
        EXPECT_TRUE(best[1] == '7' || best[1] == '8') << best;
    }
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

// Without its movetime the search would go on far past the watchdog; how soon it answers depends on the load.
TEST(Search, MovetimeEndsTheSearchByItself) {
    EngineProcess engine;
    Ready(engine);
    engine.Send("position startpos\ngo movetime 300\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.WaitFor("bestmove", &lines, 30000, true));
    EXPECT_TRUE(kStartPositionMoves.count(BestMove(lines))) << lines.back();
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(Search, SameOutputFreshAfterNewGameAndAfterHashSetTwice) {
    EngineProcess engine;
    engine.Send("setoption name TitanicMode value false\n");  // one thread searches reproducibly
    Ready(engine);
    const std::string position = "position fen r1bq1rk1/pppp1ppp/5n2/4n3/2P5/1PN3P1/P2PPKBP/R1BQ3R b - - 0 8";
    // The two later runs each follow a search of this same position, so anything kept from it
    // could change a score, a line or their order. Comparing the full output notices that even
    // where the best move stays the same.
    const std::vector<std::string> first = ClockFree(SearchLines(engine, position, "go depth 10"));
    engine.Send("ucinewgame\n");
    EXPECT_EQ(ClockFree(SearchLines(engine, position, "go depth 10")), first) << "after a new game";
    engine.Send("setoption name Hash value 16\nsetoption name Hash value 32\n");
    Ready(engine);
    EXPECT_EQ(ClockFree(SearchLines(engine, position, "go depth 10")), first) << "after Hash set twice";
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

// A new game keeps nothing of the searches before it. One helper thread keeps the parallel driver (the
// search runs on a thread slot) while no split can make the run differ.
TEST(Search, SameFixedDepthOutputAfterANewGameWhateverWasSearchedBefore) {
    const std::string other = "position fen r1bq1rk1/pppp1ppp/5n2/4n3/2P5/1PN3P1/P2PPKBP/R1BQ3R b - - 0 8";
    const std::string position = "position fen 2kn4/ppN1R3/3p4/6rp/2NP3n/2P5/PP5r/4KR2 b - - 4 28";
    std::vector<std::string> runs[2];
    // Run 0 searches the position in a new process, run 1 after another search. Both send
    // ucinewgame, so the earlier search is the only difference between them.
    for (int earlier = 0; earlier < 2; earlier++) {
        EngineProcess engine;
        engine.Send("setoption name TitanicCPUsSizings value 1\n");
        Ready(engine);
        if (earlier) SearchLines(engine, other, "go depth 6");
        engine.Send("ucinewgame\n");
        Ready(engine);
        runs[earlier] = ClockFree(SearchLines(engine, position, "go depth 6"));
        engine.Send("quit\n");
        EXPECT_EQ(engine.WaitExit(), 0);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(Search, OutputDelaySuppressesEarlyLines) {
    EngineProcess engine;
    Ready(engine);
    engine.Send("setoption name OutputDelay value 60000\n");
    std::vector<std::string> lines = SearchLines(engine, "position startpos", "go depth 4");
    for (const std::string& line : lines) {
        // These lines also begin with "info" and are allowed, so they have to be passed over
        // before the next check.
        if (line.rfind("info string", 0) == 0) continue;
        EXPECT_EQ(line.rfind("info", 0), std::string::npos) << line;
    }
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(Benchmark, SixteenPositionsAndTotals) {
    EngineProcess engine;
    Ready(engine);
    engine.Send("benchmark go depth 4\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.WaitFor("Total NPS:", &lines, kSearchWatchdogMs, true));
    // The number the next "Position" line must carry. It advances with each such line, so a gap, a
    // repeat or a wrong order fails, and sixteen lines leave it at 17.
    int next = 1;
    // Starting total at -1 keeps a missing "Total Nodes:" line from matching a sum of 0.
    long long sum = 0, total = -1;
    for (const std::string& line : lines) {
        LineTokens t(line);
        long long number, nodes;
        if (t.Word("Position") && t.Number(&number, false, ":") && t.Word("Nodes:") && t.Number(&nodes) &&
            t.Word("Time:") && t.Number(nullptr, false, "ms") && t.End()) {
            EXPECT_EQ(number, next++);
            sum += nodes;
        }
        // A second reader starts again at the first word, as the attempt above may already have
        // moved through the line.
        LineTokens u(line);
        if (u.Word("Total") && u.Word("Nodes:") && u.Number(&nodes) && u.Word("Time:") &&
            u.Number(nullptr, false, "ms") && u.End())
            total = nodes;
    }
    EXPECT_EQ(next, 17);
    EXPECT_EQ(total, sum);
    LineTokens nps(lines.back());
    EXPECT_TRUE(nps.Word("Total") && nps.Word("NPS:") && nps.Number() && nps.End()) << lines.back();
    // The root is left at the last test position, Black to move.
    lines = SearchLines(engine, "", "go depth 2");
    EXPECT_NE(BestMove(lines), "NULL");
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

// A go text of any length is taken whole: a word past the first thousand characters is neither cut
// nor lost.
TEST(Benchmark, LongGoTextsAreTakenWhole) {
    std::string repeated;
    // Each " depth 1" is 8 characters, so 200 of them make 1600. They all ask for the same depth,
    // so the long text must search exactly what the short one does.
    for (int i = 0; i < 200; i++) repeated += " depth 1";
    EngineProcess engine;
    engine.Send("setoption name TitanicMode value false\n");
    Ready(engine);
    long long totals[2] = {-1, -1};
    const std::string texts[2] = {"benchmark go depth 1", "benchmark go" + repeated};
    for (int i = 0; i < 2; i++) {
        // The new game keeps the second benchmark from profiting from what the first one searched,
        // which could change its node count.
        engine.Send("ucinewgame\n" + texts[i] + "\n");
        std::vector<std::string> lines;
        ASSERT_TRUE(engine.WaitFor("Total NPS:", &lines, kSearchWatchdogMs, true)) << i;
        for (const std::string& line : lines) {
            LineTokens t(line);
            long long nodes;
            if (t.Word("Total") && t.Word("Nodes:") && t.Number(&nodes)) totals[i] = nodes;
        }
    }
    // Had neither run printed its total, both would still be -1 and equal, so the first is checked
    // on its own.
    EXPECT_GT(totals[0], 0);
    EXPECT_EQ(totals[1], totals[0]);
    // The word after the long text is read whole, and refused whole.
    engine.Send("benchmark go" + repeated + " nodes 5\n");
    // No quit is sent: the refused word makes the program end by itself, with exit code 1 and the
    // error as its last two lines.
    std::vector<std::string> lines = engine.ReadAll();
    // With fewer than two lines, size() - 2 would wrap round and index far outside the vector.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "*** ERRORE ***");
    EXPECT_EQ(lines.back(), "go string: nodes");
    EXPECT_FALSE(engine.unended());
    EXPECT_EQ(engine.WaitExit(), 1);
}
