// The MultiPV loop on children that the triple bases know exactly: a move beyond the first MultiPV lines
// is accepted with its exact value, and in a deep untimed search without any search of its own.
#include <cstring>
#include <string>
#include <vector>

#include "eval/evaluate.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/root.h"
#include "search/settings.h"
#include "search/state.h"
#include "triple_helpers.h"

namespace {

using namespace triple_test;

// KQK, White to move: Qd4+, Qd5+ and Qd6+ hang the queen (a draw), Qd3 wins.
constexpr const char* kFen = "8/8/8/4k3/8/8/8/3QK3 w - - 0 1";
const char* const kRootList[] = {"d1d4", "d1d5", "d1d3", "d1d6"};
constexpr const char* kWin = "d1d3";

struct Case {
    const char* label;
    int depth;  // half-plies
    int untimed;
    bool confirms;  // the winning move gets a search of its own
};

const Case kCases[] = {
    {"deep untimed: the ladder takes the exact value", 18, 1, false},
    {"shallow: no ladder, the confirmation searches", 8, 1, true},
    {"timed: no ladder, the confirmation searches", 18, 0, true},
};

class MultiPVExact : public TripleTest {
  protected:
    void SetUp() override {
        TripleTest::SetUp();
        for (auto* v : {&multi_pv, &multi_centipawn_pv}) kept.Keep(v);
        for (auto* v : {&untimed, &titanic_mode, &searchmoves_given, &send_currmove, &triple_probe_in_eval})
            kept.Keep(v);
        kept.Keep(&previous_depth);
        kept.Keep(&search_finished);
        kept.Keep(&new_game);
        TripleWriteOptions o;
        std::string error;
        ASSERT_TRUE(tbfixture::WriteSolvedTripleBases(dir, "KQK", o, &error)) << error;
        LoadDirectory(dir);
        multi_pv = 2;
        multi_centipawn_pv = OptionDefault("MultiCentiPawnPV");
        titanic_mode = 0;
        searchmoves_given = 0;
        send_currmove = 0;
    }
    void TearDown() override {
        // The evaluation hash holds the bases' exact values, the main hash the root's entries.
        ClearEvalHash();
        ClearHash();
        ClearPVHash();
        kept.Restore();
        TripleTest::TearDown();
    }

    // The root as the driver leaves it, the list in kRootList order; returns the loop's score.
    int Run(const Case& c) {
        Position* pos = NewGameAt(kFen);
        PlyState* stack = pos->ply_stack;
        EXPECT_EQ(pos->ply, stack + 1);
        memset(stack + 2, 0, sizeof(PlyState) * (SEARCH_PLIES - 2));
        pos->height = 0;
        for (int i = 0; i < SEARCH_PLIES; i++) stack[i].age = static_cast<u8>(hash_age);
        untimed = static_cast<u8>(c.untimed);
        triple_probe_in_eval = 1;
        verbose = 0;
        smp_stop = 0;
        pos->stop = 0;
        Evaluate(pos, EVAL_FULL_LOWER, EVAL_FULL_UPPER, 0, 255);

        memset(root_moves, 0, sizeof root_moves);
        memset(multipv_lines, 0, sizeof multipv_lines);
        const std::vector<u32> legal = LegalMoves(pos);
        int n = 0;
        for (const char* text : kRootList)
            for (u32 move : legal)
                if (Text(move) == text) root_moves[n++].move = move;
        EXPECT_EQ(n, 4);
        int score = 0;
        Captured([&] { score = RootMultiPVWhite(pos, c.depth); });
        return score;
    }

    // The exact value of the position after the root move, for the mover.
    static int ExactAfter(Position* pos, const char* text) {
        for (u32 move : LegalMoves(pos))
            if (Text(move) == text) {
                Make(pos, move);
                Evaluate(pos, EVAL_FULL_LOWER, EVAL_FULL_UPPER, move, 255);
                const bool exact = pos->ply->eval_exact != 0;
                const int v = -pos->ply->eval;
                Undo(pos, move);
                return exact ? v : -1;
            }
        return -1;
    }

    KeptVariables kept;
};

}  // namespace

TEST_F(MultiPVExact, LateExactWinIsAcceptedWithItsValue) {
    for (const Case& c : kCases) {
        const int score = Run(c);
        const int win = ExactAfter(&root_position, kWin);
        ASSERT_GT(win, 0) << c.label;
        EXPECT_EQ(ExactAfter(&root_position, "d1d4"), 0) << c.label;

        // The win leads, the two draws follow; the third draw stays out.
        EXPECT_EQ(score, win) << c.label;
        const char* lines[] = {kWin, "d1d4", "d1d5"};
        const int scores[] = {win, 0, 0};
        for (int l = 0; l < 3; l++) {
            EXPECT_EQ(Text(multipv_lines[l].move), lines[l]) << c.label << ", line " << l;
            EXPECT_EQ(multipv_lines[l].score, scores[l]) << c.label << ", line " << l;
        }
        EXPECT_EQ(multipv_lines[3].move, 0u) << c.label;
        EXPECT_EQ(Text(root_best_move), kWin) << c.label;
        EXPECT_EQ(root_best_score, win) << c.label;
        EXPECT_EQ(root_depth, c.depth) << c.label;

        // The root list: the lines' moves in line order, then the refused draw at the floor.
        for (int l = 0; l < 3; l++) EXPECT_EQ(Text(root_moves[l].move), lines[l]) << c.label << ", record " << l;
        EXPECT_EQ(Text(root_moves[3].move), "d1d6") << c.label;
        EXPECT_EQ(root_moves[3].score, 0) << c.label;
        EXPECT_EQ(root_moves[4].move, 0u) << c.label;

        // The draws are never searched: they cost only the root's own make.
        const u64 draw = root_moves[1].nodes;
        EXPECT_EQ(root_moves[2].nodes, draw) << c.label;
        EXPECT_EQ(root_moves[3].nodes, draw) << c.label;
        if (c.confirms)
            EXPECT_GT(root_moves[0].nodes, draw) << c.label;
        else
            EXPECT_EQ(root_moves[0].nodes, draw) << c.label;
        EXPECT_EQ(root_position.ply, root_position.ply_stack + 1) << c.label;
    }
}
