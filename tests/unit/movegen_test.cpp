#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/support.h"
#include "board/bitboards.h"
#include "board/movegen.h"
#include "board/see.h"
#include "board/setup.h"
#include "search/history.h"

namespace {
std::vector<std::string> Texts(const u32* first, const u32* end) {
    std::vector<std::string> out;
    for (const u32* p = first; p < end; p++) out.push_back(Text(*p & ENTRY_MOVE_BITS));
    return out;
}
std::vector<std::string> Split(const std::string& words) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < words.size()) {
        size_t space = words.find(' ', at);
        if (space == std::string::npos) space = words.size();
        if (space > at) out.push_back(words.substr(at, space - at));
        at = space + 1;
    }
    return out;
}
void EqualHistory() {
    for (size_t i = 0; i < HISTORY_BYTES / 2; i++) history_table[i] = 2048;
}
std::vector<std::string> Captures(const std::string& fen, u64 mask = ~0ULL) {
    LoadFen(&root_position, fen);
    MoveList list;
    return Texts(list, GenCaptures(&root_position, list, mask));
}
std::vector<std::string> Captured(const std::string& fen) {
    LoadFen(&root_position, fen);
    MoveList list;
    return Texts(list, GenQuiet(&root_position, list));
}
std::vector<std::string> Evasions(const std::string& fen) {
    LoadFen(&root_position, fen);
    MoveList list;
    return Texts(list, GenEvasions(&root_position, list, ~0ULL));
}
}  // namespace

TEST(MoveGen, StartPositionOrderAndSortedOrder) {
    EqualHistory();
    LoadFen(&root_position, START_FEN);
    MoveList list;
    EXPECT_EQ(GenCaptures(&root_position, list, ~0ULL), list);
    EXPECT_EQ(list[0], 0u);
    u32* end = GenQuiet(&root_position, list);
    EXPECT_EQ(*end, 0u);
    EXPECT_EQ(Texts(list, end), Split("a2a4 a2a3 b2b4 b2b3 c2c4 c2c3 d2d4 d2d3 e2e4 e2e3 f2f4 f2f3 g2g4 g2g3 "
                                      "h2h4 h2h3 b1a3 b1c3 g1f3 g1h3"));
    SortMoves(list, end, 0, 0, 0);
    EXPECT_EQ(Texts(list, end), Split("h2h4 h2h3 g2g4 g2g3 f2f4 f2f3 e2e4 e2e3 d2d4 d2d3 c2c4 c2c3 b2b4 b2b3 "
                                      "a2a4 a2a3 g1h3 g1f3 b1c3 b1a3"));
    EXPECT_EQ(list[20], 0u);
}

TEST(MoveGen, SortMovesDropsTheHashMoveAndKillersWherever) {
    EqualHistory();
    LoadFen(&root_position, START_FEN);
    MoveList list;
    u32* end = GenQuiet(&root_position, list);
    // The first, a middle and the last entry of the generated order.
    u32 first = list[0] & ENTRY_MOVE_BITS, middle = list[9] & ENTRY_MOVE_BITS, last = list[19] & ENTRY_MOVE_BITS;
    SortMoves(list, end, last, first, middle);
    std::vector<std::string> sorted = Texts(list, list + 17);
    EXPECT_EQ(list[17], 0u);
    EXPECT_EQ(sorted, Split("h2h4 h2h3 g2g4 g2g3 f2f4 f2f3 e2e4 d2d4 d2d3 c2c4 c2c3 b2b4 b2b3 a2a3 g1f3 b1c3 b1a3"));
    // Sorting what is left by a move that is not in the list changes nothing.
    SortMoves(list, list + 17, MakeMoveWord(Sq("e7"), Sq("e5")), 0, 0);
    EXPECT_EQ(Texts(list, list + 17), sorted);
}

TEST(MoveGen, SortMovesOrdersByWholeEntry) {
    u32 list[] = {0x00010000 | 0x123, 0x00020000 | 0x040, 0x00010000 | 0x8000 | 0x001,
                  0x00020000 | 0x041, 0x80000000 | 0x002, 0};
    SortMoves(list, list + 5, 0, 0, 0);
    const u32 expected[] = {0x80000000 | 0x002,          0x00020000 | 0x041, 0x00020000 | 0x040,
                            0x00010000 | 0x8000 | 0x001, 0x00010000 | 0x123, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(list[i], expected[i]) << i;
}

TEST(MoveGen, PromotionPushSplitsBetweenCapturesAndQuiet) {
    // With the Black king on d7 the knight promotion checks.
    auto caps = Captures("8/1P1k4/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(caps, Split("b7b8q b7b8n"));
    auto quiet = Captured("8/1P1k4/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(Has(quiet, "b7b8r") && Has(quiet, "b7b8b"));
    EXPECT_FALSE(Has(quiet, "b7b8n") || Has(quiet, "b7b8q"));
    // Elsewhere it is a quiet move.
    EXPECT_EQ(Captures("8/1P6/8/4k3/8/8/8/4K3 w - - 0 1"), Split("b7b8q"));
    auto quiet2 = Captured("8/1P6/8/4k3/8/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(Has(quiet2, "b7b8n") && Has(quiet2, "b7b8r") && Has(quiet2, "b7b8b"));
    // Promotion captures: queen and checking knight among the captures, the rest quiet.
    auto caps3 = Captures("1r1r4/2P5/4k3/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(caps3, Split("c7c8q c7b8q c7d8q c7d8n"));
    auto quiet3 = Captured("1r1r4/2P5/4k3/8/8/8/8/4K3 w - - 0 1");
    for (const char* m : {"c7b8n", "c7b8r", "c7b8b", "c7d8r", "c7d8b", "c7c8n", "c7c8r", "c7c8b"})
        EXPECT_TRUE(Has(quiet3, m)) << m;
    EXPECT_FALSE(Has(quiet3, "c7d8n"));
}

TEST(MoveGen, PromotionScores) {
    LoadFen(&root_position, "1r1r4/2P5/4k3/8/8/8/8/4K3 w - - 0 1");
    MoveList list;
    u32* end = GenCaptures(&root_position, list, ~0ULL);
    ASSERT_EQ(end - list, 4);
    const u32 rook_value = CaptureValue(W_PAWN, B_ROOK);
    EXPECT_EQ(list[0], 0xd8007000u | MakeMoveWord(Sq("c7"), Sq("c8")));
    EXPECT_EQ(list[1], 0x7000u + MakeMoveWord(Sq("c7"), Sq("b8")) + rook_value + 0x28000000u);
    EXPECT_EQ(list[3], 0x4000u + MakeMoveWord(Sq("c7"), Sq("d8")) + rook_value + 0x1a000000u);
    // Black: the same values.
    LoadFen(&root_position, MirrorFen("1r1r4/2P5/4k3/8/8/8/8/4K3 w - - 0 1"));
    end = GenCaptures(&root_position, list, ~0ULL);
    ASSERT_EQ(end - list, 4);
    EXPECT_EQ(list[0], 0xd8007000u | MakeMoveWord(Sq("c2"), Sq("c1")));
    EXPECT_EQ(list[3], 0x4000u + MakeMoveWord(Sq("c2"), Sq("d1")) + CaptureValue(B_PAWN, W_ROOK) + 0x1a000000u);
}

TEST(MoveGen, NarrowMaskKeepsEnPassantAndQueenPushes) {
    const char* fen = "4k3/P7/8/3pP3/8/8/8/4K3 w - d6 0 1";
    LoadFen(&root_position, fen);
    u64 no_pawns = ~root_position.bitboards[B_PAWN];
    EXPECT_EQ(Captures(fen, no_pawns), Split("e5d6 a7a8q"));
    MoveList list;
    LoadFen(&root_position, fen);
    GenCaptures(&root_position, list, no_pawns);
    EXPECT_EQ(list[0], CaptureValue(W_PAWN, B_PAWN) | 0x3000u | MakeMoveWord(Sq("e5"), Sq("d6")));
}

TEST(MoveGen, EnPassantOrderTowardsTheAFileFirst) {
    EXPECT_EQ(Captures("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1"), Split("e5d6 c5d6"));
    EXPECT_EQ(Captures(MirrorFen("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1")), Split("e4d3 c4d3"));
}

TEST(MoveGen, KingCapturesOnlyUndefendedMen) {
    EXPECT_FALSE(Has(Captures("4k3/8/8/b7/8/8/3n4/4K3 w - - 0 1"), "e1d2"));
    EXPECT_TRUE(Has(Captures("4k3/8/8/8/8/8/3n4/4K3 w - - 0 1"), "e1d2"));
    // In check: the checker defended by a knight cannot be taken by the king.
    EXPECT_FALSE(Has(Evasions("4k3/8/8/8/8/2n5/4r3/4K3 w - - 0 1"), "e1e2"));
    EXPECT_TRUE(Has(Evasions("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1"), "e1e2"));
}

TEST(MoveGen, DoubleCheckListsOnlySafeKingSteps) {
    // Rook e8 and knight d4 both check the king on e2; e1 lies on the rook's line behind the king.
    auto moves = Evasions("4r2k/8/8/8/Q2n4/8/4K3/8 w - - 0 1");
    std::sort(moves.begin(), moves.end());
    EXPECT_EQ(moves, Split("e2d1 e2d2 e2d3 e2f1 e2f2"));
}

TEST(MoveGen, SingleCheckStepsAwayFromASliderAreMissing) {
    auto moves = Evasions("4r2k/8/8/8/8/8/4K3/8 w - - 0 1");
    EXPECT_FALSE(Has(moves, "e2e1"));
    EXPECT_FALSE(Has(moves, "e2e3"));
    EXPECT_TRUE(Has(moves, "e2d1"));
    // A pawn checker leaves the diagonal step behind the king free.
    auto pawn = Evasions("7k/8/8/8/8/3p4/4K3/8 w - - 0 1");
    EXPECT_TRUE(Has(pawn, "e2f1"));
    EXPECT_TRUE(Has(pawn, "e2d3"));
}

TEST(MoveGen, EnPassantEvasions) {
    // The pawn that just made its double step gives check and can be taken en passant.
    EXPECT_TRUE(Has(Evasions("8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1"), "e4d3"));
    EXPECT_TRUE(Has(Evasions(MirrorFen("8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1")), "e5d6"));
    // A bishop check through the en-passant square: the capture onto it is not listed.
    auto moves = Evasions("1b2k3/8/8/2PpK3/8/8/8/8 w - d6 0 1");
    EXPECT_FALSE(Has(moves, "c5d6"));
    EXPECT_TRUE(Has(moves, "e5e6"));
}

TEST(MoveGen, EvasionPromotionsAndScores) {
    // The checking rook on d8 can be taken by the c7 pawn; the king on a8... blocks are pushes.
    LoadFen(&root_position, "3r3k/2P5/8/8/8/8/8/3K4 w - - 0 1");
    MoveList list;
    u32* end = GenEvasions(&root_position, list, ~0ULL);
    auto moves = Texts(list, end);
    auto at = std::find(moves.begin(), moves.end(), "c7d8q");
    ASSERT_NE(at, moves.end());
    size_t i = at - moves.begin();
    ASSERT_LT(i + 3, moves.size());
    EXPECT_EQ(moves[i + 1], "c7d8n");
    EXPECT_EQ(moves[i + 2], "c7d8r");
    EXPECT_EQ(moves[i + 3], "c7d8b");
    EXPECT_EQ(list[i], 0x7000u + MakeMoveWord(Sq("c7"), Sq("d8")) + CaptureValue(W_PAWN, B_ROOK) + 0x20000000u);
    EXPECT_EQ(list[i + 1], 0x4000u + MakeMoveWord(Sq("c7"), Sq("d8")));
    // A blocking piece move is scored by its row's no-victim value.
    LoadFen(&root_position, "3r3k/8/8/8/8/8/5N2/3K4 w - - 0 1");
    end = GenEvasions(&root_position, list, ~0ULL);
    moves = Texts(list, end);
    at = std::find(moves.begin(), moves.end(), "f2d3");
    ASSERT_NE(at, moves.end());
    EXPECT_EQ(list[at - moves.begin()], CaptureValue(W_KNIGHT, 0) | MakeMoveWord(Sq("f2"), Sq("d3")));
}

TEST(MoveGen, CastlingNeedsEmptyUnattackedCrossedSquares) {
    EqualHistory();
    // b1 attacked but empty: queen-side castling still listed.
    auto both = Captured("1r2k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1");
    EXPECT_TRUE(Has(both, "e1g1"));
    EXPECT_TRUE(Has(both, "e1c1"));
    // f1 attacked: no king-side castling; d1 attacked: no queen-side.
    auto no_king_side = Captured("4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    EXPECT_FALSE(Has(no_king_side, "e1g1"));
    EXPECT_TRUE(Has(no_king_side, "e1c1"));
    auto no_queen_side = Captured("3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
    EXPECT_TRUE(Has(no_queen_side, "e1g1"));
    EXPECT_FALSE(Has(no_queen_side, "e1c1"));
    // b1 occupied.
    EXPECT_FALSE(Has(Captured("4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1"), "e1c1"));
    // Black, with the words and scores of its own squares.
    LoadFen(&root_position, "r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1");
    MoveList list;
    u32* end = GenQuiet(&root_position, list);
    ASSERT_GE(end - list, 2);
    EXPECT_EQ(list[0], (2048u << 16) | 0x1f3e);
    EXPECT_EQ(list[1], (2048u << 16) | 0x1f3a);
}

TEST(MoveGen, QuietScoresUseHistoryRowOfThreadAndBishopColour) {
    EqualHistory();
    LoadFen(&root_position, "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1");
    root_position.thread_index = 3;
    const size_t row = 3 * 16 * 64;
    history_table[row + W_DARK * 64 + Sq("d2")] = 7;    // c1 is dark
    history_table[row + W_LIGHT * 64 + Sq("e2")] = 9;   // f1 is light
    history_table[row + W_LIGHT * 64 + Sq("b2")] = 11;  // not read: c1's bishop is dark
    MoveList list;
    u32* end = GenQuiet(&root_position, list);
    root_position.thread_index = 0;
    u32 c1d2 = 0, f1e2 = 0, c1b2 = 0;
    for (u32* p = list; p < end; p++) {
        u32 m = *p & ENTRY_MOVE_BITS;
        if (m == MakeMoveWord(Sq("c1"), Sq("d2"))) c1d2 = *p >> 16;
        if (m == MakeMoveWord(Sq("f1"), Sq("e2"))) f1e2 = *p >> 16;
        if (m == MakeMoveWord(Sq("c1"), Sq("b2"))) c1b2 = *p >> 16;
    }
    EXPECT_EQ(c1d2, 7u);
    EXPECT_EQ(f1e2, 9u);
    EXPECT_EQ(c1b2, 2048u);
    EqualHistory();
}

TEST(MoveGen, CheckFlagMarksDirectChecks) {
    EqualHistory();
    LoadFen(&root_position, "4k3/8/3P4/8/4N3/7B/8/R3K3 w - - 0 1");
    MoveList list;
    u32* end = GenQuiet(&root_position, list);
    std::vector<std::string> checking;
    for (u32* p = list; p < end; p++)
        if (*p & ENTRY_CHECK_FLAG) checking.push_back(Text(*p & ENTRY_MOVE_BITS));
    std::sort(checking.begin(), checking.end());
    // The rook's e-file squares stop at the own king; the knight's d6 is taken by the own pawn.
    EXPECT_EQ(checking, Split("a1a8 d6d7 e4f6 h3d7"));
}
