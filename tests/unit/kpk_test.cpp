// The KPK bitbase against an independent whole-table search, and its symmetry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "eval/endings.h"

namespace {

// Plain coordinate geometry, deliberately free of the engine's bitboard tables.
bool Adjacent(int a, int b) {
    int df = std::abs(a % 8 - b % 8), dr = std::abs(a / 8 - b / 8);
    return df <= 1 && dr <= 1 && (df | dr);
}
bool PawnHits(int pawn, int s) { return s / 8 == pawn / 8 + 1 && std::abs(s % 8 - pawn % 8) == 1; }
bool OnBoard(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

// Does a queen (or rook) on q attack s, with the attacking king on ak as the only blocker?
bool SliderHits(int q, int s, int ak, bool queen) {
    for (int df = -1; df <= 1; df++)
        for (int dr = -1; dr <= 1; dr++) {
            if (!(df | dr) || (!queen && df && dr)) continue;
            for (int f = q % 8 + df, r = q / 8 + dr; OnBoard(f, r); f += df, r += dr) {
                if (r * 8 + f == s) return true;
                if (r * 8 + f == ak) break;
            }
        }
    return false;
}

std::vector<int> KingSteps(int k) {
    std::vector<int> steps;
    for (int t = 0; t < 64; t++)
        if (Adjacent(k, t)) steps.push_back(t);
    return steps;
}

// Results after promotion with the defender to move, trying both pieces: the defender may
// take an unguarded piece; with neither check nor a flight square it is stalemate; otherwise won.
bool PromotionWon(int q, int ak, int dk) {
    if (Adjacent(q, dk) && !Adjacent(q, ak)) return false;
    for (int queen = 1; queen >= 0; queen--) {
        if (SliderHits(q, dk, ak, queen)) return true;
        for (int t : KingSteps(dk))
            if (t != q && !Adjacent(t, ak) && !SliderHits(q, t, ak, queen)) return true;
    }
    return false;
}

struct IndependentKpk {
    // [side][pawn][ak][dk]: side 0 pawn side to move.
    std::vector<u8> won = std::vector<u8>(2 * 64 * 64 * 64, 0);
    u8& At(int side, int p, int ak, int dk) { return won[((side * 64 + p) * 64 + ak) * 64 + dk]; }

    static bool Legal(int p, int ak, int dk, int side) {
        if (ak == dk || ak == p || dk == p || Adjacent(ak, dk)) return false;
        return !(side == 0 && PawnHits(p, dk));
    }

    // Jacobi rounds over the whole table: each round uses only the previous round's results.
    void Solve() {
        for (bool changed = true; changed;) {
            changed = false;
            std::vector<u8> next = won;
            auto old = [&](int side, int p, int ak, int dk) { return won[((side * 64 + p) * 64 + ak) * 64 + dk]; };
            for (int p = 8; p < 56; p++)
                for (int ak = 0; ak < 64; ak++)
                    for (int dk = 0; dk < 64; dk++) {
                        // Pawn side to move
                        if (Legal(p, ak, dk, 0) && !old(0, p, ak, dk)) {
                            bool win = false;
                            for (int t : KingSteps(ak))
                                if (t != p && !Adjacent(t, dk) && old(1, p, t, dk)) win = true;
                            int up = p + 8;
                            if (up != ak && up != dk) {
                                if (up >= 56)
                                    win = win || PromotionWon(up, ak, dk);
                                else
                                    win = win || old(1, up, ak, dk);
                                if (p / 8 == 1 && up + 8 != ak && up + 8 != dk) win = win || old(1, up + 8, ak, dk);
                            }
                            if (win) next[((0 * 64 + p) * 64 + ak) * 64 + dk] = 1, changed = true;
                        }
                        // Defender to move
                        if (Legal(p, ak, dk, 1) && !old(1, p, ak, dk)) {
                            int moves = 0;
                            bool all = true;
                            for (int t : KingSteps(dk)) {
                                if (Adjacent(t, ak) || PawnHits(p, t)) continue;
                                moves++;
                                if (t == p || !old(0, p, ak, t)) all = false;
                            }
                            bool win = moves ? all : PawnHits(p, dk);
                            if (win) next[((1 * 64 + p) * 64 + ak) * 64 + dk] = 1, changed = true;
                        }
                    }
            won.swap(next);
        }
    }
};

TEST(Kpk, MatchesIndependentSearchOverEveryPosition) {
    IndependentKpk reference;
    reference.Solve();
    int mismatches = 0, wins = 0;
    for (int p = 8; p < 56; p++)
        for (int ak = 0; ak < 64; ak++)
            for (int dk = 0; dk < 64; dk++) {
                bool a = KpkWon(kpk_pawn_to_move, ak, dk, p), b = KpkWon(kpk_king_to_move, ak, dk, p);
                if (a != (reference.At(0, p, ak, dk) != 0)) mismatches++;
                if (b != (reference.At(1, p, ak, dk) != 0)) mismatches++;
                wins += a;
            }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(wins, 50000);
}

TEST(Kpk, FileMirrorInvariance) {
    auto mirror = [](int s) { return s ^ 7; };
    int mismatches = 0;
    for (int p = 8; p < 56; p++)
        for (int ak = 0; ak < 64; ak++)
            for (int dk = 0; dk < 64; dk++)
                for (const u8* table : {kpk_pawn_to_move, kpk_king_to_move})
                    if (KpkWon(table, ak, dk, p) != KpkWon(table, mirror(ak), mirror(dk), mirror(p))) mismatches++;
    EXPECT_EQ(mismatches, 0);
}

int S(const char* n) { return (n[1] - '1') * 8 + n[0] - 'a'; }

TEST(Kpk, KnownPositions) {
    struct Case {
        const char *ak, *dk, *pawn;
        bool pawn_side_to_move, won;
    } cases[] = {
        {"e6", "e8", "e5", true, true},   {"e6", "e8", "e5", false, true},   // king on the sixth ahead
        {"d5", "d7", "d4", true, false},  {"d5", "d7", "d4", false, true},   // the opposition decides
        {"b6", "a8", "a2", true, false},  {"h1", "a8", "a2", false, false},  // rook pawn, king in the corner
        {"a1", "h8", "e2", true, true},                                      // the king comes in front in time
        {"a1", "h8", "e5", true, false},                                     // inside the square
        {"e1", "e8", "e7", false, false},                                    // the pawn falls
        {"a4", "a6", "b7", true, true},   {"a5", "a7", "c7", true, true},    // a queen stalemates, a rook wins
    };
    for (const Case& c : cases) {
        const u8* table = c.pawn_side_to_move ? kpk_pawn_to_move : kpk_king_to_move;
        EXPECT_EQ(KpkWon(table, S(c.ak), S(c.dk), S(c.pawn)), c.won) << c.ak << " " << c.dk << " " << c.pawn;
    }
}

}  // namespace
