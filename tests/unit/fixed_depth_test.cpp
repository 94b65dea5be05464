// The fixed-depth search of the MonteCarlo games, and the MonteCarlo argument and root-move rules.
#ifdef MODE_ANALYSIS
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/make.h"
#include "../support/support.h"
#include "control/montecarlo.h"
#include "control/position.h"
#include "search/fixed_depth.h"
#include "search/hash.h"

namespace {

// A new game (tables cleared) and the position, as the position command leaves it.
Position* Fresh(const std::string& fen) {
    Position* pos = &root_position;
    testing::internal::CaptureStdout();
    NewGame(pos, 1);
    std::string command = "fen " + fen;
    PositionCommand(pos, command.data());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(position_valid, 1) << fen;
    pos->nodes = 0;
    return pos;
}

// Deepest bound the main hash holds for the current position.
int RootEntryDepth(const Position* pos) {
    const u64 key = pos->ply->key;
    const HashEntry* bucket = HashBucket(key);
    int depth = 0;
    for (int i = 0; i < HASH_BUCKET; i++) {
        const HashEntry e = HashRead(bucket + i);
        if (HashMatches(e, HashLock(key))) depth = std::max({depth, int(e.lower_depth), int(e.upper_depth)});
    }
    return depth;
}

constexpr int MATE = 30000, MATE_PLY = 64;

}  // namespace

TEST(FixedDepth, PositionWithoutMovesScoresMateOrDrawAndRecordsNoMove) {
    struct Case {
        const char* fen;
        int score;
    };
    const Case cases[] = {
        {"6k1/8/8/8/8/8/6PP/r6K w - - 0 1", -MATE},  // White mated
        {"R6k/6pp/8/8/8/8/8/6K1 b - - 0 1", -MATE},  // Black mated
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0},       // stalemate
        {"8/8/8/8/8/6k1/5q2/7K w - - 0 1", 0},
    };
    for (const Case& c : cases) {
        Position* pos = Fresh(c.fen);
        (pos->ply + 1)->move = 0x1234;
        EXPECT_EQ(FixedDepth(pos, 5), c.score) << c.fen;
        EXPECT_EQ(FixedDepthBestMove(pos), 0u) << c.fen;
        EXPECT_EQ(pos->nodes, 0u) << c.fen;
    }
}

TEST(FixedDepth, IteratesToTwicePliesHalfPlies) {
    // The root's deepest stored bound is the last iteration's depth; no plies searches nothing.
    for (int plies : {0, 1, 3, 5}) {
        Position* pos = Fresh("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        FixedDepth(pos, plies);
        EXPECT_EQ(RootEntryDepth(pos), 2 * plies) << plies;
        EXPECT_EQ(pos->nodes == 0, plies == 0) << plies;
    }
}

TEST(FixedDepth, FindsMateInTwoForEitherSide) {
    const std::string fen = "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1";
    for (const std::string& f : {fen, MirrorFen(fen)}) {
        Position* pos = Fresh(f);
        EXPECT_EQ(FixedDepth(pos, 5), MATE - 3 * MATE_PLY) << f;
        const u32 move = FixedDepthBestMove(pos);
        ASSERT_NE(move, 0u) << f;
        // After the recorded move the defender is mated in one whatever it plays.
        std::string command = "fen " + f + " moves " + Text(move);
        testing::internal::CaptureStdout();
        PositionCommand(pos, command.data());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(FixedDepth(pos, 5), -(MATE - 2 * MATE_PLY)) << f << " " << Text(move);
    }
}

TEST(FixedDepth, SameSearchFromTheSameTablesIsTheSame) {
    const char* fen = "r2q1rk1/1pp2ppp/p1pbb3/4P3/4NB2/8/PPP2PPP/R2QR1K1 b - - 0 13";
    Position* pos = Fresh(fen);
    const int score = FixedDepth(pos, 6);
    const u32 move = FixedDepthBestMove(pos);
    const u64 nodes = pos->nodes;
    pos = Fresh(fen);
    EXPECT_EQ(FixedDepth(pos, 6), score);
    EXPECT_EQ(FixedDepthBestMove(pos), move);
    EXPECT_EQ(pos->nodes, nodes);
    EXPECT_NE(move, 0u);
}

TEST(MonteCarloSetupWords, DefaultsClampsAndRootMoves) {
    struct Case {
        const char* arguments;
        int depth, length, max, min, cpus, vlength, verbose, root_count;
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
    Position* pos = Fresh(START_FEN);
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
        EXPECT_EQ(setup.root_count, c.root_count) << c.arguments;
    }

    // More root moves than the list holds are cut to its size.
    std::string many = "moves";
    for (int i = 0; i < 300; i++) many += i % 2 ? " g8f6" : " g1f3";
    MonteCarloSetup setup{};
    MonteCarloParse(pos, many.c_str(), &setup);
    EXPECT_EQ(setup.root_count, MONTECARLO_ROOT_MOVES);
}

TEST(MonteCarloSetupWords, RootListHoldsEachLegalMoveOnce) {
    auto roots = [](const std::string& fen, const char* arguments) {
        Position* pos = Fresh(fen);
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
}
#endif
