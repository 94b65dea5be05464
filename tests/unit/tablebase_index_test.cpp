// Tablebase index tables, collection of the men, blocked-pair choice and the index routines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../support/support.h"
#include "board/fen.h"
#include "tablebases/index.h"
#include "tablebases/registry.h"

namespace {

TEST(TablebaseIndexTables, KingPairs) {
    EXPECT_EQ(king_pair_pawnless[Sq("c1")][Sq("a1")], 0);
    EXPECT_EQ(king_pair_pawnless[Sq("h8")][Sq("d4")], 461);
    EXPECT_EQ(king_pair_pawns[Sq("e1")][Sq("a1")], 2);
    EXPECT_EQ(king_pair_pawns[Sq("h8")][Sq("d7")], 1571);
    EXPECT_EQ(king_pair_pawnless[Sq("a1")][Sq("b2")], -1);
    EXPECT_EQ(king_pair_pawns[Sq("a1")][Sq("b2")], -1);
    EXPECT_EQ(king_pair_pawns[Sq("d4")][Sq("d4")], -1);
    EXPECT_EQ(king_pair_pawnless[Sq("a8")][Sq("c3")], -1);  // above the diagonal with the other king on it
    EXPECT_EQ(king_pair_pawns[Sq("a1")][Sq("e4")], -1);     // other king on the e-h files
    // Every pair the symmetry choice brings into the tables is numbered, each number once.
    int seen_pawnless[KING_PAIRS_PAWNLESS] = {}, seen_pawns[KING_PAIRS_PAWNS] = {};
    for (int k = 0; k < 64; k++)
        for (int o = 0; o < 64; o++) {
            if (king_pair_pawnless[k][o] >= 0) seen_pawnless[king_pair_pawnless[k][o]]++;
            if (king_pair_pawns[k][o] >= 0) seen_pawns[king_pair_pawns[k][o]]++;
            const bool apart = std::abs(File(k) - File(o)) > 1 || std::abs(Rank(k) - Rank(o)) > 1;
            const u8* map = board_transform[symmetry_choice[k][o]];
            EXPECT_EQ(king_pair_pawnless[map[k]][map[o]] >= 0, apart) << k << " " << o;
        }
    for (int n : seen_pawnless) EXPECT_EQ(n, 1);
    for (int n : seen_pawns) EXPECT_EQ(n, 1);
}

TEST(TablebaseIndexTables, SquareOrders) {
    // Each order is a one-to-one numbering of its squares, and keeps a pawn's file in the low bits.
    const struct {
        int order, first, last, count;
    } orders[] = {{ORDER_GENERAL, 0, 63, 64},
                  {ORDER_BISHOP, 0, 63, 64},
                  {ORDER_PAWN, 8, 55, 48},
                  {ORDER_PAWN_OTHER, 8, 55, 48},
                  {ORDER_PAIR, 8, 47, 40}};
    for (const auto& o : orders) {
        bool seen[64] = {};
        for (int s = o.first; s <= o.last; s++) {
            const int n = triple_square_order[o.order][s];
            ASSERT_LT(n, o.count);
            EXPECT_FALSE(seen[n]);
            seen[n] = true;
            if (o.order >= ORDER_PAWN) {
                EXPECT_EQ(n & 7, File(s));
            }
        }
    }
    const int general[] = {0, 8, 1, 9, 16, 24, 17, 25, 2};
    for (int i = 0; i < 9; i++) EXPECT_EQ(triple_square_order[ORDER_GENERAL][general[i]], i);
    const int dark[] = {0, 16, 9, 2, 32, 25, 18, 11, 4}, light[] = {7, 23, 14, 5, 39, 30, 21, 12, 3, 55};
    for (int i = 0; i < 9; i++) EXPECT_EQ(triple_square_order[ORDER_BISHOP][dark[i]], i);
    for (int i = 0; i < 10; i++) EXPECT_EQ(triple_square_order[ORDER_BISHOP][light[i]], 32 + i);
    EXPECT_EQ(triple_square_order[ORDER_PAWN_OTHER][Sq("a7")], 0);
    EXPECT_EQ(triple_square_order[ORDER_PAWN_OTHER][Sq("h2")], 47);
    EXPECT_STREQ(total_index_prefix, "iCOMP.");
}

TEST(TablebaseIndexTables, Ranks) {
    EXPECT_EQ(pair_rank[5][2], 10 + 2);
    EXPECT_EQ(pair_rank[2][5], 10 + 2);
    EXPECT_EQ(triple_rank[1][7][4], 35 + 6 + 1);
    EXPECT_EQ(triple_rank[7][1][4], 35 + 6 + 1);
}

// The blocked-pair choice and the order of its retries.
TEST(TablebaseCollect, BlockedPairChoiceAndRetry) {
    TestPosition test;
    Position& pos = test.pos;
    LoadFen(&test.pos, "8/k7/8/2ppp3/2PPP3/8/7K/8 w - - 0 1");
    TablebasePieces pieces;
    pieces.pair_choice = BlockedPairFirstChoice(&pos);
    EXPECT_EQ(pieces.pair_choice, (1ULL << Sq("c4")) | (1ULL << Sq("e4")));
    ASSERT_TRUE(TablebaseCollectPieces(&pos, &pieces));
    EXPECT_EQ(pieces.count, 4);
    EXPECT_EQ(pieces.codes[0], TB_PAIR);
    EXPECT_EQ(pieces.squares[0], Sq("c4"));
    EXPECT_EQ(pieces.codes[2], TB_PAIR);  // c4, d4, e4, then the d5 pawn
    EXPECT_EQ(pieces.squares[2], Sq("e4"));
    EXPECT_EQ(pieces.codes[3], B_PAWN);
    // Four slots used: a choice with fewer pairs needs more slots, so no attempt is left.
    EXPECT_FALSE(BlockedPairNextChoice(&pieces));

    // Pairs on b and e: the choice loses b, then e, down to the choice without pairs.
    LoadFen(&test.pos, "8/k7/8/1p2p3/1P2P3/8/7K/8 w - - 0 1");
    pieces.pair_choice = BlockedPairFirstChoice(&pos);
    const u64 choices[] = {(1ULL << Sq("b4")) | (1ULL << Sq("e4")), 1ULL << Sq("e4"), 0};
    for (int attempt = 0; attempt < 3; attempt++) {
        EXPECT_EQ(pieces.pair_choice, choices[attempt]) << attempt;
        ASSERT_TRUE(TablebaseCollectPieces(&pos, &pieces));
        EXPECT_EQ(pieces.count, 2 + attempt);
        EXPECT_EQ(BlockedPairNextChoice(&pieces), attempt < 2) << attempt;
    }

    // Runs of one, two and four blocked files.
    struct Case {
        const char* fen;
        const char* chosen[3];
    };
    const Case cases[] = {
        {"8/k7/8/p7/P7/8/7K/8 w - - 0 1", {"a4"}},
        {"8/k7/8/pp6/PP6/8/7K/8 w - - 0 1", {"a4"}},
        {"8/k7/p5p1/P5P1/8/8/7K/8 w - - 0 1", {"a5", "g5"}},
        {"8/k7/8/1pppp3/1PPPP3/8/7K/8 w - - 0 1", {"b4", "d4"}},
        {"8/k7/8/1p1p4/1P1P4/8/7K/8 w - - 0 1", {"b4", "d4"}},
        {"8/k7/8/2P5/2p5/8/7K/8 w - - 0 1", {}},  // a Black pawn below is no pair
    };
    for (const Case& c : cases) {
        LoadFen(&test.pos, c.fen);
        u64 want = 0;
        for (const char* s : c.chosen)
            if (s) want |= 1ULL << Sq(s);
        EXPECT_EQ(BlockedPairFirstChoice(&pos), want) << c.fen;
    }
}

TEST(TablebaseCollect, MenInSquareOrder) {
    TestPosition test;
    Position& pos = test.pos;
    LoadFen(&test.pos, "8/1k6/8/3P4/2b5/8/1B6/4K2Q b - - 0 1");
    TablebasePieces pieces;
    pieces.pair_choice = 0;
    ASSERT_TRUE(TablebaseCollectPieces(&pos, &pieces));
    const u8 codes[] = {W_QUEEN, W_LIGHT, B_LIGHT, W_PAWN}, squares[] = {7, 9, 26, 35};
    EXPECT_EQ(pieces.count, 4);
    for (int j = 0; j < 4; j++) {
        EXPECT_EQ(pieces.codes[j], codes[j]) << j;  // the dark b2 bishop folds to the bishop code
        EXPECT_EQ(pieces.squares[j], squares[j]) << j;
    }
    EXPECT_EQ(pieces.has_pawns, 1);
    EXPECT_EQ(pieces.white_to_move, 0);
    EXPECT_EQ(pieces.white_king, Sq("e1"));
    // The fifth man fails, unless the blocked pair takes one slot.
    LoadFen(&test.pos, "8/1k6/3p4/3P4/2b5/8/7n/4K2Q b - - 0 1");
    EXPECT_FALSE(TablebaseCollectPieces(&pos, &pieces));
    pieces.pair_choice = BlockedPairFirstChoice(&pos);
    ASSERT_TRUE(TablebaseCollectPieces(&pos, &pieces));
    EXPECT_EQ(pieces.codes[3], TB_PAIR);
    EXPECT_EQ(pieces.squares[3], Sq("d5"));
}

}  // namespace

namespace {

// The side to move is the upper-case side; touching kings and missing bases fail; file classes pick
// their sub-base.
TEST(TablebaseIndex, LookupOfCollectedMen) {
    TripleUnloadAll();
    TestPosition test;
    Position& pos = test.pos;
    ASSERT_TRUE(TripleRegisterEntry(&triple_registry[triple_count], "q"));
    ASSERT_TRUE(TripleRegisterEntry(&triple_registry[triple_count], "E"));
    ASSERT_TRUE(TripleRegisterEntry(&triple_registry[triple_count], "H"));
    for (int i = 0; i < triple_count; i++) triple_registry[i].value_map[2] = TRIPLE_DRAW;
    struct Case {
        const char* fen;
        int base;  // -1: no index
    };
    const Case cases[] = {
        {"8/8/8/3k4/8/8/8/Q3K3 b - - 0 1", 0},  // White's queen is the other side's q
        {"8/8/8/3k4/8/8/8/Q3K3 w - - 0 1", -1}, {"8/8/8/3k4/8/4P3/8/4K3 w - - 0 1", 1},
        {"8/8/8/3k4/8/3P4/8/4K3 w - - 0 1", 1}, {"8/8/8/3k4/8/P7/8/4K3 w - - 0 1", 2},
        {"8/8/8/3k4/8/7P/8/4K3 w - - 0 1", 2},  {"8/8/8/3k4/8/2P5/8/4K3 w - - 0 1", -1},  // class 2 not registered
        {"8/8/8/3k4/8/8/8/4K3 w - - 0 1", -1},
    };
    for (const Case& c : cases) {
        LoadFen(&pos, c.fen);
        TablebasePieces pieces;
        pieces.pair_choice = 0;
        ASSERT_TRUE(TablebaseCollectPieces(&pos, &pieces));
        int base = -1;
        u64 index = 0;
        const bool found = TripleIndex(&pieces, &base, &index);
        EXPECT_EQ(found ? base : -1, c.base) << c.fen;
        if (found) {
            EXPECT_LT(index, triple_registry[base].positions) << c.fen;
        }
    }
    // Kings on touching squares (no legal position has them; a probe may still be handed them).
    LoadFen(&pos, "8/8/8/3k4/8/8/8/Q3K3 b - - 0 1");
    TablebasePieces pieces;
    pieces.pair_choice = 0;
    ASSERT_TRUE(TablebaseCollectPieces(&pos, &pieces));
    pieces.white_king = u8(Sq("d4"));
    int base;
    u64 index;
    EXPECT_FALSE(TripleIndex(&pieces, &base, &index));
    LoadFen(&pos, "8/8/8/3k4/8/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(TablebaseBareKings(&pos));
    LoadFen(&pos, "8/8/8/3k4/8/8/8/Q3K3 b - - 0 1");
    EXPECT_FALSE(TablebaseBareKings(&pos));
    TripleUnloadAll();
}

}  // namespace
