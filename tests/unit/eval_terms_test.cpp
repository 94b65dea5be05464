// The full evaluation's terms: attack maps against AttackInfo, colour symmetry, the pawn hash
// under collisions and damage.
#include <gtest/gtest.h>

#include <cstdlib>

#include "board/bitboards.h"
#include "eval/endings.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "eval/terms.h"
#include "eval_helpers.h"
#include "search/hash.h"

namespace {

const std::vector<std::string> PLAYOUT_FENS = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "2r3k1/5pp1/p3p2p/1p1nP3/3P4/P2B1N2/1P3PPP/2R3K1 b - - 0 25",
    "8/5pk1/6p1/3R4/7P/6P1/r4PK1/8 w - - 0 40",
    "8/2k5/3p4/p2P1p2/P2P1P2/8/2K5/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/1B3PPP/3Q2K1 w - - 0 1",
};

// The maps, checkers and blockers of the full evaluation (and of the king-and-pawn path)
// against a fresh AttackInfo, with the x-ray square of every blocker.
void ExpectMapsOfAttackInfo(Position* pos, const char* path) {
    const PlyState got = *pos->ply;
    u8 xray_white[64], xray_black[64];
    memcpy(xray_white, pos->xray_white, 64);
    memcpy(xray_black, pos->xray_black, 64);
    AttackInfo(pos);
    const PlyState* want = pos->ply;
    EXPECT_EQ(got.attacks_white, want->attacks_white) << path;
    EXPECT_EQ(got.attacks_black, want->attacks_black) << path;
    EXPECT_EQ(got.checkers_white, want->checkers_white) << path;
    EXPECT_EQ(got.checkers_black, want->checkers_black) << path;
    EXPECT_EQ(got.blockers_white, want->blockers_white) << path;
    EXPECT_EQ(got.blockers_black, want->blockers_black) << path;
    for (u64 b = want->blockers_white; b; b &= b - 1)
        EXPECT_EQ(xray_white[LowestSquare(b)], pos->xray_white[LowestSquare(b)]);
    for (u64 b = want->blockers_black; b; b &= b - 1)
        EXPECT_EQ(xray_black[LowestSquare(b)], pos->xray_black[LowestSquare(b)]);
}

TEST(EvalTerms, AttackMapsEqualAttackInfo) {
    // Fixtures first: distant and adjacent slider checks, pins of either colour, x-rays.
    const char* fixtures[] = {
        "4k3/8/8/8/8/8/8/4RK2 b - - 0 1",          // distant rook check
        "3k4/8/8/8/Q7/8/8/4K3 b - - 0 1",          // distant queen check on a diagonal
        "k7/8/8/n7/8/8/8/R3K3 w - - 0 1",          // lone enemy knight pinned
        "k7/8/8/N7/8/8/8/R3K3 w - - 0 1",          // own knight: discovered-check candidate
        "k7/1r6/8/8/8/8/8/4K2B w - - 0 1",         // bishop pins a rook to the king
        "4k3/4r3/8/8/4Q3/8/8/4K3 w - - 0 1",       // a queen behind a rook
        "4k3/3p4/8/1B6/8/8/8/4K3 b - - 0 1",       // bishop behind a pawn
        "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1",         // adjacent queen check
        "r3k2r/8/8/3Q4/8/8/8/R3K2R b KQkq - 0 1",  // queen eyes both rooks
    };
    for (const char* fen : fixtures) {
        TestPosition t(fen);
        PawnHashEntry entry;
        PawnEval(&t.pos, &entry);
        FullEvaluation(&t.pos, &entry);
        ExpectMapsOfAttackInfo(&t.pos, fen);
    }
    int full = 0, pawn_endings = 0;
    Playouts(PLAYOUT_FENS, 6, 120, 12345, [&](Position* pos) {
        PawnHashEntry entry;
        PawnEval(pos, &entry);
        FullEvaluation(pos, &entry);
        ExpectMapsOfAttackInfo(pos, "full");
        full++;
        if (!(pos->bitboards[WHITE_MEN] ^ pos->bitboards[W_PAWN] ^ pos->bitboards[W_KING]) &&
            !(pos->bitboards[BLACK_MEN] ^ pos->bitboards[B_PAWN] ^ pos->bitboards[B_KING])) {
            (pos->white_to_move ? PawnEndingWhite : PawnEndingBlack)(pos, 0, 128, &entry);
            ExpectMapsOfAttackInfo(pos, "pawn ending");
            pawn_endings++;
        }
    });
    EXPECT_GT(full, 3000);
    EXPECT_GT(pawn_endings, 50);
}

int EvaluateFresh(Position* pos) {
    ClearEvalHash();
    Evaluate(pos, EVAL_FULL_LOWER, EVAL_FULL_UPPER, 0, 0);
    return pos->ply->eval;
}

// Two rooks on the trap squares of a king on b, c, f or g of its first rank: White's rule takes
// the lowest rook square, Black's the highest, so the mirror may rate another rook.
bool TwoTrappedRooks(const Position* pos) {
    auto side = [&](int king, u64 rooks, int first, int second) {
        if (Rank(king) != first) return false;
        const u64 ranks = (0xffULL << (8 * first)) | (0xffULL << (8 * second));
        const u64 files[8] = {0, 0x01, 0x03, 0, 0, 0xc0, 0x80, 0};
        u64 f = files[File(king)] * 0x0101010101010101ULL;
        return Popcount(rooks & f & ranks) >= 2;
    };
    return side(pos->white_king, pos->bitboards[W_ROOK], 0, 1) || side(pos->black_king, pos->bitboards[B_ROOK], 7, 6);
}

// The evaluation of a position and of its colour mirror agree, side-to-move view, with the
// evaluation's own asymmetries as exceptions: a White-view 0 is reported as +1, so a drawn score
// reads 1 for White to move and -1 for Black; and the shut-in rook rule (TwoTrappedRooks).
TEST(EvalTerms, ColourSymmetry) {
    std::vector<std::string> fens = PLAYOUT_FENS;
    fens.push_back("8/8/4k3/8/8/4K3/4P3/8 w - - 0 1");
    fens.push_back("8/pp3k2/8/8/8/8/5KPP/8 b - - 0 1");
    fens.push_back("3qk3/8/8/8/8/8/3PP3/3QK3 w - - 0 1");
    fens.push_back("1r4k1/8/8/8/8/8/P7/R5K1 w - - 0 1");
    int checked = 0;
    Playouts(fens, 5, 100, 777, [&](Position* pos) {
        TestPosition mirror;
        Mirror(*pos, &mirror);
        ASSERT_EQ(position_valid, 1);
        if (TwoTrappedRooks(pos)) return;
        const int a = EvaluateFresh(pos), b = EvaluateFresh(&mirror.pos);
        if (std::abs(a) == 1 && std::abs(b) == 1 && a == -b) {
            checked++;
            return;
        }
        EXPECT_EQ(a, b) << FenOf(*pos) << " and its mirror " << FenOf(mirror.pos);
        checked++;
    });
    EXPECT_GT(checked, 2500);
}

// A pawn hash of a single slot (every key collides) and a slot with a damaged word give the
// scores of a fresh computation.
TEST(EvalTerms, PawnHashCollisionsAndDamage) {
    std::vector<int> fresh;
    Playouts(PLAYOUT_FENS, 2, 80, 99, [&](Position* pos) {
        ClearPawnsHash();
        fresh.push_back(EvaluateFresh(pos));
    });

    PawnHashEntry* saved = pawn_hash;
    const u64 saved_size = pawn_hash_size;
    alignas(64) PawnHashEntry one_slot[1] = {};
    pawn_hash = one_slot;
    pawn_hash_size = 1;
    size_t i = 0;
    Playouts(PLAYOUT_FENS, 2, 80, 99, [&](Position* pos) {
        EXPECT_EQ(EvaluateFresh(pos), fresh[i]) << "one slot, position " << i;
        // Damage one word of the entry just stored: the check fails and the entry is recomputed.
        u64 words[4];
        memcpy(words, one_slot, sizeof(words));
        words[1 + i % 3] ^= 1ULL << (i % 64);
        memcpy(static_cast<void*>(one_slot), words, sizeof(words));
        EXPECT_EQ(EvaluateFresh(pos), fresh[i]) << "damaged, position " << i;
        i++;
    });
    pawn_hash = saved;
    pawn_hash_size = saved_size;
    EXPECT_EQ(i, fresh.size());
}

}  // namespace
