// The probe's small search: castling rights, a mated side, a winning capture, and the triple hash.
#include "triple_helpers.h"

namespace {

using namespace triple_test;

class TripleSearch : public TripleTest {
  protected:
    void WriteKqk(int evasion) {
        TripleWriteOptions o;
        o.format = TripleFormat::DynamicLoad;
        o.evasion = evasion;
        std::string error;
        ASSERT_TRUE(tbfixture::WriteSolvedTripleBases(dir, "KQK", o, &error)) << error;
    }
    // Value of a probe, or -100 when it fails.
    static int Probe(const std::string& fen, int weak = 0, int wait = 1) {
        TestPosition t;
        if (!t.Set(fen)) return -200;
        int v;
        return TripleProbeSearch(&t.pos, &v, weak, wait) ? v : -100;
    }
};

TEST_F(TripleSearch, CastlingRightsForbidTheProbe) {
    WriteKqk(-1);
    std::filesystem::rename(dir + "/TRIPLE0.Q", dir + "/TRIPLE0.R");  // any values for KRK
    std::filesystem::rename(dir + "/TRIPLE0.q", dir + "/TRIPLE0.r");
    LoadDirectory(dir);
    EXPECT_NE(Probe("4k3/8/8/8/8/8/8/4K2R w - - 0 1"), -100);
    EXPECT_EQ(Probe("4k3/8/8/8/8/8/8/4K2R w K - 0 1"), -100);
}

TEST_F(TripleSearch, MatedSideWithEvasionSearchReadsNoBlock) {
    WriteKqk(1);
    LoadDirectory(dir);
    Captured([] { TripleSetCacheSize(1); });  // empty cache
    // A weak probe reads no block: it succeeds only when the evasion search decides alone.
    EXPECT_EQ(Probe("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", 1, 0), -1);
    EXPECT_EQ(TripleFindByName("q")->probes, 0u);
    // Not mated: the evasions lead to positions of the base, which a weak probe cannot read.
    EXPECT_EQ(Probe("k7/8/1K6/8/8/8/8/7Q b - - 0 1", 1, 0), -100);
    EXPECT_EQ(Probe("k7/8/1K6/8/8/8/8/7Q b - - 0 1"), -1);
    // Without the flag a mated position is read from the base.
    UnloadAll();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    WriteKqk(0);
    LoadDirectory(dir);
    EXPECT_EQ(Probe("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1"), -1);
    EXPECT_EQ(TripleFindByName("q")->probes, 1u);
}

TEST_F(TripleSearch, AWinningCaptureDecidesOverTheBase) {
    WriteKqk(-1);
    // KQKR claimed lost for White to move whatever the position.
    TripleWriteOptions o;
    ASSERT_TRUE(WriteTripleConstant(dir, "Qr", TRIPLE_LOSS, o));
    ASSERT_TRUE(WriteTripleConstant(dir, "Rq", TRIPLE_DRAW, o));
    ASSERT_TRUE(WriteTripleConstant(dir, "r", TRIPLE_LOSS, o));  // the rook's side is never to move with it
    LoadDirectory(dir);
    EXPECT_EQ(Probe("k7/8/8/8/8/8/1r6/KQ6 w - - 0 1"), 1);  // Qxb2 wins
    EXPECT_EQ(Probe("k7/8/8/8/8/8/7r/KQ6 w - - 0 1"), -1);  // nothing to take
    EXPECT_EQ(Probe("k7/8/8/8/8/8/7r/KQ6 b - - 0 1"), 0);   // Black: the base's draw
    // Rxb1 Kxb1 draws: bare kings need no base; the position after Rxb1 is still probed itself.
    EXPECT_EQ(Probe("k7/8/8/8/8/8/8/KQr5 b - - 0 1"), 0);
}

TEST_F(TripleSearch, HashForgetsBasesThatAreGone) {
    TripleWriteOptions o;
    ASSERT_TRUE(WriteTripleConstant(dir, "R", TRIPLE_WIN, o));
    ASSERT_TRUE(WriteTripleConstant(dir, "r", TRIPLE_LOSS, o));
    LoadDirectory(dir);
    const char* fen = "k7/8/8/8/8/8/8/K6R w - - 0 1";
    EXPECT_EQ(Probe(fen), 1);
    EXPECT_EQ(Probe(fen), 1);  // from the hash
    UnloadAll();
    EXPECT_EQ(Probe(fen), -100);
    const std::string other = MakeTempDir();
    ASSERT_TRUE(WriteTripleConstant(other, "R", TRIPLE_DRAW, o));
    ASSERT_TRUE(WriteTripleConstant(other, "r", TRIPLE_DRAW, o));
    LoadDirectory(other);
    EXPECT_EQ(Probe(fen), 0);
    std::filesystem::remove_all(other);
}

}  // namespace
