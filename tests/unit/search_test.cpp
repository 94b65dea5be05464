// Search output texts, the MultiPV sort, whole searches on the root position and the depth formulas of
// the node family.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../support/support.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "control/go.h"
#include "control/position_command.h"
#include "control/protocol.h"
#include "eval/evaluate.h"
#include "search/driver.h"
#include "search/nodes.h"
#include "search/output.h"
#include "search/root.h"
#include "search/state.h"
#include "search/zero_window.h"

namespace {

struct SearchResult {
    std::string score;  // text of the last score, "cp 12" or "mate 2"
    std::string best;   // move text of the bestmove line
    u64 nodes;
};

// A fresh game, the position, and a search with the go line; the output is captured.
SearchResult RunOn(const std::string& fen, const char* go) {
    Position* pos = NewGameAt(fen);
    testing::internal::CaptureStdout();
    char line[64];
    snprintf(line, sizeof line, "%s", go);
    ParseGo(pos, line);
    // The test's own standard input is not the engine's: the search must not read it.
    stall_input = 1;
    RunSearch(pos);
    stall_input = 0;
    std::string out = testing::internal::GetCapturedStdout();
    SearchResult r{"", "", pos->nodes};
    for (const std::string& line : Lines(out)) {
        InfoLine info;
        LineTokens t(line);
        if (ParseInfoLine(line, &info))
            r.score = info.score;
        else if (r.best.empty() && t.Word("bestmove"))
            t.Any(&r.best);
    }
    return r;
}

}  // namespace

TEST(SearchOutput, ScoreAndBoundTexts) {
    struct Case {
        int score;
        const char* text;
    };
    const Case scores[] = {
        {0, "cp 0"},
        {-57, "cp -57"},
        {21808, "cp 21808"},
        {-21808, "cp -21808"},
        {30000 - 64, "mate 1"},
        {30000 - 64 * 3, "mate 2"},
        {30000 - 64 * 4, "mate 2"},
        {-30000 + 64 * 2, "mate -1"},
        {-30000, "mate 0"},
        {21809, "mate 64"},
    };
    char text[64];
    for (const Case& c : scores) EXPECT_STREQ(ScoreText(c.score, text), c.text) << c.score;

    struct Bound {
        int alpha, score, beta;
        const char* text;
    };
    const Bound bounds[] = {
        {-10, -10, 10, " upperbound"}, {-10, -20, 10, " upperbound"}, {-10, 10, 10, " lowerbound"}, {-10, 0, 10, ""},
        {-32767, 500, 32767, ""},
    };
    for (const Bound& b : bounds) EXPECT_STREQ(BoundText(b.alpha, b.score, b.beta, text), b.text) << b.score;
}

TEST(SearchOutput, SortMultiPVIsStableAndStopsAtAnEmptyLine) {
    MultiPVLine lines[6] = {};
    const int scores[] = {10, 30, 10, 30, 50};
    for (int i = 0; i < 5; i++) lines[i] = MultiPVLine{u32(i + 1), scores[i], -1, 1, 2, {0, 0, 0}};
    lines[3].move = 0;  // ends the list: the lines after it stay where they are
    SortMultiPV(5, lines);
    EXPECT_EQ(lines[0].move, 2u);
    EXPECT_EQ(lines[1].move, 1u);
    EXPECT_EQ(lines[2].move, 3u);
    EXPECT_EQ(lines[3].move, 0u);
    EXPECT_EQ(lines[4].move, 5u);
    // Equal scores keep their order; whole lines move.
    MultiPVLine b[3] = {{7, 5, 1, 2, 3, {0, 0, 0}}, {8, 9, 4, 5, 6, {0, 0, 0}}, {9, 5, 7, 8, 9, {0, 0, 0}}};
    SortMultiPV(3, b);
    EXPECT_EQ(b[0].move, 8u);
    EXPECT_EQ(b[0].alpha, 4);
    EXPECT_EQ(b[1].move, 7u);
    EXPECT_EQ(b[2].move, 9u);
}

TEST(SearchDriver, RootIsUnchangedAndSearchesRepeatExactly) {
    const char* fens[] = {
        "r1bq1rk1/pppp1ppp/5n2/4n3/2P5/1PN3P1/P2PPKBP/R1BQ3R b - - 0 8",
        "2kn4/ppN1R3/3p4/6rp/2NP3n/2P5/PP5r/4KR2 b - - 4 28",
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",
    };
    for (const char* fen : fens) {
        SearchResult a = RunOn(fen, "go depth 6");
        // The search leaves no move made on the root.
        TestPosition probe(fen);
        EXPECT_EQ(0, memcmp(probe.pos.board, root_position.board, sizeof probe.pos.board)) << fen;
        EXPECT_EQ(probe.pos.ply->key, root_position.ply->key) << fen;
        EXPECT_EQ(root_position.height, 0);
        EXPECT_EQ(root_position.ply, root_position.ply_stack + 1);

        // After a new game the same search gives the same result, node for node.
        SearchResult b = RunOn(fen, "go depth 6");
        EXPECT_EQ(a.score, b.score) << fen;
        EXPECT_EQ(a.best, b.best) << fen;
        EXPECT_EQ(a.nodes, b.nodes) << fen;
    }
}

TEST(SearchNodes, HeightBoundReturnsTheStaticEvaluation) {
    LoadFen(&root_position, "r1bq1rk1/pppp1ppp/5n2/4n3/2P5/1PN3P1/P2PPKBP/R1BQ3R w - - 0 8");
    Evaluate(&root_position, EVAL_FULL_LOWER, EVAL_FULL_UPPER, 0, 0);
    const int eval = root_position.ply->eval;
    root_position.height = MAX_HEIGHT;
    EXPECT_EQ(PVNodeWhite(&root_position, -100, 100, 20, 0), eval);
    EXPECT_EQ(PVQSearchWhite(&root_position, -100, 100, 1), eval);
    EXPECT_EQ(QSearchWhite(&root_position, 0, 0), eval);
    root_position.height = 0;
}

TEST(NodeFormulas, ReductionsMarginsAndNullMoveDepths) {
    // ALL node, depth 10: n = 3..6 loses 2 more half-plies, 7..14 three, 15..30 four.
    struct {
        int depth, e, n, expected;
    } all_cases[] = {
        {10, 0, 3, 6}, {10, 0, 6, 6}, {10, 0, 7, 5}, {10, 0, 14, 5}, {10, 0, 15, 4}, {10, 1, 4, 7}, {20, 0, 30, 14},
    };
    for (auto c : all_cases) EXPECT_EQ(AllReducedDepth(c.depth, c.e, c.n), c.expected) << c.depth << " " << c.n;
    // CUT node: depth - 8 for n = 0..3, - 9 for 4..11, - 10 for 12..27.
    struct {
        int depth, n, expected;
    } cut_cases[] = {{16, 0, 8}, {16, 3, 8}, {16, 4, 7}, {16, 11, 7}, {16, 12, 6}, {16, 27, 6}, {16, 28, 5}};
    for (auto c : cut_cases) EXPECT_EQ(CutReducedDepth(c.depth, c.n), c.expected) << c.n;
    // Null move: eval - beta 0 → R 0 (child at depth - 8), 95 → 2, 96 and more → 3.
    EXPECT_EQ(NullReduction(100, 100), 0);
    EXPECT_EQ(NullReduction(195, 100), 2);
    EXPECT_EQ(NullReduction(196, 100), 3);
    EXPECT_EQ(NullReduction(5000, 100), 3);
    // Singular search depth: depth - min(depth / 2, 12).
    EXPECT_EQ(SingularDepth(16), 8);
    EXPECT_EQ(SingularDepth(30), 18);
    // In-check CUT node at depth 20: the second evasion at 13; L is 1 at depth 9 and 10, 2 at 11 to 14.
    EXPECT_EQ(CutInCheckReducedDepth(20, 1, 0), 13);
    EXPECT_EQ(CutInCheckReducedDepth(9, 2, 0), 9 - 2 - 1 - 3);
    EXPECT_EQ(CutInCheckReducedDepth(10, 2, 0), 10 - 2 - 1 - 3);
    EXPECT_EQ(CutInCheckReducedDepth(11, 2, 0), 11 - 2 - 2 - 3);
    EXPECT_EQ(CutInCheckReducedDepth(14, 2, 1), 1 + 14 - 2 - 2 - 3);
    EXPECT_EQ(CutInCheckReducedDepth(8, 2, 0), 8 - 2 - 0 - 3);
}
