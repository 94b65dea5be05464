// Triple bases that contradict each other never cost the move: the search on one thread and in parallel,
// and the MonteCarlo games, go on with the legal moves when the root filter would keep none.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/support.h"

namespace {

// KQK with Black to move; both sides' bases claim the win for the side to move.
const std::string kPosition = "position fen 8/8/8/3k4/8/8/1Q6/4K3 b - - 0 1";
const std::set<std::string> kBlackMoves = {"d5c4", "d5e4", "d5c5", "d5c6", "d5d6", "d5e6"};

class ContradictingBases : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = MakeTempDir();
        for (const char* name : {"TRIPLE0.Q", "TRIPLE0.q"}) WriteBytes(dir + "/" + name, {1, 0, 0, 0});
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
    static void Load(EngineProcess& engine) {
        engine.Send("setoption name KaltoTripleBaseDirectory value " + dir + "\n");
        std::vector<std::string> lines;
        ASSERT_TRUE(ReadyOk(engine, &lines));
        EXPECT_TRUE(Has(lines, "info string Now 2 KaltoTripleBases in all"));
    }
    static std::string dir;
};
std::string ContradictingBases::dir;

}  // namespace

TEST_F(ContradictingBases, SearchPlaysALegalMove) {
    for (const char* titanic : {"false", "true"}) {
        const bool parallel = std::string(titanic) == "true";
        EngineProcess engine;
        engine.Send(std::string("setoption name TitanicMode value ") + titanic + "\n");
        Load(engine);
        engine.Send(kPosition + "\ngo depth 8\n");
        std::vector<std::string> lines;
        const std::string best = EndOfSearch(engine, parallel, &lines, titanic);
        EXPECT_TRUE(kBlackMoves.count(best)) << "TitanicMode " << titanic << ": " << lines.back();
        engine.Send("quit\n");
        EXPECT_EQ(engine.WaitExit(), 0);
    }
}

// Before, every game ended at once, without a move, as a draw.
TEST_F(ContradictingBases, MonteCarloGamesAreSearched) {
    if (!kAnalysisBuild) GTEST_SKIP() << "analysis programs only";
    EngineProcess engine;
    Load(engine);
    engine.Send(kPosition + "\ngo montecarlo depth 5 cpus 2\n");
    ASSERT_TRUE(engine.WaitFor("Fact: MonteCarlo notes occurrence"));
    std::vector<std::string> results;
    std::string line;
    while (results.size() < 50 && engine.ReadLine(&line)) results.push_back(line);
    engine.Send("stop\n");
    ASSERT_TRUE(engine.WaitFor("MonteCarlo finds completion"));
    ASSERT_EQ(results.size(), 50u);
    for (const std::string& r : results) {
        std::istringstream in(r);
        std::string head, root;
        int score = 0;
        ASSERT_TRUE(in >> head >> root >> score) << r;
        EXPECT_EQ(head, "MCresult");
        EXPECT_TRUE(kBlackMoves.count(root)) << r;
        EXPECT_NE(score, 0) << r;
    }
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}
