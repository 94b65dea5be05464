// Search output texts, the MultiPV sort, makeundo's count and whole searches on the root position.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../support/support.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "control/diagnostics.h"
#include "control/go.h"
#include "control/position.h"
#include "control/protocol.h"
#include "eval/evaluate.h"
#include "search/driver.h"
#include "search/nodes.h"
#include "search/output.h"
#include "search/root.h"
#include "search/state.h"

namespace {

struct SearchResult {
    std::string score;  // text of the last score, "cp 12" or "mate 2"
    std::string best;   // move text of the bestmove line
    u64 nodes;
};

// A fresh game, the position, and a search with the go line; the output is captured.
SearchResult RunOn(const std::string& fen, const char* go) {
    Position* pos = &root_position;
    testing::internal::CaptureStdout();
    NewGame(pos, 1);
    std::string command = "fen " + fen;
    PositionCommand(pos, command.data());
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

TEST(MakeUndoCommand, PseudoLegalCountOfTheTimedList) {
    struct Case {
        const char* fen;
        int count;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 20},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 48},
    };
    u32 list[MOVE_LIST_SIZE];
    for (const Case& c : cases) {
        LoadFen(&root_position, c.fen);
        AttackInfo(&root_position);
        EXPECT_EQ(PseudoLegalMoveCount(&root_position, list), c.count) << c.fen;
    }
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
        static Position probe;
        std::vector<PlyState> stack(PLY_STACK_SIZE);
        probe.ply_stack = stack.data();
        probe.ply = stack.data() + 1;
        LoadFen(&probe, fen);
        EXPECT_EQ(0, memcmp(probe.board, root_position.board, sizeof probe.board)) << fen;
        EXPECT_EQ(probe.ply->key, root_position.ply->key) << fen;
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
