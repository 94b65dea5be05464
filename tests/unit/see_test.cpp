/*
 * Checks the yes-or-no exchange verdict on single moves, and the table of capture values. One list
 * of positions serves both colours: CheckCase loads a case into the shared root position, either
 * as written or mirrored together with its move, and asks the routine of the side that moves. The
 * verdict must not change with the mirroring. The last test rebuilds the whole capture table from
 * a small grid and compares it entry by entry.
 */
#include <gtest/gtest.h>

#include "../support/support.h"
#include "board/see.h"
#include "board/setup.h"

namespace {
// A position, a move and the verdict, 1 when the exchange does not lose material for the mover and
// 0 when it does. Cases are written for White only, and the reason text appears just in failure
// messages.
struct SeeCase {
    const char* fen;  // White to move
    const char* move;
    int expected;
    const char* why;
};

// Neighbouring cases often differ by one man, so that a changed verdict points to that man. With
// one rook on the d-file, Rxd5 wins a knight but loses the rook to the a8 bishop, hence 0. With a
// second rook behind it, the bishop is retaken and White has a knight and a bishop for the rook,
// hence 1.
const SeeCase SEE_CASES[] = {
    // Cheap exits.
    {"4k3/8/8/8/4p3/8/5PK1/6N1 w - - 0 1", "g1f3", 0, "knight onto a pawn-guarded square stops at the pawn test"},
    {"4k3/8/8/8/4p3/8/5PK1/6N1 w - - 0 1", "f2f3", 1, "a pawn move there goes on to the loop and is safe"},
    {"4k3/8/8/8/4p3/8/5P2/4K1N1 w - - 0 1", "f2f3", 1, "the knight behind supports the pawn"},
    {"4k3/8/8/8/4p3/8/5P2/4K3 w - - 0 1", "f2f3", 0, "the same pawn move without support loses the pawn"},
    {"4k3/1n6/8/8/8/8/8/R3K3 w - - 0 1", "a1a5", 0, "rook onto a knight-guarded square stops at the knight test"},
    {"4k3/b7/8/8/8/4P3/4N3/4K3 w - - 0 1", "e2d4", 1, "knight onto a bishop-guarded square is not stopped early"},
    {"4k3/b7/8/8/8/8/4N3/4K3 w - - 0 1", "e2d4", 0, "the same without the pawn's support"},
    {"4k3/b7/8/8/8/8/8/3RK3 w - - 0 1", "d1d4", 0, "rook onto a bishop-guarded square"},
    // Exchanges.
    {"3rk3/8/8/R2p4/8/8/8/3QK3 w - - 0 1", "d1d5", 0, "queen takes a rook-defended pawn, whatever else White has"},
    {"b3k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", "d1d5", 0, "rook takes a bishop-defended knight"},
    {"b3k3/8/8/3n4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 1, "the second rook behind counts through the x-ray"},
    {"b3k3/8/8/3n4/8/8/3R4/2KR4 w - - 0 1", "d2d5", 1, "the same with the king elsewhere"},
    {"4k3/8/2p5/3p4/8/8/8/3QK1B1 w - - 0 1", "d1d5", 0, "queen takes a pawn-defended pawn"},
    {"4k3/8/8/3p4/8/8/6B1/3QK3 w - - 0 1", "g2d5", 1, "bishop takes an undefended pawn"},
    {"4k3/8/4p3/3p4/8/8/6B1/3QK3 w - - 0 1", "g2d5", 0, "bishop takes a pawn-defended pawn"},
    {"3rk3/8/8/3p4/8/8/3R4/3QK3 w - - 0 1", "d2d5", 1, "rook takes pawn defended by a rook, queen behind"},
    {"3rk3/3r4/8/3p4/8/8/3R4/3QK3 w - - 0 1", "d2d5", 0, "two rooks defend: rook for pawn then queen lost"},
    // Pins of the defender.
    {"7k/8/5b2/8/8/2B5/3Q4/4K3 w - - 0 1", "d2g5", 1, "a bishop pinned on the a1-h8 way cannot defend g5"},
    {"7k/8/5b2/8/8/2B5/4Q3/4K3 w - - 0 1", "e2e5", 0, "the same bishop defends e5 along its pin line"},
    {"7k/8/5b2/8/3Q4/8/8/4K3 w - - 0 1", "d4h4", 0, "the pinner itself moves: the pin breaks"},
    {"7k/8/5b2/8/3Q4/8/8/4K1R1 w - - 0 1", "g1g5", 1, "rook to g5 with the bishop pinned by the queen"},
    // Kings in the exchange.
    {"3k4/8/8/8/8/8/4Q3/4RK2 w - - 0 1", "e2e7", 1, "the king cannot take a square the mover's side guards twice"},
    {"3k4/8/8/8/8/8/4Q3/5K2 w - - 0 1", "e2e7", 0, "the king takes an unguarded queen"},
    {"3k4/8/6N1/8/8/8/4Q3/5K2 w - - 0 1", "e2e7", 1, "the second guard need not stand on the line"},
    {"8/8/8/8/8/2k5/8/1R2K3 w - - 0 1", "b1b3", 0, "rook next to the king, no support"},
    {"8/8/8/8/8/2k5/8/1R1BK3 w - - 0 1", "b1b3", 1, "rook next to the king, bishop behind it"},
    // Quiet moves.
    {"4k3/8/8/8/3n4/8/8/4K1Q1 w - - 0 1", "g1g4", 1, "a quiet queen move to an unattacked square"},
    {"4k3/8/8/8/3n4/8/8/4K1Q1 w - - 0 1", "g1f3", 0, "a quiet queen move onto a knight jump"},
    {"4k3/8/8/3p4/8/8/8/4K1Q1 w - - 0 1", "g1c4", 0, "a quiet queen move onto a pawn-guarded square"},
};

// Overwrites the root position on each call, so a case depends on nothing left by the one before.
void CheckCase(const SeeCase& c, bool mirrored) {
    Position* pos = &root_position;
    std::string fen = mirrored ? MirrorFen(c.fen) : c.fen;
    LoadFen(pos, fen);
    // The move text is two square names in a row: in "g1f3" the origin starts at offset 0 and the
    // destination at offset 2.
    u32 move = MakeMoveWord(Sq(c.move), Sq(c.move + 2));
    // The board and the move must be mirrored together; a mirrored board with the unmirrored move
    // would ask about a different square.
    if (mirrored) move = MirrorMove(move);
    int result = mirrored ? SeeBlack(pos, move) : SeeWhite(pos, move);
    EXPECT_EQ(result, c.expected) << fen << " " << Text(move) << ": " << c.why;
}
}  // namespace

TEST(Exchange, TableOfCases) {
    for (const SeeCase& c : SEE_CASES) CheckCase(c, false);
}

TEST(Exchange, MirroredCasesGiveTheSameResultForBlack) {
    for (const SeeCase& c : SEE_CASES) CheckCase(c, true);
}

TEST(CaptureValues, TableForWhiteAndBlackMovers) {
    // Rows by mover: pawn, knight, king, light bishop, dark bishop, rook, queen; columns: none, p, n, b, r, q.
    const u32 rows[7][6] = {
        {0x06008000, 0xb0100000, 0xb8200000, 0xc0200000, 0xc8200000, 0xd0200000},
        {0x05008000, 0xaf000000, 0xb7100000, 0xbf100000, 0xc7200000, 0xcf200000},
        {0x07000000, 0xab300000, 0xb3300000, 0xbb300000, 0xc3300000, 0xcb300000},
        {0x04008000, 0xae000000, 0xb6100000, 0xbe100000, 0xc6200000, 0xce200000},
        {0x04008000, 0xae000000, 0xb6100000, 0xbe100000, 0xc6200000, 0xce200000},
        {0x03008000, 0xad000000, 0xb5000000, 0xbd000000, 0xc5100000, 0xcd200000},
        {0x02008000, 0xac000000, 0xb4000000, 0xbc000000, 0xc4000000, 0xcc100000},
    };
    // Victim codes of each column, both bishop codes for the bishop column.
    const int columns[6][2] = {{0, 0}, {1, 1}, {2, 2}, {4, 5}, {6, 6}, {7, 7}};
    // Starts at zero because the loops below fill only real pairings. What they leave alone, such
    // as a king or a man of the mover's own side as victim, must be zero in the engine's table
    // too.
    u32 expected[CAPTURE_VALUE_ENTRIES] = {};
    for (int m = 0; m < 7; m++)
        for (int c = 0; c < 6; c++)
            for (int v : columns[c]) {
                // The index is (mover code - 1) * 16 + victim code. For a White mover a real
                // victim gets the Black offset 8, while "no victim" stays 0. White knight takes
                // Black rook: 1 * 16 + 14 = 30.
                expected[m * 16 + (v ? v + 8 : 0)] = rows[m][c];
                // Black movers lie 8 rows further on and take White codes, with the same values.
                // Black knight takes White rook: (1 + 8) * 16 + 6 = 150, the entry that
                // CaptureValue(B_KNIGHT, W_ROOK) reads below.
                expected[(m + 8) * 16 + v] = rows[m][c];
            }
    for (int i = 0; i < CAPTURE_VALUE_ENTRIES; i++) EXPECT_EQ(capture_values[i], expected[i]) << "index " << i;
    // These literal indices check the layout apart from the loops above, which would otherwise be
    // the only statement of it.
    EXPECT_EQ(capture_values[15], 0xd0200000u);  // White pawn takes Black queen
    EXPECT_EQ(capture_values[32], 0x07000000u);  // White king, no victim
    EXPECT_EQ(CaptureValue(B_KNIGHT, W_ROOK), 0xc7200000u);
    // The grid has no column for a king or for the mover's own men, so both lookups give zero.
    EXPECT_EQ(CaptureValue(W_QUEEN, B_KING), 0u);
    EXPECT_EQ(CaptureValue(W_QUEEN, W_ROOK), 0u);
}
