// Piece-square tables: White's values from small tables by rank, file and diagonal distance; Black's mirrored.
#include "eval/pst.h"

#include <cstdlib>

namespace {

// Squares run 0 to 63 rank by rank from a1, so the low three bits are the file and the rest the
// rank.
int FileOf(int s) { return s & 7; }
int RankOf(int s) { return s >> 3; }
// Distances from the two long diagonals.
int D1(int s) { return std::abs(FileOf(s) - RankOf(s)); }
// Zero on the a8-h1 diagonal, as D1 is on a1-h8. Both stay within 0 to 7 and so can index the D
// tables: e4 is 28, file 4 and rank 3, giving D1 = 1 and D2 = 0.
int D2(int s) { return std::abs(FileOf(s) + RankOf(s) - 7); }

constexpr int SQ_A8 = 56, SQ_H8 = 63;

}  // namespace

int PawnPSTOpening(int s) {
    static constexpr int F[8] = {-20, -8, -2, 5, 5, -2, -8, -20};
    static constexpr int R[8] = {0, -3, -2, -1, 1, 2, 3, 0};
    // R is already 0 on the end ranks, but the file term is not: without this test a1 would score
    // -20.
    if (RankOf(s) == 0 || RankOf(s) == 7) return 0;
    return F[FileOf(s)] + R[RankOf(s)];
}

int PawnPSTEnding(int s) {
    static constexpr int F[8] = {-4, -6, -8, -10, -10, -8, -6, -4};
    static constexpr int R[8] = {0, -3, -3, -2, -1, 0, 2, 0};
    if (RankOf(s) == 0 || RankOf(s) == 7) return 0;
    return F[FileOf(s)] + R[RankOf(s)];
}

int KnightPSTOpening(int s) {
    static constexpr int R[8] = {-32, -10, 6, 15, 21, 19, 10, -11};
    static constexpr int F[8] = {-26, -10, 1, 5, 5, 1, -10, -26};
    // Replaces the whole sum in the two far corners, which would otherwise be -11 - 26 = -37.
    // Listing both corners keeps the left-right symmetry that MirrorPST needs.
    if (s == SQ_A8 || s == SQ_H8) return -120;
    return R[RankOf(s)] + F[FileOf(s)];
}

int KnightPSTEnding(int s) {
    static constexpr int R[8] = {-10, -5, -2, 1, 3, 5, 2, -3};
    static constexpr int F[8] = {-4, -1, 2, 4, 4, 2, -1, -4};
    static constexpr int D[8] = {2, 1, 0, -1, -2, -4, -7, -10};
    return R[RankOf(s)] + F[FileOf(s)] + D[D1(s)] + D[D2(s)];
}

int BishopPSTOpening(int s) {
    static constexpr int R[8] = {-5, 0, 0, 0, 0, 0, 0, 0};
    static constexpr int D[8] = {10, 5, 1, -3, -5, -7, -8, -12};
    return R[RankOf(s)] + D[D1(s)] + D[D2(s)];
}

int BishopPSTEnding(int s) {
    static constexpr int D[8] = {3, 2, 0, 0, -2, -2, -3, -3};
    return D[D1(s)] + D[D2(s)];
}

int RookPSTOpening(int s) {
    static constexpr int F[8] = {-4, 0, 4, 8, 8, 4, 0, -4};
    return F[FileOf(s)];
}

int RookPSTEnding(int s) {
    static constexpr int R[8] = {0, 0, 0, 0, 1, 1, 1, -2};
    return R[RankOf(s)];
}

int QueenPSTOpening(int s) {
    static constexpr int T[8] = {-2, 0, 1, 2, 2, 1, 0, -2};
    static constexpr int D[8] = {3, 2, 1, 0, -2, -4, -7, -10};
    // The first rank pays 5 on top of its T entry: d1 gives -5 - 2 + 2 + 0 - 2 = -7.
    return (RankOf(s) == 0 ? -5 : 0) + T[RankOf(s)] + T[FileOf(s)] + D[D1(s)] + D[D2(s)];
}

int QueenPSTEnding(int s) {
    static constexpr int T[8] = {-2, 0, 1, 2, 2, 1, 0, -2};
    static constexpr int D[8] = {1, 0, -1, -3, -4, -6, -8, -12};
    return T[RankOf(s)] + T[FileOf(s)] + D[D1(s)] + D[D2(s)];
}

int KingPSTOpening(int s) {
    static constexpr int R[8] = {4, 1, -2, -5, -10, -15, -25, -35};
    static constexpr int F[8] = {40, 45, 15, -5, -5, 15, 45, 40};
    // The file term favours the wings: g1 gives 4 + 45 = 49, e1 only 4 - 5 = -1.
    return R[RankOf(s)] + F[FileOf(s)];
}

int KingPSTEnding(int s) {
    static constexpr int R[8] = {-30, -5, 0, 5, 10, 5, 0, -10};
    static constexpr int F[8] = {-15, 0, 10, 15, 15, 10, 0, -15};
    static constexpr int D[8] = {2, 0, -2, -5, -8, -12, -20, -30};
    // Here the centre wins instead: e4 gives 5 + 15 + 0 + 2 = 22, a1 gives -30 - 15 + 2 - 30 =
    // -73.
    return R[RankOf(s)] + F[FileOf(s)] + D[D1(s)] + D[D2(s)];
}

// Reads the White entries 1 to 7, so they must be filled first. Negating a packed score negates
// both halves at once. A file table that is not symmetric would give Black the wrong wing's
// values.
void MirrorPST() {
    // The tables are symmetric between the a- and h-sides, so the point mirror is the rank mirror.
    for (int c = 1; c <= 7; c++)
        for (int s = 0; s < 64; s++) piece_square_table[(c + 8) * 64 + s] = -piece_square_table[c * 64 + 63 - s];
}

void InitPST() {
    for (int s = 0; s < 64; s++) {
        piece_square_table[0 * 64 + s] = 0;
        piece_square_table[8 * 64 + s] = 0;
        // A pawn on e4 packs 4 and -12 into 4 * 65536 - 12 = 262132; the negative half borrows
        // from the upper one, which OpeningOf undoes by adding 0x8000.
        piece_square_table[W_PAWN * 64 + s] = PackScore(PawnPSTOpening(s), PawnPSTEnding(s));
        piece_square_table[W_KNIGHT * 64 + s] = PackScore(KnightPSTOpening(s), KnightPSTEnding(s));
        piece_square_table[W_LIGHT * 64 + s] = PackScore(BishopPSTOpening(s), BishopPSTEnding(s));
        piece_square_table[W_DARK * 64 + s] = PackScore(BishopPSTOpening(s), BishopPSTEnding(s));
        piece_square_table[W_ROOK * 64 + s] = PackScore(RookPSTOpening(s), RookPSTEnding(s));
        piece_square_table[W_QUEEN * 64 + s] = PackScore(QueenPSTOpening(s), QueenPSTEnding(s));
        piece_square_table[W_KING * 64 + s] = PackScore(KingPSTOpening(s), KingPSTEnding(s));
    }
    // Must follow the loop, since it derives Black's entries from the finished White ones.
    MirrorPST();
}
