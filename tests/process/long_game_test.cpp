// Game records of thousands of moves: the position command keeps the longest record it can, and every
// command that makes moves from it (a search on one thread or in parallel, the lookups with their small
// searches, the mainline walk, the MonteCarlo games) stays inside the position's records. The sanitizer
// stage runs these on the sanitized programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/support.h"

namespace {

// Record lengths around the points where the command moves the record back down its stack.
const int kLengths[] = {1790, 1791, 3326, 4862, 4863};

// KQK with both kings stepping back and forth; after n moves the position is one of two.
std::string KingShuffle(int n) {
    static const char* const cycle[] = {"d3d2", "e5e6", "d2d3", "e6e5"};
    std::string line = "position fen 8/8/8/4k3/8/3K4/8/1Q6 w - - 0 1 moves";
    for (int i = 0; i < n; i++) line += std::string(" ") + cycle[i % 4];
    return line;
}
std::string KingShuffleFen(int n) {
    static const char* const fens[] = {"8/8/8/4k3/8/3K4/8/1Q6 w - - 0 1", "8/8/8/4k3/8/8/3K4/1Q6 b - - 0 1",
                                       "8/8/4k3/8/8/8/3K4/1Q6 w - - 0 1", "8/8/4k3/8/8/3K4/8/1Q6 b - - 0 1"};
    return std::string("position fen ") + fens[n % 4];
}

// The start position with the knights out and back, then one to four pawn moves (n moves in all): an
// opening searched in full after a long record.
const char* const kPawnMoves[] = {"e2e4", "e7e5", "d2d4", "d7d5"};
int PawnMoveCount(int n) { return n - (n - 1) / 4 * 4; }
std::string PawnMoves(int n) {
    std::string moves;
    for (int i = 0; i < PawnMoveCount(n); i++) moves += std::string(" ") + kPawnMoves[i];
    return moves;
}
std::string KnightShuffle(int n) {
    static const char* const cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::string line = "position startpos moves";
    for (int i = 0; i < n - PawnMoveCount(n); i++) line += std::string(" ") + cycle[i % 4];
    return line + PawnMoves(n);
}
std::string KnightShuffleAlone(int n) { return "position startpos moves" + PawnMoves(n); }

class LongGame : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        triple_dir = MakeTempDir();
        total_dir = MakeTempDir();
        const std::string triple = std::string(TRIPLE_FIXTURE_PATH) + " " + triple_dir + " KQK >/dev/null 2>&1";
        const std::string total = std::string(TOTAL_FIXTURE_TOOL) + " " + total_dir + " 64k KQK >/dev/null 2>&1";
        EXPECT_EQ(std::system(triple.c_str()), 0);
        EXPECT_EQ(std::system(total.c_str()), 0);
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(triple_dir);
        std::filesystem::remove_all(total_dir);
    }
    static void Load(EngineProcess& engine) {
        engine.Send("setoption name KaltoTripleBaseDirectory value " + triple_dir + "\n");
        engine.Send("setoption name KaltoTotalBaseDirectory value " + total_dir + "\n");
        Ready(engine);
    }
    // The answers of the three lookups, their lines in order.
    static std::vector<std::string> Lookups(EngineProcess& engine, const std::string& position) {
        engine.Send(position + "\ntriple-lookup\ntotal-lookup\nmainline\n");
        std::vector<std::string> lines;
        EXPECT_TRUE(ReadyOk(engine, &lines));
        return lines;
    }
    // The move can be played from the position (an illegal one would end the program).
    static void ExpectPlayable(EngineProcess& engine, const std::string& position, const std::string& move) {
        const bool has_moves = position.find(" moves") != std::string::npos;
        engine.Send(position + (has_moves ? " " : " moves ") + move + "\n");
        EXPECT_TRUE(ReadyOk(engine)) << position << " " << move;
    }
    static std::string triple_dir, total_dir;
};
std::string LongGame::triple_dir, LongGame::total_dir;

}  // namespace

TEST_F(LongGame, LookupsAndMainlineAnswerAsForTheSamePositionSetUpAlone) {
    EngineProcess engine;
    Load(engine);
    for (int n : kLengths) {
        const std::vector<std::string> alone = Lookups(engine, KingShuffleFen(n));
        ASSERT_EQ(alone.size(), 4u);
        EXPECT_NE(alone[0], "KaltoTripleValue -100") << n;
        EXPECT_NE(alone[1], "KaltoTotalValue -100") << n;
        EXPECT_TRUE(StartsWith(alone[2], "mainline (")) << n << ": " << alone[2];
        EXPECT_EQ(Lookups(engine, KingShuffle(n)), alone) << n;
    }
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST_F(LongGame, SearchesAfterTheLongestRecords) {
    for (const char* titanic : {"false", "true"}) {
        const bool parallel = std::string(titanic) == "true";
        EngineProcess engine;
        engine.Send(std::string("setoption name TitanicMode value ") + titanic + "\n");
        Load(engine);
        for (int n : kLengths) {
            // The total bases decide the root of the ending; the middlegame is searched.
            std::vector<std::string> lines;
            engine.Send(KingShuffle(n) + "\ngo depth 8\n");
            const std::string ending = EndOfSearch(engine, false, &lines, KingShuffle(n).substr(0, 60));
            ExpectPlayable(engine, KingShuffleFen(n), ending);
            engine.Send(KnightShuffle(n) + "\ngo depth 10\n");
            const std::string middlegame = EndOfSearch(engine, parallel, &lines, titanic);
            ExpectPlayable(engine, KnightShuffleAlone(n), middlegame);
        }
        engine.Send("quit\n");
        EXPECT_EQ(engine.WaitExit(kSearchWatchdogMs), 0);
    }
}

TEST_F(LongGame, MonteCarloAfterTheLongestRecords) {
    if (!kAnalysisBuild) GTEST_SKIP() << "analysis programs only";
    EngineProcess engine;
    Load(engine);
    for (int n : kLengths) {
        for (const std::string& position : {KingShuffle(n), KnightShuffle(n)}) {
            engine.Send(position + "\ngo montecarlo depth 5 length 8 cpus 2\n");
            ASSERT_TRUE(engine.WaitFor("Fact: MonteCarlo notes occurrence"));
            std::vector<std::string> results;
            std::string line;
            while (results.size() < 8 && engine.ReadLine(&line, kSearchWatchdogMs)) results.push_back(line);
            engine.Send("stop\n");
            ASSERT_TRUE(engine.WaitFor("MonteCarlo finds completion", nullptr, kSearchWatchdogMs));
            ASSERT_EQ(results.size(), 8u) << n;
            const std::string alone = position == KingShuffle(n) ? KingShuffleFen(n) : KnightShuffleAlone(n);
            for (const std::string& r : results) {
                LineTokens t(r);
                std::string root;
                ASSERT_TRUE(t.Word("MCresult") && t.Move(&root)) << r;
                ExpectPlayable(engine, alone, root);
            }
        }
    }
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}
