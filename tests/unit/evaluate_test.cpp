// The evaluation driver: colour symmetry over playouts, warm and cold eval hash, the lazy exit, the
// final scalings, the material fallback, noise and the positional-gain update.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../support/support.h"
#include "board/bitboards.h"
#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "control/options.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pst.h"
#include "search/hash.h"
#include "search/history.h"

namespace {

constexpr int FULL_LO = EVAL_FULL_LOWER, FULL_HI = EVAL_FULL_UPPER;

void Eval(Position* pos) { Evaluate(pos, FULL_LO, FULL_HI, 0, 0); }

// Calls visit(pos) at every position of some random games from a few openings.
template <class Visit> void Playouts(int games, Visit visit) {
    static const char* const STARTS[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "4k3/8/8/8/8/8/8/RN2K1BR b - - 0 1",
    };
    std::mt19937 rng(12345);
    TestPosition t;
    for (int g = 0; g < games; g++) {
        t.Fen(STARTS[g % 4]);
        for (int ply = 0; ply < 160; ply++) {
            AttackInfo(&t.pos);
            visit(&t.pos);
            std::vector<u32> moves = LegalMoves(&t.pos);
            if (moves.empty() || t.pos.ply->rule50 >= 100) break;
            Make(&t.pos, moves[rng() % moves.size()]);
        }
    }
}

// Two knights and nothing else against pawns: the one colour-dependent draw scale of the table.
bool TwoKnightsAgainstPawns(const Position* pos) {
    const u64* bb = pos->bitboards;
    auto only_knights = [&](int us) {
        return Popcount(bb[us + W_KNIGHT]) == 2 &&
               (bb[us + W_PAWN] | bb[us + W_LIGHT] | bb[us + W_DARK] | bb[us + W_ROOK] | bb[us + W_QUEEN]) == 0;
    };
    auto only_pawns = [&](int us) {
        return bb[us + W_PAWN] &&
               (bb[us + W_KNIGHT] | bb[us + W_LIGHT] | bb[us + W_DARK] | bb[us + W_ROOK] | bb[us + W_QUEEN]) == 0;
    };
    return (only_knights(WHITE_MEN) && only_pawns(BLACK_MEN)) || (only_knights(BLACK_MEN) && only_pawns(WHITE_MEN));
}

}  // namespace

// Flip the board, the colours and the side to move: the same score from the side to move's view.
// Listed exceptions of the evaluation itself: a full evaluation of exactly 0 is reported as +1 for White,
// so the pair reads 1 / -1; the bishop-and-knight corner drive and the two-knights draw scale choose
// their side by the sign of the value, which breaks the tie at 0 toward Black.
TEST(Evaluation, ColourSymmetryOverPlayouts) {
    TestPosition mirror;
    int positions = 0, zero_pairs = 0;
    Playouts(24, [&](Position* pos) {
        ClearEvalHash();
        Eval(pos);
        Mirror(*pos, &mirror);
        ASSERT_EQ(position_valid, 1);
        Eval(&mirror.pos);
        positions++;
        const int a = pos->ply->eval, b = mirror.pos.ply->eval;
        if (a != b && a == -b && (a == 1 || a == -1)) {
            zero_pairs++;
            return;
        }
        if (TwoKnightsAgainstPawns(pos) || (pos->ply->material_flags & MATERIAL_BISHOP_KNIGHT)) return;
        ASSERT_EQ(a, b) << "positions " << positions;
        EXPECT_EQ(pos->ply->lazy_count, mirror.pos.ply->lazy_count);
        // The positional parts are White-view: they negate.
        EXPECT_EQ(pos->ply->positional, -mirror.pos.ply->positional);
        // The material word from make equals the index of the counts.
        if (!(pos->ply->material & MATERIAL_UNUSABLE)) {
            const u64* bb = pos->bitboards;
            SideMaterial w{Popcount(bb[W_PAWN]),  Popcount(bb[W_KNIGHT]), Popcount(bb[W_LIGHT] | bb[W_DARK]),
                           Popcount(bb[W_LIGHT]), Popcount(bb[W_DARK]),   Popcount(bb[W_ROOK]),
                           Popcount(bb[W_QUEEN])};
            SideMaterial k{Popcount(bb[B_PAWN]),  Popcount(bb[B_KNIGHT]), Popcount(bb[B_LIGHT] | bb[B_DARK]),
                           Popcount(bb[B_LIGHT]), Popcount(bb[B_DARK]),   Popcount(bb[B_ROOK]),
                           Popcount(bb[B_QUEEN])};
            ASSERT_EQ(static_cast<int>((pos->ply->material >> 8) & 0x7FFFF), MaterialIndex(w, k));
        }
    });
    EXPECT_GT(positions, 2000);
    EXPECT_LT(zero_pairs, positions / 4);
}

// A second evaluation served by the eval hash reports what the first computed.
TEST(Evaluation, WarmAndColdEvalHashAgree) {
    int hits = 0;
    Playouts(8, [&](Position* pos) {
        ClearEvalHash();
        Eval(pos);
        const PlyState cold = *pos->ply;
        memset(&pos->ply->attacks_white, 0xEE, 4 * sizeof(u64));
        Eval(pos);
        const PlyState& warm = *pos->ply;
        hits++;
        ASSERT_EQ(warm.eval, cold.eval);
        EXPECT_EQ(warm.eval_exact, cold.eval_exact);
        EXPECT_EQ(warm.material_flags, cold.material_flags);
        EXPECT_EQ(warm.attacks_white, cold.attacks_white);
        EXPECT_EQ(warm.attacks_black, cold.attacks_black);
        EXPECT_EQ(warm.checkers_white, cold.checkers_white);
        EXPECT_EQ(warm.checkers_black, cold.checkers_black);
        EXPECT_EQ(warm.blockers_white, cold.blockers_white);
        EXPECT_EQ(warm.blockers_black, cold.blockers_black);
        // A king-and-pawn result is marked with lazy count 1 and no positional part when computed; the
        // hit reports it like any stored value.
        if (cold.lazy_count == 0) {
            EXPECT_EQ(warm.positional, cold.positional);
            EXPECT_EQ(warm.lazy_count, 0);
        }
    });
    EXPECT_GT(hits, 500);
}

// Only a value stored with the tablebase flag is exact: served like a fresh probe, whatever its size.
TEST(Evaluation, ExactValuesFromTheEvalHash) {
    TestPosition t;
    t.Fen("4k3/8/8/8/8/8/4P3/R3K3 b - - 0 1");
    const u64 key = t.pos.ply->key;
    std::atomic<u64>& slot = eval_hash[(key ^ EVAL_HASH_SALT) & eval_hash_mask].word;
    const int material = material_table[(t.pos.ply->material >> 8) & 0x7FFFF].value;
    struct Case {
        int value;
        bool exact;
    };
    const Case cases[] = {{0, true},   {15001, true}, {-15001, true}, {20000, true},
                          {700, true}, {-700, false}, {17750, false}, {-17750, false}};
    for (const Case& c : cases) {
        ClearEvalHash();
        slot = (key & EVAL_HASH_KEY_BITS) | (c.exact ? EVAL_HASH_EXACT : 0) | static_cast<u16>(c.value);
        Evaluate(&t.pos, FULL_LO, FULL_HI, 0, 0);
        EXPECT_EQ(t.pos.ply->eval, c.value) << c.value;
        EXPECT_EQ(t.pos.ply->eval_exact, c.exact ? 1 : 0) << c.value;
        // A tablebase value has lazy count 1 and no positional part; an ordinary one its positional part.
        EXPECT_EQ(t.pos.ply->lazy_count, c.exact ? 1 : 0) << c.value;
        EXPECT_EQ(t.pos.ply->positional, c.exact ? 0 : -c.value - material) << c.value;
    }
    // A word that differs in the key bits misses; the fresh evaluation is not exact.
    ClearEvalHash();
    slot = ((key ^ (1ull << 40)) & EVAL_HASH_KEY_BITS) | EVAL_HASH_EXACT | static_cast<u16>(20000);
    Evaluate(&t.pos, FULL_LO, FULL_HI, 0, 0);
    EXPECT_NE(t.pos.ply->eval, 20000);
    EXPECT_EQ(t.pos.ply->eval_exact, 0);
}

// A static evaluation beyond 15000 comes back from the eval hash as it was computed.
TEST(Evaluation, LargeStaticEvaluationHashedAsComputed) {
    material_weighting = 2048;
    InitMaterial();
    TestPosition t;
    t.Fen("QQQQQQQQ/Q7/8/8/8/8/8/k1K5 b - - 0 1");
    ClearEvalHash();
    Eval(&t.pos);
    const PlyState fresh = *t.pos.ply;
    Eval(&t.pos);
    const PlyState& hashed = *t.pos.ply;
    EXPECT_LT(fresh.eval, -15000);
    EXPECT_NE(fresh.positional, 0);
    EXPECT_EQ(hashed.eval, fresh.eval);
    EXPECT_EQ(hashed.positional, fresh.positional);
    EXPECT_EQ(hashed.eval_exact, 0);
    EXPECT_EQ(hashed.lazy_count, 0);
    material_weighting = OptionDefault("MaterialWeighting");
    InitMaterial();
}

// The lazy estimate against the window edges, for both sides to move and a chain of lazy parents.
TEST(Evaluation, LazyExitBoundary) {
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        int parent_positional, parent_lazy;
    };
    const Case cases[] = {
        {"r3k3/pppq4/8/8/8/8/PPP5/R2QK1N1 w - - 0 1", "g1", "f3", 37, 0},  // White moves, Black to move
        {"r3k1n1/ppp5/8/8/8/8/PPPQ4/R3K3 b - - 0 1", "g8", "f6", -37, 3},  // Black moves, margin 48
        {"r3k3/pppq4/8/8/8/8/PPP5/R2QK1N1 w - - 0 1", "a1", "b1", 5, 1},   // rook move
    };
    for (const Case& c : cases) {
        for (int edge = 0; edge < 4; edge++) {
            for (int beyond = 0; beyond < 2; beyond++) {
                TestPosition t;
                t.Fen(c.fen);
                const u32 move = MakeMoveWord(Sq(c.from), Sq(c.to));
                Make(&t.pos, move);
                PlyState* parent = t.pos.ply - 1;
                parent->positional = c.parent_positional;
                parent->lazy_count = static_cast<u8>(c.parent_lazy);
                const int p = t.pos.board[Sq(c.to)];
                const int phase = std::min<int>(t.pos.ply->material & 0xff, 32);
                const int step = Interpolate(PstValue(p, Sq(c.to)) - PstValue(p, Sq(c.from)), phase);
                const int material = material_table[(t.pos.ply->material >> 8) & 0x7FFFF].value;
                const int est = material + c.parent_positional + step;
                const int margin = 16 * c.parent_lazy;
                const bool wtm = t.pos.white_to_move;
                // The window of the side that moved; est is White's view.
                const int mover_est = wtm ? -est : est;
                int lower = -30000, upper = 30000;
                switch (edge) {
                case 0: upper = mover_est - margin - beyond; break;  // fails high by the margin (+1)
                case 1: lower = mover_est + margin + beyond; break;  // fails low by the margin (+1)
                case 2:
                    upper = mover_est + 100;
                    lower = mover_est - 100;
                    break;
                case 3:
                    lower = FULL_LO;
                    upper = FULL_HI;
                    break;
                }
                ClearEvalHash();
                Evaluate(&t.pos, lower, upper, move, 0);
                const bool exits = (edge == 0 || edge == 1) && beyond;
                SCOPED_TRACE(std::string(c.fen) + " edge " + std::to_string(edge) + " beyond " +
                             std::to_string(beyond));
                if (exits) {
                    EXPECT_EQ(t.pos.ply->lazy_count, c.parent_lazy + 1);
                    EXPECT_EQ(t.pos.ply->eval, wtm ? est : -est);
                    EXPECT_EQ(t.pos.ply->positional, c.parent_positional + step);
                    // Nothing stored: a second full-window call evaluates afresh.
                    Evaluate(&t.pos, FULL_LO, FULL_HI, move, 0);
                    EXPECT_EQ(t.pos.ply->lazy_count, 0);
                } else {
                    EXPECT_EQ(t.pos.ply->lazy_count, 0);
                }
            }
        }
    }
}

// A bishop and knight against a bare king never exits lazily (the corner drive needs the full value).
TEST(Evaluation, NoLazyExitForBishopAndKnight) {
    TestPosition t;
    t.Fen("7k/8/8/8/8/8/8/KBN5 w - - 0 1");
    const u32 move = MakeMoveWord(Sq("a1"), Sq("a2"));
    Make(&t.pos, move);
    (t.pos.ply - 1)->positional = 5000;
    ClearEvalHash();
    Evaluate(&t.pos, -10, 10, move, 0);
    EXPECT_EQ(t.pos.ply->lazy_count, 0);
}

// The 50-move factor (114 - count) / 64 above 50 reversible plies, the count clamped at 114 so the sign
// never turns; a factor of 0 is reported as 1.
TEST(Evaluation, FiftyMoveScaling) {
    for (const char* board : {"4k3/8/8/8/8/8/8/R3K3", "r3k3/8/8/8/8/8/8/4K3", "4k3/pp6/8/8/8/8/8/Q3K3"}) {
        for (const char* side : {" w", " b"}) {
            TestPosition t;
            t.Fen(std::string(board) + side + " - - 0 1");
            ClearEvalHash();
            Eval(&t.pos);
            const int sign = t.pos.white_to_move ? 1 : -1;
            const int w0 = sign * t.pos.ply->eval;
            for (int count : {50, 51, 60, 100, 113, 114, 150, 255}) {
                SCOPED_TRACE(std::string(board) + side + " " + std::to_string(count));
                t.Fen(std::string(board) + side + " - - " + std::to_string(count) + " 1");
                ClearEvalHash();
                Eval(&t.pos);
                int w = count > 50 ? (114 - std::min(count, 114)) * w0 / 64 : w0;
                if (w == 0) w = 1;
                EXPECT_EQ(sign * t.pos.ply->eval, w);
            }
        }
    }
}

// The end-of-evaluation scalings: the lone-minor and stalemate draws, and the bishop-and-knight corner drive.
TEST(Evaluation, FinalScalings) {
    struct Case {
        const char* fen;
        int drive;  // corner-drive deduction, or -1: the position is drawn (reported as 1)
    };
    const Case cases[] = {
        // Lone minor draws.
        {"k7/P7/1K6/8/8/8/8/6N1 w - - 0 1", -1},    // knight, pawn a7, king a8
        {"7k/7P/8/8/8/8/8/1N4K1 w - - 0 1", -1},    // knight, pawn h7, king h8
        {"k7/8/8/8/8/8/8/1N4K1 w - - 0 1", -1},     // knight, no pawn
        {"4k3/P7/1K6/8/8/8/8/6N1 w - - 0 1", 0},    // king away: kept
        {"7k/8/7P/8/8/8/8/4KB2 w - - 0 1", -1},     // light bishop, h-pawn, king h8
        {"7k/6p1/7p/7P/8/8/8/4KB2 w - - 0 1", 0},   // h5 against g7, h6: kept
        {"k7/8/P7/8/8/8/8/2B1K3 w - - 0 1", -1},    // dark bishop, a-pawn, king a8
        {"k7/1p6/p7/P7/8/8/8/2B1K3 w - - 0 1", 0},  // a5 against b7, a6: kept
        {"7k/8/7P/8/8/8/8/2B1K3 w - - 0 1", 0},     // the right bishop
        // Stalemate of the side behind.
        {"7k/5Q2/8/8/8/8/8/K7 b - - 0 1", -1},
        {"7k/8/4Q3/8/8/8/8/K7 b - - 0 1", 0},
        {"7k/7p/5Q1P/8/8/8/8/K7 b - - 0 1", 0},  // in check, and g8 free
        // Bishop and knight against a bare king: 20 per step from a right corner, 10 per step from the edge.
        {"7k/8/8/8/8/8/8/KBN5 w - - 0 1", 140},                // light bishop, king on h8
        {"k7/8/8/8/8/8/8/KBN5 w - - 0 1", 0},                  // king on a8
        {"8/8/8/3k4/8/8/8/K1BN4 w - - 0 1", 20 * 4 + 10 * 3},  // dark bishop, king d5
    };
    auto evaluate = [](const std::string& fen, TestPosition* t) {
        t->Fen(fen);
        ClearEvalHash();
        Eval(&t->pos);
    };
    for (const Case& c : cases) {
        for (int mirrored = 0; mirrored < 2; mirrored++) {
            const std::string fen = mirrored ? MirrorFen(c.fen) : std::string(c.fen);
            SCOPED_TRACE(fen);
            TestPosition t;
            evaluate(fen, &t);
            const int sign = t.pos.white_to_move ? 1 : -1;
            if (c.drive < 0) {
                EXPECT_EQ(t.pos.ply->eval, sign);  // drawn: W = 0, reported as 1 for White
                continue;
            }
            // White's view: the listed side ahead is White, in the mirror Black.
            const int stronger = mirrored ? -1 : 1;
            const int with_eval = sign * t.pos.ply->eval, with_positional = t.pos.ply->positional;
            EXPECT_GT(stronger * with_eval, 1);  // kept: the advantage stays
            // The exact drive: evaluated again with the bishop-and-knight flag of its material entry cleared,
            // the position differs by the drive alone, the value before it staying on the stronger side.
            MaterialEntry& e = material_table[(t.pos.ply->material >> 8) & 0x7FFFF];
            const u8 flags = e.flags;
            e.flags = static_cast<u8>(flags & ~MATERIAL_BISHOP_KNIGHT);
            evaluate(fen, &t);
            e.flags = flags;
            ClearEvalHash();
            const int without_eval = sign * t.pos.ply->eval, without_positional = t.pos.ply->positional;
            EXPECT_GT(stronger * without_eval, c.drive);
            EXPECT_EQ(stronger * (without_eval - with_eval), c.drive);
            EXPECT_EQ(stronger * (without_positional - with_positional), c.drive);
        }
    }
}

// Counts beyond the table: the material from the counts, scale 128, only the "has a piece" flags.
TEST(Evaluation, MaterialBeyondTheTable) {
    struct Case {
        const char* fen;
        int material;
        int flags;
    };
    const Case cases[] = {
        {"k7/8/8/8/8/8/8/NNNK4 w - - 0 1", 3 * 345, 2},
        {"k7/8/8/8/8/8/8/NNNNNNNN w - - 0 1", -1, 2},
        {"qqk5/8/8/8/8/8/8/RK6 w - - 0 1", 500 - 1900, 3},
        {"4k3/8/8/8/8/8/8/3QKQ2 b - - 0 1", 1900, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        TestPosition t;
        std::string fen = c.fen;
        if (c.material == -1) {
            // Eight knights and a king do not fit a FEN with the king: use seven and a king.
            fen = "k7/8/8/8/8/8/NNNNNNN1/7K w - - 0 1";
        }
        t.Fen(fen);
        ASSERT_TRUE(t.pos.ply->material & MATERIAL_UNUSABLE);
        ClearEvalHash();
        Eval(&t.pos);
        const int expected = c.material == -1 ? 7 * 345 : c.material;
        EXPECT_EQ(MaterialByCount(&t.pos), expected);
        EXPECT_EQ(t.pos.ply->material_flags, c.flags);
        // The positional part is reported against the counted material.
        const int w = (t.pos.white_to_move ? 1 : -1) * t.pos.ply->eval;
        EXPECT_EQ(w - t.pos.ply->positional, expected);
        // Scale 128: the final value stays within an eighth of the counted material; scale 64 would halve it.
        EXPECT_LE(std::abs(w - expected), std::abs(expected) / 8) << w;
        EXPECT_TRUE(t.pos.ply->material & MATERIAL_UNUSABLE);
    }
    // A set bit 31 with counts inside the table: the entry is used and the bit cleared.
    TestPosition t;
    t.Fen("4k3/8/8/8/8/8/8/RN2K3 w - - 0 1");
    t.pos.ply->material |= MATERIAL_UNUSABLE;
    ClearEvalHash();
    Eval(&t.pos);
    EXPECT_FALSE(t.pos.ply->material & MATERIAL_UNUSABLE);
    EXPECT_EQ(t.pos.ply->material_flags, material_table[(t.pos.ply->material >> 8) & 0x7FFFF].flags);
}

// RandomCount 1 and RandomBits 3 move every full evaluation by at most 7; hashed values keep theirs.
TEST(Evaluation, NoiseIsBounded) {
    int changed = 0, total = 0;
    Playouts(2, [&](Position* pos) {
        ClearEvalHash();
        Eval(pos);
        const int plain = pos->ply->eval;
        const bool full = pos->ply->lazy_count == 0;
        random_count = 1;
        random_bits = 3;
        ClearEvalHash();
        Eval(pos);
        const int noisy = pos->ply->eval;
        Eval(pos);
        const int hashed = pos->ply->eval;
        random_count = OptionDefault("RandomCount");
        random_bits = OptionDefault("RandomBits");
        ASSERT_EQ(hashed, noisy);
        if (!full) {
            EXPECT_EQ(noisy, plain);
            return;
        }
        total++;
        if (noisy != plain) changed++;
        // A plain 0 became 1 and a noisy 0 becomes 1 too: at most one more step apart.
        EXPECT_LE(std::abs(noisy - plain), 8);
    });
    EXPECT_GT(total, 100);
    EXPECT_GT(changed, total / 2);
}

TEST(Evaluation, NoiseGenerator) {
    SeedEvalNoise(1);
    u64 x = 1;
    x = x * 0xB18EC564FF729005ULL + 0x86EE25701B5E244FULL;
    const u64 s0 = x * 0x07913CC52088A6CFULL + 0x99F2E6BB0313CA0DULL;
    EXPECT_EQ(EvalNoiseRandom(0), s0 >> 18);
    x = x * 0xB18EC564FF729005ULL + 0x86EE25701B5E244FULL;
    EXPECT_EQ(EvalNoiseRandom(1), (x * 0x07913CC52088A6CFULL + 0x99F2E6BB0313CA0DULL) >> 18);
}

// A quiet move records the mover's positional change; a smaller one decays the entry by one.
TEST(Evaluation, PositionalGainUpdate) {
    ResetPositionalGains();
    TestPosition t;
    t.Fen("4k3/pppp4/8/8/8/8/PPPP4/R3K1N1 w - - 0 1");
    ClearEvalHash();
    Eval(&t.pos);
    const u32 move = MakeMoveWord(Sq("g1"), Sq("f3"));
    Make(&t.pos, move);
    (t.pos.ply - 1)->positional = -40;  // White's positional part before the move
    Evaluate(&t.pos, FULL_LO, FULL_HI, move, 0);
    const int g = t.pos.ply->positional - (-40);  // White moved: child minus parent
    i16& gain = positional_gains[W_KNIGHT * 4096 + (move & 0xfff)];
    EXPECT_EQ(gain, g);
    gain = static_cast<i16>(g + 10);
    ClearEvalHash();
    Evaluate(&t.pos, FULL_LO, FULL_HI, move, 0);
    EXPECT_EQ(gain, g + 9);
    // No update below a lazy parent, nor after a capture.
    (t.pos.ply - 1)->lazy_count = 1;
    ClearEvalHash();
    Evaluate(&t.pos, FULL_LO, FULL_HI, move, 0);
    EXPECT_EQ(gain, g + 9);
    ResetPositionalGains();
}
