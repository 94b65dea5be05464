// Worked values of the pawn structure, shelter, pawn endings, king safety and passed pawns.
#include <gtest/gtest.h>

#include <functional>

#include "board/bitboards.h"
#include "eval/endings.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/terms.h"
#include "eval_helpers.h"
#include "search/hash.h"

namespace {

// Computes the pawn entry afresh into a local and returns it by value, so a case can read single
// fields or pass the entry on to the piece, king and pawn-ending terms, which need it filled
// first.
PawnHashEntry EntryOf(Position* pos) {
    PawnHashEntry entry;
    PawnEval(pos, &entry);
    return entry;
}

int EvaluateFresh(Position* pos) {
    // Without the clearing, a score stored by an earlier case could be returned instead of a
    // computed one. The result is from the side to move's view, which is why the won endings with
    // the weaker side to move expect a negative value.
    ClearEvalHash();
    Evaluate(pos, EVAL_FULL_LOWER, EVAL_FULL_UPPER, 0, 0);
    return pos->ply->eval;
}

// The whole-board terms alone: the piece walk fills the maps, then its sums are replaced by
// the given counters before KingTerms runs.
i32 KingTermsWith(Position* pos, i32 white_attack, i32 black_attack, int white_threats, u8 material_flags) {
    PawnHashEntry entry = EntryOf(pos);
    TermWork work;
    PieceTerms(pos, &entry, &work);
    // PieceTerms has to run first because KingTerms reads the maps it leaves behind. Its sums are
    // then dropped, so what is returned is the contribution of KingTerms alone.
    work.accumulator = work.mobility = 0;
    // An attack counter packs the number of attackers in the opening half and their summed weight
    // in the endgame half. P(3, 80) gives 80 x 9 / 8 = 90, P(3, 55) gives 55 x 9 / 8 = 61 rounded
    // down, and P(9, 100) gives 100 x 50 / 8 = 625, before shelter and scaling.
    work.white_attack = white_attack, work.black_attack = black_attack;
    // Black's threats stay at zero so that White's show unopposed. The double-threat case calls
    // this function twice on one position and subtracts; that works because the entry and the work
    // record are rebuilt on each call.
    work.white_threats = white_threats, work.black_threats = 0;
    // Overwrites the flags of the position itself, so after this call pos no longer carries those
    // of its real material.
    pos->ply->material_flags = material_flags;
    KingTerms(pos, &entry, &work);
    return work.accumulator;
}

// The part of a won king-and-pawn score that depends on the piece squares. The rest is 250 plus 75
// for each rank the pawn stands above its first: a pawn on e5 adds 75 x 4 + 250 = 550, one on d4
// adds 75 x 3 + 250 = 475. A Black pawn is counted from its own side, so d5 also adds 475.
int PstEndgame(Position* pos) { return Endgame(pos->ply->pst); }

// Material value and scale the evaluation reads for the position.
void MaterialOf(Position* pos, int* value, int* scale) {
    // The table index is the 19 bits above the lowest eight of the material word.
    const MaterialEntry e = material_table[(pos->ply->material >> 8) & 0x7ffff];
    *value = e.value, *scale = e.scale;
}

// One row of the table. The expected value is a function too, because many depend on the
// position's own piece-square sum or shelter, which would otherwise have to be copied here as bare
// numbers.
struct ValueCase {
    const char* what;
    const char* fen;
    std::function<long long(Position*)> got;
    std::function<long long(Position*)> want;
};

// Widens a packed pair to the type both functions of a case return, so packed scores, plain scores
// and bitboards can share one table.
long long P(int opening, int endgame) { return Pack(opening, endgame); }

// The piece walk's own terms: its accumulator less the weighted piece-square sum and pawn score.
long long WalkTerms(Position* pos) {
    PawnHashEntry entry = EntryOf(pos);
    TermWork work;
    PieceTerms(pos, &entry, &work);
    // The accumulator already contains the piece-square sum and the pawn score, so both are taken
    // off with the same weighting. The remainder is in White's view: a trapped Black bishop worth
    // (-84, -85) to its owner appears as (84, 85), hence the factor -1 in those cases. Mobility is
    // not part of it.
    return work.accumulator - WeightPacked(pos->ply->pst, 1024) - entry.pawn_score;
}
long long WalkMobility(Position* pos) {
    PawnHashEntry entry = EntryOf(pos);
    TermWork work;
    PieceTerms(pos, &entry, &work);
    // Mobility is summed apart from the accumulator, so it can be read without subtracting
    // anything.
    return work.mobility;
}

TEST(EvalValues, WorkedValues) {
    const ValueCase cases[] = {
        // Pawn structure and the entry
        {"no pawns: draw reductions 6 x 6", "4k3/8/8/8/8/8/8/4K3 w - - 0 1",
         [](Position* p) {
             PawnHashEntry e = EntryOf(p);
             // Joins two values in one number: 36 for each side reads 3636. This is unambiguous as
             // long as Black's part stays below 100.
             return e.white_draw_reduction * 100 + e.black_draw_reduction;
         },
         [](Position*) { return 36 * 100 + 36; }},
        {"no pawns: no passers, no score", "4k3/8/8/8/8/8/8/4K3 w - - 0 1",
         [](Position* p) {
             PawnHashEntry e = EntryOf(p);
             // The OR is zero only if all three values are zero, so one comparison covers them.
             return e.white_passed_files | e.black_passed_files | e.pawn_score;
         },
         [](Position*) { return 0; }},
        {"doubled isolated pawns a2 a3", "4k3/8/8/8/8/P7/P7/4K3 w - - 0 1",
         [](Position* p) { return EntryOf(p).pawn_score; },
         // island (0,-3); a2 blocked: (-2,-4) + (-5,-8) + (-2,-4); a3 open: (-4,-8) + (-15,-20) + (-6,-10)
         [](Position*) { return P(-34, -57); }},
        {"a-pawns: draw reductions 5 x 5 and 6 x 6", "4k3/8/8/8/8/P7/P7/4K3 w - - 0 1",
         [](Position* p) {
             PawnHashEntry e = EntryOf(p);
             // White's a-pawns bring its value down to 25 while pawnless Black keeps 36, so the
             // number is 2536.
             return e.white_draw_reduction * 100 + e.black_draw_reduction;
         },
         [](Position*) { return 25 * 100 + 36; }},
        {"castling rights count 5 each", "r3k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1",
         [](Position* p) { return EntryOf(p).pawn_score; }, [](Position*) { return P(5, 0); }},
        {"e5 against d6 alone: not passed", "4k3/8/3p4/4P3/8/8/8/4K3 w - - 0 1",
         [](Position* p) { return EntryOf(p).white_passed_files; }, [](Position*) { return 0; }},
        {"e5 against d6 with d4 behind: passed", "4k3/8/3p4/4P3/3P4/8/8/4K3 w - - 0 1",
         [](Position* p) { return EntryOf(p).white_passed_files & 0x10; }, [](Position*) { return 0x10; }},
        // Shelter
        {"g1 behind f2 g2 h2", "4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1",
         [](Position* p) { return KingShelterWhite(p, Sq("g1")); }, [](Position*) { return 35; }},
        {"g8 behind f7 g7 h7 (mirror)", "6k1/5ppp/8/8/8/8/8/4K3 b - - 0 1",
         [](Position* p) { return KingShelterBlack(p, Sq("g8")); }, [](Position*) { return 35; }},
        {"bare king on e1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", [](Position* p) { return KingShelterWhite(p, Sq("e1")); },
         [](Position*) { return 144; }},
        {"castling rights: least of e1, g1 + 5 and c1 + 5", "r3k2r/8/8/8/8/8/5PPP/R3K2R w KQkq - 0 1",
         [](Position* p) { return EntryOf(p).white_shelter / 65536; },
         [](Position* p) {
             // The shelter function takes the square as an argument, so g1 and c1 can be rated
             // while the king is still on e1. The pawns on f2, g2 and h2 make g1 worth 35, and 35
             // + 5 = 40 is the least of the three, the value the next case expects.
             int s = KingShelterWhite(p, Sq("e1"));
             s = std::min(s, KingShelterWhite(p, Sq("g1")) + 5);
             return std::min(s, KingShelterWhite(p, Sq("c1")) + 5);
         }},
        {"castling rights: g1 + 5 wins here", "r3k2r/8/8/8/8/8/5PPP/R3K2R w KQkq - 0 1",
         [](Position* p) { return EntryOf(p).white_shelter / 65536; }, [](Position*) { return 40; }},
        // Pawn endings and KPK
        {"KPK e6 e5 e8, White to move: won", "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", EvaluateFresh,
         [](Position* p) { return PstEndgame(p) + 75 * 4 + 250; }},
        {"KPK e6 e5 e8, Black to move: won", "4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", EvaluateFresh,
         [](Position* p) { return -(PstEndgame(p) + 75 * 4 + 250); }},
        {"KPK d5 d4 d7, White to move: drawn, reported 1", "8/3k4/8/3K4/3P4/8/8/8 w - - 0 1", EvaluateFresh,
         [](Position*) { return 1; }},
        {"KPK d5 d4 d7, Black to move: won", "8/3k4/8/3K4/3P4/8/8/8 b - - 0 1", EvaluateFresh,
         [](Position* p) { return -(PstEndgame(p) + 75 * 3 + 250); }},
        {"KPK rook pawn a2, Black king a8", "k7/8/8/8/8/8/P7/4K3 w - - 0 1", EvaluateFresh,
         [](Position*) { return 1; }},
        // A king-and-pawn 0 is reported as 1 for the side to move.
        {"KPK Black pawn turned: d4 d5 d2, Black to move drawn", "8/8/8/3p4/3k4/8/3K4/8 b - - 0 1", EvaluateFresh,
         [](Position*) { return 1; }},
        {"KPK Black pawn turned: White to move, won for Black", "8/8/8/3p4/3k4/8/3K4/8 w - - 0 1", EvaluateFresh,
         [](Position* p) { return PstEndgame(p) - 75 * 3 - 250; }},  // d5 turned is e4
        {"no pawns on the stronger side: cut to 0", "4k3/8/8/8/8/8/p7/4K3 b - - 0 1",
         [](Position* p) {
             PawnHashEntry e = EntryOf(p);
             // Called directly instead of through Evaluate, so the cut score is seen as the plain
             // 0 and not as the reported 1.
             PawnEndingBlack(p, 2000, 128, &e);  // material as if White were far ahead
             return p->ply->eval;
         },
         [](Position*) { return 0; }},
        {"unstoppable passer on the sixth: +400", "7k/6p1/P7/8/8/8/6P1/6K1 w - - 0 1",
         [](Position* p) {
             PawnHashEntry e = EntryOf(p);
             int material, scale;
             MaterialOf(p, &material, &scale);
             PawnEndingWhite(p, material, scale, &e);
             // Takes off the scaled material, piece-square and pawn score, leaving just the bonus.
             // The packed sums are added before the endgame half is extracted and the division
             // comes last, so rounding matches the evaluation. The pawn on a6 needs two moves and
             // the king on h8 is seven files from a8.
             return p->ply->eval - scale * (material + Endgame(p->ply->pst + e.pawn_score)) / 128;
         },
         [](Position*) { return 400; }},
        {"stalemated side to move while worse: 0, reported 1", "8/8/8/1p6/1P6/6p1/5k2/7K w - - 0 1", EvaluateFresh,
         [](Position*) { return 1; }},
        // King safety, loose pawns, shut-in rooks, threats, passed pawns
        {"queen, rook and knight on the zone: 90 + shelter", "4k3/8/8/8/8/8/8/Q3K3 w - - 0 1",
         [](Position* p) { return KingTermsWith(p, P(3, 80), 0, 0, 0); },
         [](Position* p) { return P(90 + EntryOf(p).black_shelter / 65536, 0); }},
        {"rook, bishop and knight without a queen: scaled by 3/8", "4k3/8/8/8/8/8/8/RBN1K3 w - - 0 1",
         [](Position* p) { return KingTermsWith(p, P(3, 55), 0, 0, 0); },
         [](Position* p) { return P((61 + EntryOf(p).black_shelter / 65536) * 3 / 8, 0); }},
        {"more than 7 attackers multiply by 50", "4k3/8/8/8/8/8/8/Q3K3 w - - 0 1",
         [](Position* p) { return KingTermsWith(p, P(9, 100), 0, 0, 0); },
         [](Position* p) { return P(625 + EntryOf(p).black_shelter / 65536, 0); }},
        {"double threat", "4k3/8/8/8/8/8/8/Q3K3 w - - 0 1",
         [](Position* p) { return KingTermsWith(p, 0, 0, 2, 0) - KingTermsWith(p, 0, 0, 1, 0); },
         [](Position*) { return P(15, 25); }},
        {"rook h1 shut in by Kg1 with h2", "4k3/8/8/8/8/8/7P/6KR w - - 0 1",
         [](Position* p) { return KingTermsWith(p, 0, 0, 0, 0); },
         [](Position* p) { return P(-50 + (EntryOf(p).black_shelter / 65536) / 8, 0); }},
        {"rook h1 shut in by Kg1 with h3", "4k3/8/8/8/8/7P/8/6KR w - - 0 1",
         [](Position* p) { return KingTermsWith(p, 0, 0, 0, 0); },
         [](Position* p) { return P(-40 + (EntryOf(p).black_shelter / 65536) / 8, 0); }},
        {"passer on the seventh with a free path", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
         [](Position* p) { return KingTermsWith(p, 0, 0, 0, 0); }, [](Position*) { return P(55, 110); }},
        {"passer on the third earns nothing here", "4k3/8/8/8/8/1P6/8/4K3 w - - 0 1",
         [](Position* p) { return KingTermsWith(p, 0, 0, 0, 0); }, [](Position*) { return 0; }},
        {"rook ending: rook in front of its pawn on the seventh", "R3k3/P7/8/8/8/8/7r/4K3 b - - 0 1",
         [](Position* p) { return KingTermsWith(p, 0, 0, 0, 8); },
         // (-100,-100) + no enemy man ahead (25,50) + no attacked square ahead (20,40); the two
         // king dangers (shelter / 8 each) cancel.
         [](Position*) { return P(-55, -10); }},
        {"loose Black pawn next to the White king", "4k3/8/8/8/3p4/4K3/2P5/8 w - - 0 1",
         [](Position* p) {
             // A twin position without the d4 pawn. Subtracting its result cancels what the two
             // boards share and leaves what the loose pawn adds.
             TestPosition without("4k3/8/8/8/8/4K3/2P5/8 w - - 0 1");
             return KingTermsWith(p, 0, 0, 0, 0) - KingTermsWith(&without.pos, 0, 0, 0, 0);
         },
         // c2 keeps d4 from being passed; without pieces the shelters do not count.
         [](Position*) { return P(0, 5); }},
        // Piece terms
        {"trapped bishop a7 with b6 and c7", "7k/B1p5/1p6/8/8/8/8/4K3 w - - 0 1", WalkTerms,
         // trapped (-80,-80); own-colour pawns x = 0 + 4 / 2
         [](Position*) { return P(-82, -82); }},
        {"trapped bishop a7 with b6 only", "7k/B7/1p6/8/8/8/8/4K3 w - - 0 1", WalkTerms,
         // trapped (-40,-40); b6 undefended (3,4); x = 0 + 2 / 2; b6 below on its colour (0,2)
         [](Position*) { return P(-38, -35); }},
        // The same trap squares serve Black: its bishop on a7 attacked by b6, hitting it (3,4).
        {"trapped Black bishop a7 with White b6 and c7", "4k3/b1P5/1P6/8/8/8/8/7K b - - 0 1", WalkTerms,
         [](Position*) { return P(3 - 5 - 2 - 80, 4 - 7 - 2 - 80) * -1; }},
        {"trapped Black bishop a7 with White b6 only", "4k3/b7/1P6/8/8/8/8/7K b - - 0 1", WalkTerms,
         [](Position*) { return P(3 - 5 - 1 - 40, 4 - 7 - 1 - 40) * -1; }},
        {"knight outpost e5: (2,3) + (2,3) + (7,7) + (3,3)", "8/6k1/8/4N3/3P4/8/8/4K3 w - - 0 1", WalkTerms,
         [](Position*) { return P(14, 16); }},
        {"rook a1 with a pawn-defended knight ahead", "7k/8/1p6/n7/8/8/8/R3K3 w - - 0 1", WalkTerms,
         // (13,6) for the file, (3,1) beside the own king
         [](Position*) { return P(16, 7); }},
        {"bishop with own pawns on its forward squares: no mobility", "4k3/8/8/8/8/8/1P1P4/2B1K3 w - - 0 1",
         WalkMobility, [](Position*) { return 0; }},
        {"knight counts forward squares only", "4k3/8/8/8/8/2P5/3P4/1N2K3 w - - 0 1", WalkMobility,
         [](Position*) { return P(6, 8); }},
        {"rook on an open file checking from a1", "k7/8/8/8/8/8/8/R3K3 b - - 0 1",
         [](Position* p) {
             PawnHashEntry e = EntryOf(p);
             // Unlike WalkTerms this includes mobility and king danger. The opening half is 3 + 23
             // + 15 + 22 + 19 = 82 and the endgame half 1 + 16 + 33 = 50. No pawn score is
             // subtracted because without pawns or castling rights it is zero.
             return FullEvaluation(p, &e) - WeightPacked(p->ply->pst, 1024);
         },
         // guards own king (3,1), open file (23,16), king on the file (15,0), mobility 11 x (2,3),
         // Black king danger floor((floor(25 / 8) + 150) / 8) = 19
         [](Position*) { return P(82, 50); }},
        {"king-zone counters of the walk: queen, rook, knight", "4k3/8/2N5/8/8/8/8/3Q1RK1 w - - 0 1",
         [](Position* p) {
             PawnHashEntry e = EntryOf(p);
             TermWork w;
             PieceTerms(p, &e, &w);
             // Read before KingTerms turns the counters into a score. The three attackers with
             // weight 80 are the same pair that the first king-safety case supplies by hand.
             return w.white_attack;
         },
         [](Position*) { return P(3, 80); }},
        {"bishop pins a lone rook: blocker and x-ray", "k7/1r6/8/8/8/8/8/4K2B w - - 0 1",
         [](Position* p) {
             PawnHashEntry e = EntryOf(p);
             FullEvaluation(p, &e);
             // Packs the blocker set and the x-ray square into one number; a square is below 64,
             // so the two cannot overlap. With b7 as bit 49 the product is 2^55, and h1 adds 7.
             // The rook is Black but appears in blockers_white, since it is White's bishop that it
             // blocks.
             return (long long)p->ply->blockers_white * 64 + p->xray_white[Sq("b7")];
         },
         [](Position*) { return (long long)(1ULL << Sq("b7")) * 64 + Sq("h1"); }},
    };
    for (const ValueCase& c : cases) {
        TestPosition t(c.fen);
        const long long want = c.want(&t.pos);
        // The two functions get separate positions because they write to what they are given:
        // scores, maps and material flags. A single shared one would let the expected value's
        // computation alter the tested one.
        TestPosition fresh(c.fen);
        EXPECT_EQ(c.got(&fresh.pos), want) << c.what << " (" << c.fen << ")";
    }
}

// Backward pawns: the penalty goes to a pawn whose stop square an enemy pawn attacks, and only then.
// Each case is also checked with the colours exchanged, where the White-view score negates.
TEST(EvalValues, BackwardPawnsOfBothColours) {
    struct Case {
        const char* what;
        const char* fen;
        int opening, endgame;
    };
    // The numbers are whole pawn scores, not the penalty alone. Black's pawn also stands on a
    // different square in each row, so the two totals differ by more than (-10, -15).
    const Case cases[] = {
        // e4 has no neighbour level or behind; its stop square e5 is attacked by f6: (-10, -15).
        {"stop square attacked: backward", "4k3/8/5p2/3P4/4P3/8/8/4K3 w - - 0 1", 37, 8},
        // f4 stands beside e4 and attacks nothing on e5: no penalty.
        {"enemy pawn beside, not attacking: not backward", "4k3/8/8/3P4/4Pp2/8/8/4K3 w - - 0 1", 35, 44},
    };
    for (const Case& c : cases) {
        TestPosition t(c.fen);
        EXPECT_EQ(EntryOf(&t.pos).pawn_score, P(c.opening, c.endgame)) << c.what;
        // White's e4 becomes Black's e5 and so on, which puts the other colour's half of the rule
        // to the test. Both halves of the score must change sign.
        TestPosition m(MirrorFen(c.fen));
        EXPECT_EQ(EntryOf(&m.pos).pawn_score, P(-c.opening, -c.endgame)) << c.what << " (mirror)";
    }
}

}  // namespace
