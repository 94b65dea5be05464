// The MonteCarlo argument words and root-move rules.
#ifdef MODE_ANALYSIS
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/support.h"
#include "board/fen.h"
#include "control/montecarlo.h"
#include "search/fixed_depth.h"

TEST(MonteCarloSetupWords, DefaultsClampsAndRootMoves) {
    struct Case {
        const char* arguments;
        int depth, length, max, min, cpus, vlength, verbose, given;
    };
    const Case cases[] = {
        {"", 10, 65535, 10000, -10000, 1, 0, 0, 0},
        {"depth 3 cpus 20 max 20000 min -20000", 5, 65535, 10000, -10000, 12, 0, 0, 0},
        {"depth 1000 cpus 0 max -10000 min 10000 length 0 vlength -4", FIXED_DEPTH_MAX_PLIES, 1, -9000, 9000, 1, 1, 0,
         0},
        {"length 40 vlength 5 verbose depth 7 max 300 min -300 cpus 4", 7, 40, 300, -300, 4, 5, 1, 0},
        {"bogus words moves e2e4 depth 6 d2d4 verbose g1f3", 6, 65535, 10000, -10000, 1, 0, 1, 3},
        {"e2e4 d2d4", 10, 65535, 10000, -10000, 1, 0, 0, 0},  // moves only after the keyword
        {"depth", 5, 65535, 10000, -10000, 1, 0, 0, 0},       // a missing number reads 0
    };
    Position* pos = NewGameAt(START_FEN);
    for (const Case& c : cases) {
        MonteCarloSetup setup{};
        MonteCarloParse(pos, c.arguments, &setup);
        EXPECT_EQ(setup.depth, c.depth) << c.arguments;
        EXPECT_EQ(setup.length, c.length) << c.arguments;
        EXPECT_EQ(setup.max, c.max) << c.arguments;
        EXPECT_EQ(setup.min, c.min) << c.arguments;
        EXPECT_EQ(setup.cpus, c.cpus) << c.arguments;
        EXPECT_EQ(setup.vlength, c.vlength) << c.arguments;
        EXPECT_EQ(setup.verbose, c.verbose) << c.arguments;
        EXPECT_EQ(setup.given_moves.size(), size_t(c.given)) << c.arguments;
        EXPECT_EQ(setup.root_count, 0) << c.arguments;
    }
}

TEST(MonteCarloSetupWords, RootListHoldsEachLegalMoveOnce) {
    auto roots = [](const std::string& fen, const char* arguments) {
        Position* pos = NewGameAt(fen);
        MonteCarloSetup setup{};
        MonteCarloParse(pos, arguments, &setup);
        MonteCarloRootMoves(pos, &setup);
        std::vector<std::string> texts;
        for (int i = 0; i < setup.root_count; i++) texts.push_back(Text(setup.root_moves[i]));
        return texts;
    };
    EXPECT_EQ(roots(START_FEN, "").size(), 20u);
    // Duplicates, a move the position does not have and a castling it may not make are dropped.
    EXPECT_EQ(roots(START_FEN, "moves e2e4 e2e4 e2e5 e1g1 g1f3"), (std::vector<std::string>{"e2e4", "g1f3"}));
    // In check: only the evasions that leave the king safe; castling out of check is refused.
    const char* check = "4k3/8/8/8/4r3/8/8/R3K2R w KQ - 0 1";
    std::vector<std::string> evasions = roots(check, "");
    std::sort(evasions.begin(), evasions.end());
    EXPECT_EQ(evasions, (std::vector<std::string>{"e1d1", "e1d2", "e1f1", "e1f2"}));
    EXPECT_EQ(roots(check, "moves e1g1 e1c1 e1e2 e1f2"), (std::vector<std::string>{"e1f2"}));
    // A pinned piece may not leave its line.
    EXPECT_EQ(roots("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "moves e2c3 e1d1"), (std::vector<std::string>{"e1d1"}));
    // Words that name no move of the position are dropped, as "go searchmoves" drops them.
    EXPECT_EQ(roots(START_FEN, "moves castle e2e4 a1a1 E2E4 g1f3q e2e4x b1c3 e1g1 zz"),
              (std::vector<std::string>{"e2e4", "b1c3"}));
    EXPECT_TRUE(roots(START_FEN, "moves castle a1a1").empty());
    // The list's limit counts only the moves that stay: 300 duplicates and illegal words come first.
    std::string many = "moves";
    for (int i = 0; i < 300; i++) many += i % 2 ? " g8f6" : " g1f3";
    many += " e2e4 g1h3";
    EXPECT_EQ(roots(START_FEN, many.c_str()), (std::vector<std::string>{"g1f3", "e2e4", "g1h3"}));
}

#endif
