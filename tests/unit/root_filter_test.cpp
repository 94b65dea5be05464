// The triple-base filter of the root lists, in the iterative deepening and in the MonteCarlo fixed-depth
// search: a won root keeps only its winning moves, and bases that leave no move leave the legal list.
#include <string>
#include <vector>

#include "control/go.h"
#include "control/protocol.h"
#include "eval/evaluate.h"
#include "search/driver.h"
#include "search/fixed_depth.h"
#include "search/settings.h"
#include "triple_helpers.h"

namespace {

using namespace triple_test;

// White wins a free knight by Qxb2; nothing else takes anything.
constexpr const char* kFen = "8/8/8/3k4/8/8/1n6/1Q2K3 w - - 0 1";
constexpr const char* kCapture = "b1b2";

struct Bases {
    const char* label;
    std::vector<std::pair<const char*, u8>> constants;  // compact name, value byte
    const char* best;                                   // the best move, or "" for any move but the capture
};

const Bases kCases[] = {
    {"no bases", {}, kCapture},
    // KQKN won for White, but not after the capture: the capture leaves the root list.
    {"won root", {{"Qn", TRIPLE_WIN}, {"Nq", TRIPLE_LOSS}, {"q", TRIPLE_DRAW}, {"n", TRIPLE_DRAW}}, ""},
    // Won for White, yet every move draws: the filter keeps nothing and the legal list is searched.
    {"contradiction", {{"Qn", TRIPLE_WIN}, {"Nq", TRIPLE_DRAW}, {"q", TRIPLE_DRAW}, {"n", TRIPLE_DRAW}}, kCapture},
};

class RootFilter : public TripleTest {
  protected:
    void SetUp() override {
        TripleTest::SetUp();
        kept.Keep(&titanic_mode);
        kept.Keep(&triple_weak_probe_depth);
        titanic_mode = 0;
        // The evaluation never probes: only the root filter knows the bases.
        triple_weak_probe_depth = 255;
    }
    void Load(const Bases& c) {
        UnloadAll();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        for (const auto& [name, value] : c.constants) ASSERT_TRUE(WriteTripleConstant(dir, name, value, {})) << name;
        if (!c.constants.empty()) LoadDirectory(dir);
    }
    // Triple value for White after White's move.
    static int ValueAfter(const std::string& move) {
        Position* pos = NewGameAt(kFen);
        std::string command = std::string("fen ") + kFen + " moves " + move;
        Captured([&] { PositionCommand(pos, command.data()); });
        int v = -100;
        return TripleProbeSearch(pos, &v, 0, 1) ? -v : -100;
    }
    void ExpectBest(const Bases& c, const std::string& best, const char* search) {
        if (*c.best) {
            EXPECT_EQ(best, c.best) << c.label << ", " << search;
        } else {
            EXPECT_NE(best, kCapture) << c.label << ", " << search;
            EXPECT_NE(best, "NULL") << c.label << ", " << search;
            EXPECT_EQ(ValueAfter(best), 1) << c.label << ", " << search << ": " << best;
        }
    }
    KeptVariables kept;
};

}  // namespace

TEST_F(RootFilter, IterativeDeepeningKeepsTheWinningMovesOrElseAll) {
    for (const Bases& c : kCases) {
        Load(c);
        Position* pos = NewGameAt(kFen);
        std::vector<char> go = CommandLine("go depth 8");
        std::string best;
        const std::string out = Captured([&] {
            ParseGo(pos, go.data());
            stall_input = 1;  // the test's standard input is not the engine's
            RunSearch(pos);
            stall_input = 0;
        });
        for (const std::string& line : Lines(out)) {
            LineTokens t(line);
            if (t.Word("bestmove")) t.Any(&best);
        }
        ExpectBest(c, best, "go depth 8");
    }
}

#ifdef MODE_ANALYSIS
TEST_F(RootFilter, FixedDepthSearchKeepsTheWinningMovesOrElseAll) {
    for (const Bases& c : kCases) {
        Load(c);
        Position* pos = NewGameAt(kFen);
        FixedDepth(pos, 5);
        ExpectBest(c, Text(FixedDepthBestMove(pos)), "fixed depth 5");
    }
}
#endif
