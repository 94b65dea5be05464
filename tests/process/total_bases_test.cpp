// The total bases in the real programs: total-lookup, mainline, the root report and a KRK game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../support/support.h"

namespace {

// Checks the engine's answers from total bases that a separate tool writes to a temporary
// directory. Fixture runs the tool, Start registers the directory through the option, and Ask sets
// a position, sends one command and returns the line that answers it. Start has to come before the
// first lookup or search. The TotalBases tests share one directory, made once for the suite and
// removed after it, while the test past 4 GB makes and removes its own.
constexpr const char* KRK_WON = "8/8/8/8/8/2k5/8/K6R w - - 0 1";   // mate in 14
constexpr const char* KRK_LOST = "8/8/8/8/8/2k5/8/K6R b - - 0 1";  // mated in 15
constexpr const char* KRK_DRAWN = "7K/8/8/8/8/8/1k6/2R5 b - - 0 1";

// Writes solved bases with the fixture tool into a fresh directory.
std::string Fixture(const std::string& layout, const std::string& materials) {
    const std::string dir = MakeTempDir();
    const std::string command =
        std::string(TOTAL_FIXTURE_TOOL) + " " + dir + " " + layout + " " + materials + " >/dev/null";
    // Not fatal, so the directory is still returned and can be removed by the caller.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dir;
}

// An engine with the bases of dir registered.
void Start(EngineProcess& engine, const std::string& dir) {
    engine.Send("setoption name KaltoTotalBaseDirectory value " + dir + "\n");
    // The engine reports on the bases with an info string; waiting for it and then for readyok
    // makes sure that registration is over before a test asks anything.
    ASSERT_TRUE(engine.WaitFor("info string ", nullptr, 10000, true));
    ASSERT_TRUE(ReadyOk(engine));
}

std::string Ask(EngineProcess& engine, const std::string& fen, const std::string& command, const std::string& prefix) {
    engine.Send("position fen " + fen + "\n" + command + "\n");
    std::vector<std::string> lines;
    EXPECT_TRUE(engine.WaitFor(prefix, &lines, 10000, true)) << command;
    // The last line read is the one that matched. With no output the empty string makes the
    // caller's comparison fail instead of reading from an empty vector.
    return lines.empty() ? "" : lines.back();
}

size_t WordCount(const std::string& s) {
    std::istringstream in(s);
    size_t n = 0;
    for (std::string w; in >> w;) n++;
    return n;
}

class TotalBases : public ::testing::Test {
  protected:
    static std::string dir;
    static void SetUpTestSuite() { dir = Fixture("64k", "KRK KQK"); }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
};
std::string TotalBases::dir;

}  // namespace

TEST_F(TotalBases, LookupAndMainline) {
    EngineProcess engine;
    Start(engine, dir);
    EXPECT_EQ(Ask(engine, KRK_WON, "total-lookup", "KaltoTotalValue"), "KaltoTotalValue 1");
    // A lost position gives 3 plus the moves until mate: 3 + 15 = 18 here, and 3 for a side
    // already mated. A won one gives 1 without its distance.
    EXPECT_EQ(Ask(engine, KRK_LOST, "total-lookup", "KaltoTotalValue"), "KaltoTotalValue 18");
    // The same kind of material, but the castling right keeps it out of the base, so the answer is
    // the one for no value.
    EXPECT_EQ(Ask(engine, "8/8/8/8/8/2k5/8/4K2R w K - 0 1", "total-lookup", "KaltoTotalValue"), "KaltoTotalValue -100");
    EXPECT_EQ(Ask(engine, "8/8/8/8/8/2k5/2p5/K6R w - - 0 1", "total-lookup", "KaltoTotalValue"),
              "KaltoTotalValue -100");

    const std::string won = Ask(engine, KRK_WON, "mainline", "mainline");
    EXPECT_EQ(won.rfind("mainline (W): h1d1 ", 0), 0u) << won;
    // "mainline" and "(W):" are 2 words. Mate in 14 takes 14 moves by White and 13 by Black, 27 in
    // all.
    EXPECT_EQ(WordCount(won), 2u + 27u) << won;
    const std::string lost = Ask(engine, KRK_LOST, "mainline", "mainline");
    EXPECT_EQ(lost.rfind("mainline (L15): ", 0), 0u) << lost;
    // The losing side moves first and is mated after 15 moves by each side, so 30 moves follow the
    // 2 words.
    EXPECT_EQ(WordCount(lost), 2u + 30u) << lost;
    EXPECT_EQ(Ask(engine, "R6k/8/6K1/8/8/8/8/8 b - - 0 1", "mainline", "mainline"), "mainline (L0): ");
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST_F(TotalBases, RootReportDecidesTheSearch) {
    EngineProcess engine;
    Start(engine, dir);
    struct Case {
        const char* fen;
        std::string info;
        std::string move;
    } cases[] = {
        {KRK_WON, "info multipv 1 depth 0 score cp 24984 pv h1d1", "h1d1"},  // 28000 - 3000 - 16
        {KRK_DRAWN, "info multipv 1 depth 0 score cp 0 pv b2c1", "b2c1"},
    };
    for (const Case& c : cases) {
        engine.Send(std::string("position fen ") + c.fen + "\ngo depth 12\n");
        std::vector<std::string> lines;
        ASSERT_TRUE(engine.WaitFor("bestmove", &lines, 10000, true));
        // Exactly one info line and the bestmove: the bases decide at the root, and no line of a
        // deeper search may follow despite depth 12.
        ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
        EXPECT_EQ(lines[0], c.info);
        EXPECT_EQ(lines[1], "bestmove " + c.move + " ponder NULL");
    }
    // The lost side plays on; its score counts the moves it lasts.
    engine.Send(std::string("position fen ") + KRK_LOST + "\ngo depth 12\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.WaitFor("bestmove", &lines, 10000, true));
    // Only the start is compared, so the choice among Black's moves stays open.
    EXPECT_EQ(lines[0].rfind("info multipv 1 depth 0 score cp -24983 pv ", 0), 0u) << lines[0];  // 17 + 3000 - 28000
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

// Both sides play from the bases: White mates within the 14 moves the base gives.
TEST_F(TotalBases, KrkGameMatesInTheBasesDistance) {
    EngineProcess engine;
    Start(engine, dir);
    std::string moves;
    int white_moves = 0;
    // The limit only ends a game that fails to finish. Mate in 14 takes plies 0 to 26, and the
    // pass for ply 27 finds Black without a move.
    for (int ply = 0; ply < 60; ply++) {
        engine.Send(std::string("position fen ") + KRK_WON + (moves.empty() ? "" : " moves" + moves) +
                    "\ngo depth 4\n");
        std::vector<std::string> lines;
        ASSERT_TRUE(engine.WaitFor("bestmove", &lines, 30000, true));
        if (lines.back() == "bestmove NULL") break;
        std::string best, ponder;
        ASSERT_TRUE(ParseBestMove(lines.back(), &best, &ponder)) << lines.back();
        moves += " " + best;
        // White moves on even plies, and the comparison adds 1 or 0; plies 0, 2 and so on to 26
        // make 14.
        white_moves += ply % 2 == 0;
    }
    EXPECT_LE(white_moves, 14);
    // A bestmove of NULL would also follow stalemate, and the loop may run out, so the final
    // position is looked up: 3 + 0 means mated now.
    EXPECT_EQ(Ask(engine, std::string(KRK_WON) + " moves" + moves, "total-lookup", "KaltoTotalValue"),
              "KaltoTotalValue 3");  // Black to move and mated
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

// Block 0 lies across the 4 GB line of a sparse data file: the 32-bit programs read it too.
TEST(TotalBasesPast4Gb, LookupAndMainline) {
    const std::string dir = Fixture("past4g", "KRK");
    EngineProcess engine;
    Start(engine, dir);
    // The same values as with the ordinary layout are expected, since only the place of the data
    // in the file differs.
    EXPECT_EQ(Ask(engine, KRK_LOST, "total-lookup", "KaltoTotalValue"), "KaltoTotalValue 18");
    const std::string won = Ask(engine, KRK_WON, "mainline", "mainline");
    EXPECT_EQ(WordCount(won), 2u + 27u) << won;
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
    // Removed only after the engine has exited, when it no longer uses the files.
    std::filesystem::remove_all(dir);
}
