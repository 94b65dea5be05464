/*
 * Holds the engine's precomputed board tables to facts reached another way: magic lookups to ray
 * walks, popcounts to a compiler builtin, and the direction, evasion, interposing and pawn-race
 * masks to square lists written by hand. The tables are globals that must be filled before a test
 * body runs; the tests just read them, so their order does not matter. The random boards come from
 * fixed seeds and repeat from run to run.
 */
#include <gtest/gtest.h>

#include <random>

#include "../support/support.h"
#include "board/bitboards.h"

namespace {
u64 Squares(std::initializer_list<const char*> names) {
    u64 b = 0;
    for (const char* n : names) b |= 1ULL << ((n[0] - 'a') + 8 * (n[1] - '1'));
    return b;
}
}  // namespace

TEST(Magics, MatchSlowRayWalksForRandomOccupancies) {
    std::mt19937_64 rng(12345);
    for (int s = 0; s < 64; s++)
        for (int i = 0; i < 2000; i++) {
            // ANDing two draws leaves a bit set with probability 1/4, about 16 men on the board,
            // so the rays vary in length instead of stopping at once.
            u64 occ = rng() & rng();
            ASSERT_EQ(BishopAttacks(occ, s), BishopAttacksSlow(occ, s)) << s;
            ASSERT_EQ(RookAttacks(occ, s), RookAttacksSlow(occ, s)) << s;
        }
}

TEST(Magics, EverySubsetOfEveryMaskIsCollisionFree) {
    for (int s = 0; s < 64; s++) {
        for (auto [mask, lookup, slow] : {std::make_tuple(BishopMask(s), &BishopAttacks, &BishopAttacksSlow),
                                          std::make_tuple(RookMask(s), &RookAttacks, &RookAttacksSlow)}) {
            u64 occ = 0;
            do {
                ASSERT_EQ(lookup(occ, s), slow(occ, s)) << s;
                // Steps to the next subset of mask and back to 0 after the full mask: for mask 101
                // the order is 000, 001, 100, 101. The empty subset is both start and end, hence
                // the do-while.
                occ = (occ - mask) & mask;
            } while (occ);
        }
    }
}

TEST(Magics, MaskSizesAndTableLayout) {
    int bishop_total = 0, rook_total = 0;
    for (int s = 0; s < 64; s++) {
        EXPECT_EQ(bishop_magic[s].attacks, bishop_attack_table + bishop_total);
        EXPECT_EQ(rook_magic[s].attacks, rook_attack_table + rook_total);
        // A square owns 2^(64 - shift) entries, so a shift of 58 takes 64 and the next square's
        // block must begin right there, without gap or overlap.
        bishop_total += 1 << (64 - bishop_magic[s].shift);
        rook_total += 1 << (64 - rook_magic[s].shift);
    }
    EXPECT_EQ(bishop_total, BISHOP_ATTACK_ENTRIES);
    EXPECT_EQ(rook_total, ROOK_ATTACK_ENTRIES);
    // Masks leave out the edge square that ends a ray, since a man there cannot shorten it: a1
    // keeps b2 to g7, six squares.
    EXPECT_EQ(PopcountSoftware(BishopMask(Sq("a1"))), 6);
    EXPECT_EQ(PopcountSoftware(BishopMask(Sq("d4"))), 9);
    EXPECT_EQ(PopcountSoftware(RookMask(Sq("a1"))), 12);
    EXPECT_EQ(PopcountSoftware(RookMask(Sq("a4"))), 11);
    EXPECT_EQ(PopcountSoftware(RookMask(Sq("d4"))), 10);
    EXPECT_EQ(BISHOP_MAGICS[0], 0x26101008a48c0040ULL);
    EXPECT_EQ(ROOK_MAGICS[2], 0x208020001000800aULL);
}

TEST(Bitboards, RookOnA1) {
    EXPECT_EQ(RookAttacks(0, Sq("a1")),
              Squares({"a2", "a3", "a4", "a5", "a6", "a7", "a8", "b1", "c1", "d1", "e1", "f1", "g1", "h1"}));
    EXPECT_EQ(RookAttacks(Squares({"a4"}), Sq("a1")),
              Squares({"a2", "a3", "a4", "b1", "c1", "d1", "e1", "f1", "g1", "h1"}));
}

TEST(Bitboards, DirectionTable) {
    struct Case {
        const char *a, *b;
        int dir;
    };
    // 37 stands for no common line, which includes a square paired with itself.
    const Case cases[] = {{"a1", "h8", 1}, {"h1", "a8", 0},  {"a1", "h1", 2},
                          {"a1", "a8", 3}, {"a1", "b3", 37}, {"e4", "e4", 37}};
    for (const Case& c : cases) {
        EXPECT_EQ(direction_table[Sq(c.a)][Sq(c.b)], c.dir) << c.a << c.b;
        EXPECT_EQ(direction_table[Sq(c.b)][Sq(c.a)], c.dir) << c.b << c.a;
    }
}

TEST(Bitboards, EvasionAndInterposeMasks) {
    // The king may not step along the checking line, even to the square behind it, but may take an
    // adjacent checker, as on d5.
    EXPECT_EQ(evasion_king_mask[Sq("e1")][Sq("e8")], Squares({"d1", "f1", "d2", "f2"}));
    u64 d4 = evasion_king_mask[Sq("d4")][Sq("d5")];
    EXPECT_TRUE(d4 & Squares({"d5"}));
    EXPECT_FALSE(d4 & Squares({"d3"}));
    EXPECT_EQ(evasion_king_mask[Sq("e4")][Sq("e4")], 0u);
    EXPECT_EQ(evasion_king_mask[Sq("e1")][Sq("f3")], king_attacks[Sq("e1")]);
    // The far square is included, so capturing the checker counts as an answer too.
    EXPECT_EQ(interpose_mask[Sq("e1")][Sq("e4")], Squares({"e2", "e3", "e4"}));
    EXPECT_EQ(interpose_mask[Sq("e1")][Sq("f3")], Squares({"f3"}));
    EXPECT_EQ(interpose_mask[Sq("e1")][Sq("e1")], Squares({"e1"}));
}

TEST(Bitboards, PawnRaceAndEscortMasks) {
    EXPECT_EQ(king_escort_white[Sq("a6")], Squares({"b7", "b8"}));
    EXPECT_EQ(king_escort_white[Sq("e5")], Squares({"d7", "e7", "f7"}));
    EXPECT_EQ(king_escort_white[Sq("e4")], 0u);
    // From a2 the double step makes promotion five moves away, so a king more than five steps from
    // a8 is outside: ranks 1 and 2, files g and h. The far mask allows one step more. From e4 it
    // is four moves, and no file is that distant.
    EXPECT_EQ(outside_square_white[Sq("a2")], rank_mask[0] | rank_mask[1] | file_mask[6] | file_mask[7]);
    EXPECT_EQ(far_outside_square_white[Sq("a2")], rank_mask[0] | file_mask[7]);
    EXPECT_EQ(outside_square_white[Sq("e4")], rank_mask[0] | rank_mask[1] | rank_mask[2]);
    // Black masks mirror White's.
    for (int s = 0; s < 64; s++) {
        // A byte is one rank, so swapping bytes turns the board over just as s ^ 56 does: a2 (8)
        // becomes a7 (48).
        auto flip = [](u64 b) { return __builtin_bswap64(b); };
        EXPECT_EQ(outside_square_black[s ^ 56], flip(outside_square_white[s])) << s;
        EXPECT_EQ(far_outside_square_black[s ^ 56], flip(far_outside_square_white[s])) << s;
        EXPECT_EQ(king_escort_black[s ^ 56], flip(king_escort_white[s])) << s;
        EXPECT_EQ(passed_mask_black[s ^ 56], flip(passed_mask_white[s])) << s;
        EXPECT_EQ(pawn_attacks_black[s ^ 56], flip(pawn_attacks_white[s])) << s;
    }
}

TEST(Popcount, HardwareAgreesWithSoftware) {
    std::mt19937_64 rng(7);
    EXPECT_EQ(PopcountSoftware(0), 0);
    EXPECT_EQ(PopcountSoftware(~0ULL), 64);
    for (int i = 0; i < 100000; i++) {
        u64 x = rng() & rng();
        ASSERT_EQ(PopcountSoftware(x), __builtin_popcountll(x));
        // The hardware count is called only where the engine selected it, as the instruction may
        // not exist elsewhere.
        if (popcount_fn == PopcountHardware) {
            ASSERT_EQ(PopcountHardware(x), PopcountSoftware(x));
        }
    }
}
