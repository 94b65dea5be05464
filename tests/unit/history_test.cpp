// History counters, killers and the mate test.
#include "ordering_helpers.h"

using namespace ordering_test;

// From 2048 at depth 20 the bonus adds (65280 - 2048) * 20 >> 8 = 4940 and gives 6988. The malus
// then takes off 6988 * 20 >> 8 = 545. Each step is a share of the distance to the limit ahead, so
// steps shrink as the counter nears it.
TEST(History, UpdateArithmeticAtItsLimits) {
    u16 h = HISTORY_START;
    HistoryBonus(&h, 20);
    EXPECT_EQ(h, 2048 + ((0xFF00 - 2048) * 20 >> 8));
    EXPECT_GT(h, 3 * 2048);
    const u16 before = h;
    HistoryMalus(&h, 20);
    EXPECT_EQ(h, before - (before * 20 >> 8));

    struct Case {
        u16 start;
        int depth;
        bool bonus;
        u16 expected;
    };
    // Depth 256 covers the whole distance in one step. The shift rounds down, so a depth-1 bonus
    // at 0xFEFF adds 1 * 1 >> 8 = 0, while a depth-1 malus at 0xFF00 takes off 65280 >> 8 = 255.
    const Case cases[] = {
        {0xFF00, 20, true, 0xFF00},
        {0xFF00, 256, true, 0xFF00},
        {0, 256, true, 0xFF00},
        {0, 20, false, 0},
        {0xFF00, 256, false, 0},
        {1000, 0, true, 1000},
        {1000, 0, false, 1000},
        {0xFEFF, 1, true, 0xFEFF},
        {0xFF00, 1, false, 0xFF00 - 255},
        // Depths beyond 256 half-plies, or negative, must not leave the range.
        {0, 400, true, 0xFF00},
        {0xFF00, 400, false, 0},
        {5000, -3, true, 5000},
        {5000, -3, false, 5000},
    };
    for (const Case& c : cases) {
        u16 v = c.start;
        c.bonus ? HistoryBonus(&v, c.depth) : HistoryMalus(&v, c.depth);
        EXPECT_EQ(v, c.expected) << c.start << " " << c.depth << " " << c.bonus;
    }
    // Long runs stay inside 0..0xFF00.
    std::mt19937 rng(3);
    u16 v = HISTORY_START;
    for (int i = 0; i < 100000; i++) {
        rng() % 2 ? HistoryBonus(&v, int(rng() % 300)) : HistoryMalus(&v, int(rng() % 300));
        ASSERT_LE(v, 0xFF00);
    }
}

TEST(History, ResetsAndThreadRows) {
    Position* pos = Place("4k3/8/8/8/8/8/8/4K1N1 w - - 0 1");
    pos->thread_index = 5;
    HistoryGood(pos, Mv("g1f3"), 20);
    // The index is thread row * 1024 + piece code * 64 + target square. The expected 6988 needs
    // the entry to stand at HISTORY_START beforehand; row 0 must not see what thread 5 writes.
    EXPECT_EQ(history_table[5 * 1024 + W_KNIGHT * 64 + Sq("f3")], 2048 + ((0xFF00 - 2048) * 20 >> 8));
    EXPECT_EQ(history_table[0 * 1024 + W_KNIGHT * 64 + Sq("f3")], HISTORY_START);
    pos->thread_index = 0;
    positional_gains[(11 << 16) + 15 * 4096 + 4095] = 7;
    ResetHistory();
    ResetPositionalGains();
    for (size_t i = 0; i < HISTORY_BYTES / 2; i++) ASSERT_EQ(history_table[i], HISTORY_START);
    for (size_t i = 0; i < GAINS_BYTES / 2; i++) ASSERT_EQ(positional_gains[i], 0);
}

TEST(History, CheckmateScore) {
    struct Case {
        const char* fen;
        int height;
        int expected;
    };
    const Case cases[] = {
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 0, -30000},  // back rank, only king moves, all attacked
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 5, 64 * 5 - 30000},
        {"R5k1/5ppp/8/8/8/8/2r5/6K1 b - - 0 1", 3, 0},              // one interposition
        {"R5k1/6pp/3Nb3/8/2B5/8/8/6K1 b - - 0 1", 2, 128 - 30000},  // the interposer is pinned
        {"R5k1/6pp/4b3/8/2B5/8/8/6K1 b - - 0 1", 2, 0},             // the king escapes to f7
        {"6k1/8/8/8/8/8/5PPP/r5K1 w - - 0 1", 1, 64 - 30000},
        {"6k1/8/8/8/8/8/R4PPP/r5K1 w - - 0 1", 1, 0},  // the rook takes the checker
    };
    for (const Case& c : cases) {
        Position* pos = Place(c.fen);
        ASSERT_TRUE(pos) << c.fen;
        ASSERT_TRUE(InCheck(pos)) << c.fen;
        pos->height = u8(c.height);
        const PlyState* before = pos->ply;
        // A mate scores 64 * height - 30000, so height 5 gives -29680 and a mate nearer the root
        // is worse for the mated side. One legal reply is enough for 0.
        EXPECT_EQ(CheckmateScore(pos), c.expected) << c.fen;
        // Any replies tried on the board must be taken back, leaving the state stack where it was.
        EXPECT_EQ(pos->ply, before);
        pos->height = 0;
    }
}

TEST(History, KillerUpdateAndQuietTest) {
    PlyState ps{};
    UpdateKillers(&ps, Mv("g1f3"));
    EXPECT_EQ(ps.killer1, Mv("g1f3"));
    EXPECT_EQ(ps.killer2, 0);
    // The newer move takes killer1 and pushes the older one down to killer2. If a repeat shifted
    // too, both slots would hold b1c3 and g1f3 would be lost.
    UpdateKillers(&ps, Mv("b1c3"));
    EXPECT_EQ(ps.killer1, Mv("b1c3"));
    EXPECT_EQ(ps.killer2, Mv("g1f3"));
    UpdateKillers(&ps, Mv("b1c3"));  // a repeat of killer1 changes nothing
    EXPECT_EQ(ps.killer1, Mv("b1c3"));
    EXPECT_EQ(ps.killer2, Mv("g1f3"));

    Position* pos = Place("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQK2R w KQkq f6 0 3");
    EXPECT_TRUE(IsQuietMove(pos, Mv("g1f3")));
    EXPECT_TRUE(IsQuietMove(pos, 0x1106));
    // The target f6 is empty, so only the move kind shows that this is a capture.
    EXPECT_FALSE(IsQuietMove(pos, Mv("e5f6", KIND_EP)));
    pos = Place("3rk3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    // Nothing is taken on b8; the promotion alone makes the move not quiet.
    EXPECT_FALSE(IsQuietMove(pos, Mv("b7b8", KIND_PROMO_N)));
    EXPECT_FALSE(IsQuietMove(pos, Mv("b7c8", KIND_PROMO_Q)));
    pos = Place("4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1");
    EXPECT_FALSE(IsQuietMove(pos, Mv("d1d5")));
}
