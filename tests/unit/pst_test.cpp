// Piece-square tables: spot values and the Black mirror.
#include <gtest/gtest.h>

#include "../support/support.h"
#include "eval/pst.h"

namespace {}  // namespace

TEST(PieceSquare, SpotValues) {
    struct Case {
        int code;
        const char* square;
        int opening, endgame;
    };
    // The a8 and h8 knights add the same four endgame terms in a different order, and both come to
    // -15, as a/h symmetry requires.
    const Case cases[] = {
        {W_KNIGHT, "e4", 20, 8},
        {W_KING, "g1", 49, -50},
        {W_KNIGHT, "a8", -120, -3 - 4 + 2 - 10},  // D[7] + D[0] on the long diagonal
        {W_KNIGHT, "h8", -120, -3 - 4 - 10 + 2},
        {W_PAWN, "d4", 5 - 1, -10 - 2},
        {W_PAWN, "a7", -20 + 3, -4 + 2},
        {W_LIGHT, "d5", 0 + 5 + 10, 2 + 3},  // d1 = 1, d2 = 0
        {W_ROOK, "d7", 8, 1},
        {W_ROOK, "a8", -4, -2},
        {W_QUEEN, "d1", -5 - 2 + 2 + 0 - 2, -2 + 2 - 3 - 4},  // d1 = 3, d2 = 4
        {W_KING, "e8", -35 - 5, -10 + 15 - 5 - 8},            // d1 = 3, d2 = 4
    };
    for (const Case& c : cases) {
        const i32 v = PstValue(c.code, Sq(c.square));
        EXPECT_EQ(OpeningOf(v), c.opening) << int(c.code) << " " << c.square;
        EXPECT_EQ(EndgameOf(v), c.endgame) << int(c.code) << " " << c.square;
    }
    EXPECT_EQ(PstValue(W_KNIGHT, Sq("e4")), 20 * 65536 + 8);
    // A negative endgame half borrows from the upper half: 49 * 65536 - 50 = 3211214, whose plain
    // upper 16 bits read 48. OpeningOf must still return 49 for this value, as the table above
    // expects.
    EXPECT_EQ(PstValue(W_KING, Sq("g1")), 49 * 65536 - 50);
    // Both bishop codes hold the same values.
    for (int s = 0; s < 64; s++) EXPECT_EQ(PstValue(W_LIGHT, s), PstValue(W_DARK, s));
}

TEST(PieceSquare, BlackMirrorsWhite) {
    for (int c = 1; c <= 7; c++)
        for (int s = 0; s < 64; s++) {
            // Black codes are the White codes plus 8, and their values are negated. 63 - s turns
            // both file and rank, s ^ 56 the rank alone: square 0 goes to 63 or to 56.
            EXPECT_EQ(PstValue(c + 8, s), -PstValue(c, 63 - s));
            // The tables are a/h symmetric, so the rank mirror gives the same.
            EXPECT_EQ(PstValue(c + 8, s), -PstValue(c, s ^ 56));
        }
    EXPECT_EQ(PstValue(B_KNIGHT, Sq("e5")), -PstValue(W_KNIGHT, Sq("e4")));
    for (int f = 0; f < 8; f++) {
        EXPECT_EQ(PstValue(W_PAWN, f), 0);
        EXPECT_EQ(PstValue(W_PAWN, 56 + f), 0);
        EXPECT_EQ(PstValue(B_PAWN, f), 0);
        EXPECT_EQ(PstValue(B_PAWN, 56 + f), 0);
    }
    // Codes 0 and 8 stand for no man of either colour, so their rows must stay zero.
    for (int s = 0; s < 64; s++) {
        EXPECT_EQ(PstValue(0, s), 0);
        EXPECT_EQ(PstValue(8, s), 0);
    }
}

TEST(PackedScore, UnpackAndInterpolate) {
    struct Case {
        int opening, endgame, phase, interpolated;
    };
    // Phase 32 is the pure opening value and phase 0 the pure endgame value. Between them the
    // weights are phase and 32 - phase: 3 and -9 at phase 8 give (3 * 8 - 9 * 24) / 32 = -6.
    const Case cases[] = {
        {20, 8, 32, 20}, {20, 8, 0, 8}, {20, 8, 16, 14}, {-7, 5, 16, -1}, {3, -9, 8, -6}, {-1, -1, 11, -1},
    };
    for (const Case& c : cases) {
        const i32 p = PackScore(c.opening, c.endgame);
        EXPECT_EQ(OpeningOf(p), c.opening);
        EXPECT_EQ(EndgameOf(p), c.endgame);
        EXPECT_EQ(Interpolate(p, c.phase), c.interpolated) << c.opening << "," << c.endgame << "@" << c.phase;
    }
}
