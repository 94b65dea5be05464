// The fixed-depth search of the MonteCarlo games.
#ifdef MODE_ANALYSIS
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/support.h"
#include "board/fen.h"
#include "board/make.h"
#include "search/fixed_depth.h"
#include "search/hash.h"

namespace {

// Deepest bound the main hash holds for the current position.
int RootEntryDepth(const Position* pos) {
    // Each entry of the bucket is copied with HashRead, and a matching lock counts the deeper of
    // its two bounds. With no entry for the position the result stays 0, which is the value the
    // zero-ply case expects.
    const u64 key = pos->ply->key;
    const HashEntry* bucket = HashBucket(key);
    int depth = 0;
    for (int i = 0; i < HASH_BUCKET; i++) {
        const HashEntry e = HashRead(bucket + i);
        if (HashMatches(e, HashLock(key))) depth = std::max({depth, int(e.lower_depth), int(e.upper_depth)});
    }
    return depth;
}

// A mate n plies away scores MATE - n * MATE_PLY for the winning side: three plies give 30000 -
// 192 = 29808. A side already mated has -30000.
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
        // The next ply's move is filled with a junk value before the search, so the best move of 0
        // expected below cannot come from a slot that was empty anyway.
        Position* pos = NewGameAt(c.fen);
        (pos->ply + 1)->move = 0x1234;
        EXPECT_EQ(FixedDepth(pos, 5), c.score) << c.fen;
        EXPECT_EQ(FixedDepthBestMove(pos), 0u) << c.fen;
        EXPECT_EQ(pos->nodes, 0u) << c.fen;
    }
}

TEST(FixedDepth, IteratesToTwicePliesHalfPlies) {
    // The root's deepest stored bound is the last iteration's depth; no plies searches nothing.
    for (int plies : {0, 1, 3, 5}) {
        Position* pos = NewGameAt("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        FixedDepth(pos, plies);
        EXPECT_EQ(RootEntryDepth(pos), 2 * plies) << plies;
        EXPECT_EQ(pos->nodes == 0, plies == 0) << plies;
    }
}

TEST(FixedDepth, FindsMateInTwoForEitherSide) {
    const std::string fen = "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1";
    for (const std::string& f : {fen, MirrorFen(fen)}) {
        Position* pos = NewGameAt(f);
        EXPECT_EQ(FixedDepth(pos, 5), MATE - 3 * MATE_PLY) << f;
        const u32 move = FixedDepthBestMove(pos);
        ASSERT_NE(move, 0u) << f;
        // After the recorded move the defender is mated in one whatever it plays.
        std::string command = "fen " + f + " moves " + Text(move);
        // Anything PositionCommand prints is captured and dropped. The defender is now to move and
        // mated two plies later, hence -(30000 - 128) = -29872.
        testing::internal::CaptureStdout();
        PositionCommand(pos, command.data());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(FixedDepth(pos, 5), -(MATE - 2 * MATE_PLY)) << f << " " << Text(move);
    }
}

TEST(FixedDepth, SameSearchFromTheSameTablesIsTheSame) {
    const char* fen = "r2q1rk1/1pp2ppp/p1pbb3/4P3/4NB2/8/PPP2PPP/R2QR1K1 b - - 0 13";
    Position* pos = NewGameAt(fen);
    // Score, move and node count are copied out before NewGameAt sets the game up again, so the
    // second search is compared with values that it cannot overwrite.
    const int score = FixedDepth(pos, 6);
    const u32 move = FixedDepthBestMove(pos);
    const u64 nodes = pos->nodes;
    pos = NewGameAt(fen);
    EXPECT_EQ(FixedDepth(pos, 6), score);
    EXPECT_EQ(FixedDepthBestMove(pos), move);
    EXPECT_EQ(pos->nodes, nodes);
    EXPECT_NE(move, 0u);
}

#endif
