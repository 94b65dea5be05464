/*
 * Fills the lookup tables that turn a square, or a pair of squares, into a 64-bit set of squares.
 * InitBitboards runs the builders in dependency order: the single-square tables feed the
 * two-square and pawn tables, the file and rank sets feed the pawn tables, and the line tables
 * supply the magic masks. The magic tables are filled by walking rays for each relevant occupancy
 * and storing the result under the index that BishopAttacks and RookAttacks compute later. The two
 * attack table pointers must already point at storage when that step runs.
 */
#include "board/bitboards.h"

#include <cstdlib>

#include "board/zobrist.h"

u64 square_bit[64];
u64 square_clear[64];
u64 line_diagonal[64];
u64 line_orthogonal[64];
u64 off_orthogonal[64];
u64 off_diagonal[64];
u64 pawn_attacks_white[64];
u64 pawn_attacks_black[64];
u64 king_attacks[64];
u64 knight_attacks[64];

u8 direction_table[64][64];
u64 interpose_mask[64][64];
u64 evasion_king_mask[64][64];

// Squares are numbered rank * 8 + file, so a file is a set of bits eight apart and a rank is one
// byte.
const u64 file_mask[8] = {
    0x0101010101010101ULL << 0, 0x0101010101010101ULL << 1, 0x0101010101010101ULL << 2, 0x0101010101010101ULL << 3,
    0x0101010101010101ULL << 4, 0x0101010101010101ULL << 5, 0x0101010101010101ULL << 6, 0x0101010101010101ULL << 7,
};
const u64 rank_mask[8] = {
    0xffULL << 0,  0xffULL << 8,  0xffULL << 16, 0xffULL << 24,
    0xffULL << 32, 0xffULL << 40, 0xffULL << 48, 0xffULL << 56,
};
u64 files_right[8];
u64 files_left[8];
u64 adjacent_files[8];
u64 ranks_from[8];
u64 ranks_below[8];
u64 ranks_upto[8];
u64 ranks_above[8];

u64 front_white[64];
u64 front_black[64];
u64 passed_mask_white[64];
u64 passed_mask_black[64];
u64 adjacent_up[64];
u64 adjacent_down[64];
u64 adjacent_near[64];
u64 file_rest[64];
u64 square_two_left[64];
u64 inward_diagonals[64];

u64 outside_square_white[64];
u64 far_outside_square_white[64];
u64 outside_square_black[64];
u64 far_outside_square_black[64];
u64 king_escort_white[64];
u64 king_escort_black[64];

MagicRecord bishop_magic[64];
MagicRecord rook_magic[64];
u64* bishop_attack_table;
u64* rook_attack_table;

namespace {

bool OnBoard(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

// Gives an empty set off the board, so callers can OR in neighbours without edge tests: Bit(-1, 3)
// is 0, while Bit(4, 1) is bit 12.
u64 Bit(int f, int r) { return OnBoard(f, r) ? 1ULL << (r * 8 + f) : 0; }

// Squares from s along (df, dr), s excluded, up to the edge.
u64 Ray(int s, int df, int dr) {
    u64 b = 0;
    for (int f = File(s) + df, r = Rank(s) + dr; OnBoard(f, r); f += df, r += dr) b |= Bit(f, r);
    return b;
}

u64 SlideAttacks(u64 occ, int s, const int (*dirs)[2]) {
    u64 b = 0;
    for (int d = 0; d < 4; d++)
        for (int f = File(s) + dirs[d][0], r = Rank(s) + dirs[d][1]; OnBoard(f, r); f += dirs[d][0], r += dirs[d][1]) {
            b |= Bit(f, r);
            // The break comes after the square was added, so the first man met on a ray belongs to
            // the attack set, whatever its colour.
            if (occ & Bit(f, r)) break;
        }
    return b;
}

const int DIAGONAL_DIRS[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
const int ORTHOGONAL_DIRS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// Files of the king's escort zone in front of a pawn on file f.
u64 EscortFiles(int f) {
    // A pawn on an edge file gets just the neighbouring file, without its own.
    if (f == 0) return file_mask[1];
    if (f == 7) return file_mask[6];
    return file_mask[f - 1] | file_mask[f] | file_mask[f + 1];
}

void InitSquareTables() {
    for (int s = 0; s < 64; s++) {
        int f = File(s), r = Rank(s);
        square_bit[s] = 1ULL << s;
        square_clear[s] = ~(1ULL << s);
        line_diagonal[s] = Ray(s, 1, 1) | Ray(s, -1, 1) | Ray(s, 1, -1) | Ray(s, -1, -1);
        line_orthogonal[s] = Ray(s, 1, 0) | Ray(s, -1, 0) | Ray(s, 0, 1) | Ray(s, 0, -1);
        off_orthogonal[s] = ~line_orthogonal[s];
        off_diagonal[s] = ~line_diagonal[s];
        pawn_attacks_white[s] = Bit(f - 1, r + 1) | Bit(f + 1, r + 1);
        pawn_attacks_black[s] = Bit(f - 1, r - 1) | Bit(f + 1, r - 1);
        king_attacks[s] = 0;
        for (int df = -1; df <= 1; df++)
            for (int dr = -1; dr <= 1; dr++)
                if (df || dr) king_attacks[s] |= Bit(f + df, r + dr);
        knight_attacks[s] = 0;
        const int jumps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
        for (auto& j : jumps) knight_attacks[s] |= Bit(f + j[0], r + j[1]);
    }
}

void InitTwoSquareTables() {
    for (int a = 0; a < 64; a++)
        for (int b = 0; b < 64; b++) {
            int df = File(b) - File(a), dr = Rank(b) - Rank(a);
            u8 dir = DIR_NONE;
            // Without this test a == b would give df == dr == 0 and pass for a diagonal.
            if (a != b) {
                if (df == dr)
                    dir = DIR_DIAG_UP;
                else if (df == -dr)
                    dir = DIR_DIAG_DOWN;
                else if (dr == 0)
                    dir = DIR_RANK;
                else if (df == 0)
                    dir = DIR_FILE;
            }
            direction_table[a][b] = dir;

            u64 between = 0;
            // The signs of df and dr are the one-square step from a towards b. The walk below ends
            // only if b lies on that line, hence the test of dir first.
            int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
            if (dir != DIR_NONE)
                for (int f = File(a) + sf, r = Rank(a) + sr; f != File(b) || r != Rank(b); f += sf, r += sr)
                    between |= Bit(f, r);
            // b itself is included and a is not: for a1 and d4 the set is b2, c3 and d4. With no
            // common line it is b alone.
            interpose_mask[a][b] = square_bit[b] | between;

            // a is the king, b the checker.
            u64 evade = 0;
            if (a != b) {
                evade = king_attacks[a];
                // Drops the king's neighbours on the line through the checker, both towards it and
                // directly away, since a slider also attacks the square behind the king. With the
                // king on e1 and the checker on e8, e2 goes and d1, f1, d2 and f2 stay.
                if (dir != DIR_NONE) evade &= ~(Bit(File(a) + sf, Rank(a) + sr) | Bit(File(a) - sf, Rank(a) - sr));
                // An adjacent checker was dropped with the line above; it comes back because the
                // king may capture it.
                evade |= king_attacks[a] & square_bit[b];
            }
            evasion_king_mask[a][b] = evade;
        }
}

void InitFileRankTables() {
    for (int i = 0; i < 8; i++) {
        files_right[i] = files_left[i] = adjacent_files[i] = 0;
        ranks_from[i] = ranks_below[i] = ranks_upto[i] = ranks_above[i] = 0;
        for (int j = 0; j < 8; j++) {
            // For i = 3, ranks_above gets rank indexes 4 to 7 and ranks_below 0 to 2; ranks_from
            // and ranks_upto also take index 3 itself.
            if (j > i) files_right[i] |= file_mask[j], ranks_above[i] |= rank_mask[j];
            if (j < i) files_left[i] |= file_mask[j], ranks_below[i] |= rank_mask[j];
            if (j >= i) ranks_from[i] |= rank_mask[j];
            if (j <= i) ranks_upto[i] |= rank_mask[j];
            if (j == i - 1 || j == i + 1) adjacent_files[i] |= file_mask[j];
        }
    }
}

void InitPawnTables() {
    for (int s = 0; s < 64; s++) {
        int f = File(s), r = Rank(s);
        front_white[s] = file_mask[f] & ranks_above[r];
        front_black[s] = file_mask[f] & ranks_below[r];
        u64 three_files = file_mask[f] | adjacent_files[f];
        passed_mask_white[s] = three_files & ranks_above[r];
        passed_mask_black[s] = three_files & ranks_below[r];
        // Unlike the passed-pawn masks, these two include the square's own rank, so pawns standing
        // side by side count.
        adjacent_up[s] = adjacent_files[f] & ranks_from[r];
        adjacent_down[s] = adjacent_files[f] & ranks_upto[r];
        adjacent_near[s] = 0;
        for (int dr = -2; dr <= 2; dr++)
            if (r + dr >= 0 && r + dr < 8) adjacent_near[s] |= adjacent_files[f] & rank_mask[r + dr];
        file_rest[s] = file_mask[f] & square_clear[s];
        // The file test stops s - 2 from wrapping to the rank below.
        square_two_left[s] = f >= 2 ? square_bit[s - 2] : 0;
        // Files a to d look towards the h-file, files e to h towards the a-file.
        inward_diagonals[s] = f <= 3 ? Ray(s, 1, 1) | Ray(s, 1, -1) : Ray(s, -1, 1) | Ray(s, -1, -1);

        // Pawn races: moves to promotion against the king's distance to the promotion square.
        int moves_white = r == 1 ? 5 : 7 - r;
        int moves_black = r == 6 ? 5 : r;
        outside_square_white[s] = far_outside_square_white[s] = 0;
        outside_square_black[s] = far_outside_square_black[s] = 0;
        for (int u = 0; u < 64; u++) {
            int file_distance = std::abs(File(u) - f);
            // A king needs the larger of its file and rank distances to reach the promotion
            // square, here on rank index 7 for White and 0 for Black.
            int dw = file_distance > 7 - Rank(u) ? file_distance : 7 - Rank(u);
            int db = file_distance > Rank(u) ? file_distance : Rank(u);
            // A pawn on e4 needs 4 moves. A king on a4 is 4 moves from e8 and so not outside, one
            // on a3 is 5 away and is outside, and the far table needs a distance of 6, as from a2.
            if (dw > moves_white) outside_square_white[s] |= square_bit[u];
            if (dw > moves_white + 1) far_outside_square_white[s] |= square_bit[u];
            if (db > moves_black) outside_square_black[s] |= square_bit[u];
            if (db > moves_black + 1) far_outside_square_black[s] |= square_bit[u];
        }
        u64 escort = EscortFiles(f);
        // A pawn on e5 gives d7, e7 and f7; from e6 onwards d8, e8 and f8 are added. Further back
        // the zone is empty.
        king_escort_white[s] = r >= 5 ? escort & (rank_mask[6] | rank_mask[7]) : r == 4 ? escort & rank_mask[6] : 0;
        king_escort_black[s] = r <= 2 ? escort & (rank_mask[0] | rank_mask[1]) : r == 3 ? escort & rank_mask[1] : 0;
    }
}

// The subset of mask numbered index (bits of index placed on the mask's squares in order).
u64 MaskSubset(u64 mask, int index) {
    u64 subset = 0;
    for (int bit = 0; mask; bit++) {
        // Isolates the lowest set bit. With squares 1, 4 and 6 in the mask, index 5 (binary 101)
        // selects squares 1 and 6, so counting through the indexes yields each subset once.
        u64 lowest = mask & (0 - mask);
        if (index & (1 << bit)) subset |= lowest;
        mask &= mask - 1;
    }
    return subset;
}

// Packs the squares' tables one after another into a single array, 2^bits entries for a mask of
// that many squares. The table must have room for the sum over 64 squares.
void FillMagics(MagicRecord* records, u64* table, const u64* magics, u64 (*mask_of)(int), u64 (*slow)(u64, int)) {
    u64* next = table;
    for (int s = 0; s < 64; s++) {
        MagicRecord& m = records[s];
        m.mask = mask_of(s);
        // The software count is called directly, so this does not depend on popcount_fn having
        // been chosen.
        int bits = PopcountSoftware(m.mask);
        m.magic = magics[s];
        // Keeps the top bits of the product as the index. A rook on a1 has 12 mask squares, so the
        // shift is 52 and the index runs from 0 to 4095.
        m.shift = 64 - bits;
        m.attacks = next;
        next += 1ULL << bits;
        for (int i = 0; i < (1 << bits); i++) {
            u64 occ = MaskSubset(m.mask, i);
            // The index formula must match the one in BishopAttacks and RookAttacks. Occupancies
            // that share an index must have equal attacks, or the later one would overwrite the
            // earlier; the magics have to guarantee that.
            m.attacks[(occ * m.magic) >> m.shift] = slow(occ, s);
        }
    }
}

}  // namespace

u64 BishopAttacksSlow(u64 occ, int s) { return SlideAttacks(occ, s, DIAGONAL_DIRS); }
u64 RookAttacksSlow(u64 occ, int s) { return SlideAttacks(occ, s, ORTHOGONAL_DIRS); }

// Edge squares are left out because a man there cannot shorten the ray any further. This keeps the
// tables small.
u64 BishopMask(int s) { return line_diagonal[s] & 0x007e7e7e7e7e7e00ULL; }

// An edge is dropped only when the rook is not standing on it: from a1 the mask must keep b1 to g1
// and a2 to a7, where blockers matter.
u64 RookMask(int s) {
    u64 edges = 0;
    if (Rank(s) != 0) edges |= rank_mask[0];
    if (Rank(s) != 7) edges |= rank_mask[7];
    if (File(s) != 0) edges |= file_mask[0];
    if (File(s) != 7) edges |= file_mask[7];
    return line_orthogonal[s] & ~edges & ~square_bit[s];
}

void InitMagics() {
    FillMagics(bishop_magic, bishop_attack_table, BISHOP_MAGICS, BishopMask, BishopAttacksSlow);
    FillMagics(rook_magic, rook_attack_table, ROOK_MAGICS, RookMask, RookAttacksSlow);
}

void InitBitboards() {
    // The order matters: InitTwoSquareTables reads square_bit and king_attacks, InitPawnTables
    // reads the file and rank sets, and the magic masks need the line tables.
    InitSquareTables();
    InitTwoSquareTables();
    InitFileRankTables();
    InitPawnTables();
    // Set just before InitZobrist so that it starts from the same state on each call.
    random_state = 1;
    InitZobrist();
    InitMagics();
}
