// Total-base probes against the solver's truth over whole small endings, en passant, the best move, the
// root decision and the mainline.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "board/make.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "control/go.h"
#include "search/driver.h"
#include "tests/fixtures/total_fixture.h"
#include "tests/unit/total_test_helpers.h"

using namespace total_test;

namespace {

namespace fs = std::filesystem;

class TotalProbeTest : public ::testing::Test {
  protected:
    std::string dir = MakeTempDir();
    TestPosition t;
    void TearDown() override {
        Unload();
        fs::remove_all(dir);
    }
    void Write(const std::vector<std::string>& materials, uint32_t block_size = tbmaker::TOTAL_BLOCK_64K) {
        tbmaker::TotalWriteOptions options;
        options.block_size = block_size;
        for (const std::string& m : materials) {
            std::string why;
            testing::internal::CaptureStdout();
            const bool ok = total_fixture::WriteSolved(dir, m, options, &why);
            testing::internal::GetCapturedStdout();
            ASSERT_TRUE(ok) << m << ": " << why;
        }
        Load(dir);
    }
    int Probe(const std::string& fen) {
        EXPECT_TRUE(t.Set(fen)) << fen;
        int v;
        return TotalProbeEp(&t.pos, &v) ? v : -100;
    }
    // Every placement of the material (every step-th) probes to the solver's value.
    void ExpectTruth(const std::string& material, int step = 1) {
        const auto truth = tbmaker::Solve(material);
        int i = 0, checked = 0;
        tbmaker::ForEachPlacement(material, [&](const tbmaker::Placement& p) {
            if (i++ % step) return;
            const std::string fen = tbmaker::PlacementFen(p);
            ASSERT_EQ(Probe(fen), total_fixture::ValueByte(truth->Probe(p))) << fen;
            checked++;
        });
        EXPECT_GT(checked, 1000) << material;
    }
};

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

}  // namespace

TEST_F(TotalProbeTest, WholeEndingsInBothBlockSizes) {
    Write({"KRK", "KPK"});
    ExpectTruth("KRK");
    ExpectTruth("KPK");
    Unload();
    fs::remove_all(dir);
    fs::create_directories(dir);
    // KQKR has 29 pieces: two 1 MB blocks, the second one short.
    Write({"KRK", "KQKR"}, tbmaker::TOTAL_BLOCK_1M);
    ExpectTruth("KRK");
    ExpectTruth("KQKR", 41);
}

TEST_F(TotalProbeTest, EnPassantCaptures) {
    Write({"KPK", "KPKP"});
    const auto truth = tbmaker::Solve("KPKP");
    int changed = 0, checked = 0;
    std::string unknown_without_kpk;  // a legal capture in a position the base does not call won
    tbmaker::ForEachPlacement("KPKP", [&](const tbmaker::Placement& p) {
        // The side to move's pawn on its fifth rank, the other pawn beside it as if it had just stepped twice.
        const int own = p.side == 0 ? 2 : 3, other = 5 - own;
        const int from = p.men[own].square, to = p.men[other].square;
        const int fifth = p.side == 0 ? 4 : 3, dir = p.side == 0 ? 8 : -8;
        if (Rank(from) != fifth || Rank(to) != fifth || std::abs(File(from) - File(to)) != 1) return;
        const int ep = to + dir, start = to + 2 * dir;
        for (int i = 0; i < p.count; i++)
            if (p.men[i].square == ep || p.men[i].square == start) return;
        std::string fen = tbmaker::PlacementFen(p);
        const std::string square = std::string(1, char('a' + File(ep))) + char('1' + Rank(ep));
        fen.replace(fen.find(" - 0 1"), 6, " " + square + " 0 1");
        const int with_ep = total_fixture::ValueByte(truth->ProbeEp(p, ep));
        const int without = total_fixture::ValueByte(truth->Probe(p));
        ASSERT_EQ(Probe(fen), with_ep) << fen;
        changed += with_ep != without;
        if (without != TOTAL_WIN && unknown_without_kpk.empty()) unknown_without_kpk = fen;
        checked++;
    });
    EXPECT_GT(changed, 0);
    EXPECT_GT(checked, 100);

    // The best move tries e2e4, after which d4xe3 is probed: the game's repetition keys survive both makes.
    ASSERT_TRUE(t.Set("8/8/8/8/3p4/8/4P3/K6k w - - 0 1"));
    for (int i = 0; i < 6; i++) t.pos.key_stack[i] = 1000 + i;
    t.pos.key_count = 5;
    u32 move;
    int value, conversion;
    TotalBestMove(&t.pos, &move, &value, &conversion);
    EXPECT_EQ(t.pos.key_count, 5);
    for (int i = 0; i < 6; i++) EXPECT_EQ(t.pos.key_stack[i], u64(1000 + i)) << i;

    // Without the base of the capture's ending the capture is unknown, and so is the position.
    ASSERT_FALSE(unknown_without_kpk.empty());
    Unload();
    fs::remove(dir + "/iCOMP.KPK");
    fs::remove(dir + "/iCOMP.KKP");
    Load(dir);
    EXPECT_EQ(Probe(unknown_without_kpk), -100) << unknown_without_kpk;
    std::string no_ep = unknown_without_kpk;
    no_ep.replace(no_ep.rfind(" 0 1") - 2, 2, "-");
    EXPECT_NE(Probe(no_ep), -100) << no_ep;
}

// Only KPKP is registered: after e2e4 Black's d4xe3 reaches a material without a base, so that double
// step cannot be valued. A won or drawn root passes over it and the other moves decide; the position
// after it gives no value of its own.
TEST_F(TotalProbeTest, AnUnvaluedEnPassantCaptureIsPassedOver) {
    Write({"KPKP"});
    const auto truth = tbmaker::Solve("KPKP");
    const std::string unvalued = "k7/8/8/8/3pP3/8/8/1K6 b - e3 0 1";
    EXPECT_EQ(Probe(unvalued), -100);
    u32 move;
    int score;
    ASSERT_TRUE(t.Set(unvalued));
    EXPECT_FALSE(TotalRootDecision(&t.pos, &move, &score));
    EXPECT_NE(Probe("k7/8/8/8/3pP3/8/8/1K6 b - - 0 1"), -100);  // without the en passant square

    for (const char* fen : {"k7/8/8/8/3p4/8/4P3/1K6 w - - 0 1", "8/8/8/8/3p4/8/4P3/K6k w - - 0 1"}) {
        ASSERT_TRUE(t.Set(fen));
        int v;
        ASSERT_TRUE(TotalProbeEp(&t.pos, &v)) << fen;
        // The solver's value of every legal move but the double step, and where the double step stands.
        AttackInfo(&t.pos);
        MoveList list;
        GenQuiet(&t.pos, GenCaptures(&t.pos, list, ~0ULL));
        const u32 double_step = MakeMoveWord(12, 28);  // e2e4
        bool double_step_first = false;
        int fastest = 255, any_draw = 0;
        std::vector<std::pair<u32, int>> values;
        for (u32* entry = list; *entry; entry++) {
            const u32 m = *entry & ENTRY_MOVE_BITS;
            if (m == double_step) {
                double_step_first = values.empty();
                continue;
            }
            Make(&t.pos, m);
            AttackInfo(&t.pos);
            if (!MoverKingAttacked(&t.pos)) {
                const int e = total_fixture::ValueByte(truth->ProbeFen(FenOf(t.pos) + " 1"));
                values.push_back({m, e});
                if (e >= TOTAL_LOSS) fastest = std::min(fastest, e);
                any_draw |= e == TOTAL_DRAW;
            }
            Undo(&t.pos, m);
            AttackInfo(&t.pos);
        }
        int value, conversion;
        ASSERT_TRUE(TotalBestMove(&t.pos, &move, &value, &conversion)) << fen;
        EXPECT_NE(move, double_step) << fen;
        int chosen = -1;
        for (const auto& [m, e] : values)
            if (m == move) chosen = e;
        if (v == TOTAL_WIN) {
            EXPECT_EQ(value, fastest) << fen;
            EXPECT_EQ(chosen, fastest) << fen;
        } else {
            ASSERT_EQ(v, TOTAL_DRAW) << fen;
            ASSERT_TRUE(any_draw);
            EXPECT_TRUE(double_step_first) << fen;  // a draw takes the first drawing move: it comes later
            EXPECT_EQ(value, TOTAL_DRAW);
            EXPECT_EQ(chosen, TOTAL_DRAW) << fen;
        }
        EXPECT_TRUE(TotalRootDecision(&t.pos, &move, &score)) << fen;
    }
}

// A capture that would leave the mover's king attacked is not a capture: with constant bases, White's
// b5xc6 would reach a lost position for Black (value 5), but only where the rook on the fifth rank
// does not then attack the king on a5.
TEST_F(TotalProbeTest, EnPassantIntoCheckIsNotConsidered) {
    tbmaker::TotalWriteOptions options;
    options.block_size = tbmaker::TOTAL_BLOCK_1M;
    for (auto [name, positions, value] :
         {std::tuple{"Prp", u64(1806) * 48 * 64 * 48, 2}, {"Rp", u64(1806) * 64 * 48, 5}}) {
        std::string why;
        const uint8_t v = uint8_t(value);
        ASSERT_TRUE(tbmaker::WriteTotalBase(
            dir, name, positions, nullptr, [v](uint64_t, uint8_t* out, uint32_t count) { std::memset(out, v, count); },
            options, nullptr, &why))
            << why;
    }
    Load(dir);
    EXPECT_EQ(Probe("7k/8/8/KPp4r/8/8/8/8 w - c6 0 1"), 2);  // the capture exposes the king
    EXPECT_EQ(Probe("7k/8/8/KPp5/7r/8/8/8 w - c6 0 1"), 1);  // the capture wins
    EXPECT_EQ(Probe("7k/8/8/KPp5/7r/8/8/8 w - - 0 1"), 2);
}

TEST_F(TotalProbeTest, CastlingRightsAndBareKings) {
    Write({"KRK"});
    EXPECT_EQ(Probe("8/8/8/8/8/2k5/8/4K2R w K - 0 1"), -100);
    EXPECT_EQ(Probe("8/8/8/8/8/2k5/8/4K2R w - - 0 1"), 1);
    Unload();
    EXPECT_EQ(Probe("8/8/8/8/8/2k5/8/4K3 b - - 0 1"), TOTAL_DRAW);  // no base needed
}

TEST_F(TotalProbeTest, RootDecision) {
    Write({"KRK", "KQK"});
    const auto krk = tbmaker::Solve("KRK");
    struct Case {
        const char* fen;
        int value;  // of the root
    } cases[] = {
        {"7K/8/8/8/8/8/1k6/2R5 b - - 0 1", 2},  // the rook falls
        {"8/8/8/8/8/2k5/8/K6R w - - 0 1", 1},
        {"8/8/8/8/8/2k5/8/K6R b - - 0 1", 18},
        {"k7/8/1K6/8/8/8/8/6Q1 w - - 0 1", 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(t.Set(c.fen));
        int v;
        ASSERT_TRUE(TotalProbeEp(&t.pos, &v));
        ASSERT_EQ(v, c.value) << c.fen;
        testing::internal::CaptureStdout();
        root_best_move = 0;
        ASSERT_EQ(TotalRootInfo(&t.pos), 1) << c.fen;
        const std::vector<std::string> w = Words(testing::internal::GetCapturedStdout());
        ASSERT_EQ(w.size(), 10u) << testing::PrintToString(w);
        EXPECT_EQ(w[0] + " " + w[1] + " " + w[2] + " " + w[3] + " " + w[4] + " " + w[5] + " " + w[6] + " " + w[8],
                  "info multipv 1 depth 0 score cp pv");
        const int score = std::stoi(w[7]);
        char text[8];
        EXPECT_EQ(w[9], MoveNotation(root_best_move, text));
        // The chosen move keeps the value: the opponent's value byte afterwards says how.
        Make(&t.pos, root_best_move);
        AttackInfo(&t.pos);
        int after;
        ASSERT_TRUE(TotalProbeEp(&t.pos, &after));
        Undo(&t.pos, root_best_move);
        if (v == TOTAL_DRAW) {
            EXPECT_EQ(score, 0);
            EXPECT_EQ(after, TOTAL_DRAW);
        } else if (v == TOTAL_WIN) {
            EXPECT_EQ(score, 28000 - 1000 * 3 - after) << c.fen;
            EXPECT_GE(after, TOTAL_LOSS);
        } else {
            EXPECT_EQ(after, TOTAL_WIN);
            EXPECT_EQ(score, (v - 1) + 1000 * 3 - 28000) << c.fen;  // loss in n: n - 1 after the reply
        }
        if (std::string(c.fen) == "8/8/8/8/8/2k5/8/K6R w - - 0 1") {
            const tbmaker::Result r = krk->ProbeFen(c.fen);
            EXPECT_EQ(after, 3 + r.conversion - 1);  // the fastest win
        }
    }
    // Mated: no decision, the search finds it.
    ASSERT_TRUE(t.Set("R6k/8/6K1/8/8/8/8/8 b - - 0 1"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(TotalRootInfo(&t.pos), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(TotalProbeTest, RootDecisionRespectsTheSearchMoves) {
    Write({"KRK"});
    ASSERT_TRUE(t.Set("8/8/8/8/8/2k5/8/K6R w - - 0 1"));
    untimed = 1;
    searchmoves_given = 1;
    searchmoves_list[0] = Move(MakeMoveWord(0, 1));  // a1b1 only, not the bases' move
    searchmoves_list[1] = 0;
    testing::internal::CaptureStdout();
    const int decided = TotalRootInfo(&t.pos);
    const std::string out = testing::internal::GetCapturedStdout();
    searchmoves_list[0] = Move(MakeMoveWord(7, 3));  // h1d1, the bases' move
    testing::internal::CaptureStdout();
    const int decided_listed = TotalRootInfo(&t.pos);
    testing::internal::GetCapturedStdout();
    untimed = 0;
    searchmoves_given = 0;
    searchmoves_list[0] = 0;
    EXPECT_EQ(decided, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(decided_listed, 1);
}

TEST_F(TotalProbeTest, MainLineEndsInMateInTheStatedMoves) {
    Write({"KRK", "KQK"});
    const auto krk = tbmaker::Solve("KRK");
    for (const char* fen : {"8/8/8/8/8/2k5/8/K6R w - - 0 1", "8/8/8/8/8/2k5/8/K6R b - - 0 1",
                            "8/8/8/3k4/8/8/8/R3K3 w - - 0 1", "R6k/8/6K1/8/8/8/8/8 b - - 0 1"}) {
        ASSERT_TRUE(t.Set(fen));
        PlyState* const root = t.pos.ply;
        testing::internal::CaptureStdout();
        TotalMainLine(&t.pos);
        const std::vector<std::string> w = Words(testing::internal::GetCapturedStdout());
        ASSERT_EQ(t.pos.ply, root);
        ASSERT_GE(w.size(), 2u);
        ASSERT_EQ(w[0], "mainline");
        const tbmaker::Result r = krk->ProbeFen(fen);
        const size_t plies = w.size() - 2;
        if (r.outcome > 0) {
            EXPECT_EQ(w[1], "(W):");
            EXPECT_EQ(plies, size_t(2 * r.conversion - 1)) << fen;
        } else {
            EXPECT_EQ(w[1], "(L" + std::to_string(r.conversion) + "):");
            EXPECT_EQ(plies, size_t(2 * r.conversion)) << fen;
        }
        // Played out, the line ends with the side to move mated.
        for (size_t i = 2; i < w.size(); i++) {
            const u32 m = TextToMove(&t.pos, w[i].c_str());
            ASSERT_NE(m, 0u) << w[i];
            Make(&t.pos, m);
        }
        AttackInfo(&t.pos);
        MoveList list;
        int legal = 0;
        u32* end =
            InCheck(&t.pos) ? GenEvasions(&t.pos, list, ~0ULL) : GenQuiet(&t.pos, GenCaptures(&t.pos, list, ~0ULL));
        for (u32* m = list; m < end; m++) {
            Make(&t.pos, *m & ENTRY_MOVE_BITS);
            AttackInfo(&t.pos);
            legal += !(t.pos.white_to_move ? t.pos.ply->attacks_white >> t.pos.black_king & 1
                                           : t.pos.ply->attacks_black >> t.pos.white_king & 1);
            Undo(&t.pos, *m & ENTRY_MOVE_BITS);
        }
        AttackInfo(&t.pos);
        EXPECT_EQ(legal, 0) << fen;
        EXPECT_TRUE(InCheck(&t.pos)) << fen;
    }
}

TEST_F(TotalProbeTest, MainLineOfADrawAndOfAnUnknownPosition) {
    Write({"KRK"});
    ASSERT_TRUE(t.Set("7K/8/8/8/8/8/1k6/2R5 b - - 0 1"));
    testing::internal::CaptureStdout();
    TotalMainLine(&t.pos);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "mainline (D): b2c1 \n");
    ASSERT_TRUE(t.Set("8/8/8/8/8/2k5/8/K5QR w - - 0 1"));
    testing::internal::CaptureStdout();
    TotalMainLine(&t.pos);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "info string Failure in main_line\ninfo string Failure in main_line\n");
}
