// MonteCarlo dialogues: result lines, clamps, stop, verbose lines and the benchmark on the analysis
// programs; the playing programs refuse the word.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/support.h"

namespace {

constexpr int kLong = 120000;  // ms: generous for loaded machines; no test measures time

struct Result {
    std::string root;
    int score = 0;
    int worker = -1;
    std::vector<std::string> moves;  // the verbose tail
};

bool ParseResult(const std::string& line, Result* r) {
    std::istringstream in(line);
    std::string head;
    if (!(in >> head >> r->root >> r->score >> r->worker) || head != "MCresult") return false;
    for (std::string m; in >> m;) r->moves.push_back(m);
    return true;
}

// Reads result lines until done(results) holds, then stops the analysis and checks its end: the
// completion line, no result after it, and commands obeyed again.
std::vector<Result> Analyse(EngineProcess& engine, const std::string& position, const std::string& arguments,
                            bool (*done)(const std::vector<Result>&)) {
    std::vector<Result> results;
    engine.Send("position " + position + "\ngo montecarlo " + arguments + "\n");
    std::string line;
    EXPECT_TRUE(engine.ReadLine(&line, kLong));
    EXPECT_EQ(line, "Fact: MonteCarlo notes occurrence");
    while (!done(results) && engine.ReadLine(&line, kLong)) {
        Result r;
        EXPECT_TRUE(ParseResult(line, &r)) << line;
        results.push_back(r);
    }
    engine.Send("stop\n");
    std::vector<std::string> tail;
    EXPECT_TRUE(engine.WaitFor("MonteCarlo finds completion", &tail, kLong));
    std::vector<std::string> after;
    EXPECT_TRUE(ReadyOk(engine, &after, kLong));
    EXPECT_EQ(after.size(), 1u) << after.front();
    return results;
}

// The moves are playable in turn from the position: an illegal one would end the program.
void ExpectPlayable(EngineProcess& engine, const std::string& position, const std::vector<std::string>& moves) {
    std::string command = "position " + position + " moves";
    for (const std::string& m : moves) command += " " + m;
    engine.Send(command + "\n");
    EXPECT_TRUE(ReadyOk(engine, nullptr, kLong)) << command;
}

}  // namespace

TEST(MonteCarlo, ResultLinesFromEveryWorkerWithLegalRootMoves) {
    if (!kAnalysisBuild) GTEST_SKIP() << "analysis programs only";
    EngineProcess engine;
    Ready(engine, kLong);
    // cpus 20 is lowered to 12, depth 3 raised to 5: the games still end (in mates).
    const std::string position = "fen 4k3/8/8/8/8/8/8/3QK3 w - - 0 1";
    std::vector<Result> results = Analyse(engine, position, "depth 3 cpus 20", [](const std::vector<Result>& rs) {
        std::set<int> workers;
        for (const Result& r : rs) workers.insert(r.worker);
        return workers.size() >= 12 || rs.size() >= 2000;
    });
    std::set<int> workers;
    std::set<std::string> roots;
    for (const Result& r : results) {
        EXPECT_GE(r.worker, 0);
        EXPECT_LT(r.worker, 12);
        EXPECT_TRUE(r.moves.empty());
        workers.insert(r.worker);
        roots.insert(r.root);
    }
    EXPECT_EQ(workers.size(), 12u);
    for (const std::string& root : roots) ExpectPlayable(engine, position, {root});
    engine.Send("go depth 1\n");
    EXPECT_TRUE(engine.WaitFor("bestmove ", nullptr, kLong, true));
}

TEST(MonteCarlo, VerboseLinesShowAtMostVlengthMovesOfTheGame) {
    if (!kAnalysisBuild) GTEST_SKIP() << "analysis programs only";
    EngineProcess engine;
    Ready(engine, kLong);
    // Given root moves: a duplicate and a move the position does not have are dropped.
    std::vector<Result> results =
        Analyse(engine, "startpos", "depth 5 cpus 2 verbose vlength 5 moves e2e4 e2e4 e2e5 g1f3",
                [](const std::vector<Result>& rs) { return rs.size() >= 6; });
    for (const Result& r : results) {
        EXPECT_TRUE(r.root == "e2e4" || r.root == "g1f3") << r.root;
        ASSERT_FALSE(r.moves.empty());
        EXPECT_LE(r.moves.size(), 5u);
        EXPECT_EQ(r.moves.front(), r.root);
        ExpectPlayable(engine, "startpos", r.moves);
    }
    // A short game shows only the moves it had: mate after one move each.
    const std::string mate = "fen 7k/8/6K1/8/8/8/8/1Q6 w - - 0 1";
    results = Analyse(engine, mate, "depth 5 verbose vlength 100 moves b1b8",
                      [](const std::vector<Result>& rs) { return rs.size() >= 1; });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].root, "b1b8");
    EXPECT_EQ(results[0].moves, std::vector<std::string>{"b1b8"});
    EXPECT_GT(results[0].score, 10000);
}

TEST(MonteCarlo, NothingToAnalyse) {
    if (!kAnalysisBuild) GTEST_SKIP() << "analysis programs only";
    EngineProcess engine;
    Ready(engine, kLong);
    engine.Send("position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo montecarlo cpus 4\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.WaitFor("MonteCarlo finds completion", &lines, kLong));
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Fact: MonteCarlo notes occurrence",
                                        "info string No legal moves for MonteCarlo", "MonteCarlo finds completion"}));
    // A position that failed validation runs no analysis, as it runs no search.
    engine.Send("position fen 8/8/8/8/8/8/8/8 w - - 0 1\n");
    Ready(engine, kLong);
    engine.Send("go montecarlo\nisready\n");
    lines.clear();
    ASSERT_TRUE(engine.WaitFor("readyok", &lines, kLong));
    EXPECT_EQ(lines, std::vector<std::string>{"readyok"});
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(kLong), 0);
}

// A word after "moves" that names no move of the position is dropped; the analysis and the program go on.
TEST(MonteCarlo, RootWordsThatAreNoMovesAreDropped) {
    if (!kAnalysisBuild) GTEST_SKIP() << "analysis programs only";
    EngineProcess engine;
    Ready(engine, kLong);
    std::vector<Result> results =
        Analyse(engine, "startpos", "depth 5 length 2 cpus 2 moves castle e2e4 a1a1 E2E4 g1f3q",
                [](const std::vector<Result>& rs) { return rs.size() >= 4; });
    for (const Result& r : results) EXPECT_EQ(r.root, "e2e4");
    // Nothing left to start a game with.
    engine.Send("go montecarlo moves castle a1a1\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.WaitFor("MonteCarlo finds completion", &lines, kLong));
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Fact: MonteCarlo notes occurrence",
                                        "info string No legal moves for MonteCarlo", "MonteCarlo finds completion"}));
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(kLong), 0);
}

// The analysis switches the parallel search off and the evaluation noise on for itself only: after it and
// a new game, one thread searches exactly as before, and a parallel search is parallel again.
TEST(MonteCarlo, OptionsComeBackAfterTheAnalysis) {
    if (!kAnalysisBuild) GTEST_SKIP() << "analysis programs only";
    const std::string position = "fen r1bq1rk1/pppp1ppp/5n2/4n3/2P5/1PN3P1/P2PPKBP/R1BQ3R b - - 0 8";
    auto enough = [](const std::vector<Result>& rs) { return rs.size() >= 4; };
    EngineProcess engine;
    engine.Send("setoption name TitanicMode value false\nucinewgame\n");
    Ready(engine, kLong);
    const std::vector<std::string> before = ClockFree(SearchLines(engine, "position " + position, "go depth 9"));
    Analyse(engine, position, "depth 5 length 6 cpus 2", enough);
    engine.Send("ucinewgame\n");
    const std::vector<std::string> after = ClockFree(SearchLines(engine, "position " + position, "go depth 9"));
    EXPECT_EQ(after, before);
    EXPECT_NE(BestMove(after), "NULL");

    engine.Send("setoption name TitanicMode value true\n");
    Ready(engine, kLong);
    Analyse(engine, position, "depth 5 length 6 cpus 2", enough);
    engine.Send("position " + position + "\ngo depth 6\n");
    std::vector<std::string> lines;
    EXPECT_NE(EndOfSearch(engine, true, &lines, "parallel search after the analysis"), "");
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(kLong), 0);
}

// Workers deep inside searches of 125 plies end on "stop" within the usual wait.
TEST(MonteCarlo, DeepAnalysisEndsOnStop) {
    if (!kAnalysisBuild) GTEST_SKIP() << "analysis programs only";
    EngineProcess engine;
    Ready(engine, kLong);
    engine.Send("position fen r1bq1rk1/pppp1ppp/5n2/4n3/2P5/1PN3P1/P2PPKBP/R1BQ3R b - - 0 8\n");
    engine.Send("go montecarlo depth 125 cpus 4\n");
    ASSERT_TRUE(engine.WaitFor("Fact: MonteCarlo notes occurrence", nullptr, kLong));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the searches get deep; nothing is timed
    engine.Send("stop\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.WaitFor("MonteCarlo finds completion", &lines, kWatchdogMs));
    lines.pop_back();
    for (const std::string& line : lines) EXPECT_TRUE(StartsWith(line, "MCresult ")) << line;
    std::vector<std::string> after;
    ASSERT_TRUE(ReadyOk(engine, &after, kWatchdogMs));
    EXPECT_EQ(after, std::vector<std::string>{"readyok"});
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(kLong), 0);
}

TEST(MonteCarlo, BenchmarkOfTheAnalysisEnds) {
    if (!kAnalysisBuild) GTEST_SKIP() << "analysis programs only";
    EngineProcess engine;
    // The waiting line ends each position's analysis; the benchmark then ends, and the line is obeyed.
    engine.Send("benchmark go montecarlo depth 5 cpus 2\nisready\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.WaitFor("Total NPS: ", &lines, kLong, true));
    int positions = 0;
    for (const std::string& l : lines) positions += l.rfind("Position ", 0) == 0;
    EXPECT_EQ(positions, 16);
    EXPECT_TRUE(engine.WaitFor("readyok", nullptr, kLong));
}

TEST(MonteCarlo, PlayingProgramsTakeTheWordForAnUnknownParameter) {
    if (kAnalysisBuild) GTEST_SKIP() << "playing programs only";
    EngineProcess engine;
    engine.Send("position startpos\ngo montecarlo depth 5\n");
    std::vector<std::string> lines = engine.ReadAll(kLong);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "*** ERRORE ***");
    EXPECT_EQ(lines.back(), "go string: montecarlo");
    EXPECT_EQ(engine.WaitExit(kLong), 1);
}

// Four workers for a few seconds (the thread sanitizer stage runs it); then stop and quit cleanly.
TEST(ThreadStress, MonteCarloFourWorkers) {
    if (!kAnalysisBuild) GTEST_SKIP() << "analysis programs only";
    EngineProcess engine;
    engine.Send("setoption name TitanicMode value true\nsetoption name TitanicCPUsSizings value 4\n");
    Ready(engine, kLong);
    engine.Send("position fen r1bq1rk1/pppp1ppp/5n2/4n3/2P5/1PN3P1/P2PPKBP/R1BQ3R b - - 0 8\n");
    engine.Send("go montecarlo depth 6 cpus 4 verbose vlength 3\n");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    engine.Send("stop\n");
    ASSERT_TRUE(engine.WaitFor("MonteCarlo finds completion", nullptr, kLong));
    // The parallel search is back after the analysis.
    engine.Send("go depth 6\n");
    ASSERT_TRUE(engine.WaitFor("bestmove ", nullptr, kLong, true));
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(kLong), 0);
}
