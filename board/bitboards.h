// Static bitboard, line and magic attack tables, built once and read-only afterwards.
#pragma once

#include "board/types.h"

extern u64 square_bit[64];
extern u64 square_clear[64];
extern u64 line_diagonal[64];
extern u64 line_orthogonal[64];
extern u64 off_orthogonal[64];
extern u64 off_diagonal[64];
extern u64 pawn_attacks_white[64];
extern u64 pawn_attacks_black[64];
extern u64 king_attacks[64];
extern u64 knight_attacks[64];

// 1 a1-h8 diagonal, 0 a8-h1 diagonal, 2 rank, 3 file, 37 no line.
constexpr u8 DIR_DIAG_UP = 1, DIR_DIAG_DOWN = 0, DIR_RANK = 2, DIR_FILE = 3, DIR_NONE = 37;
// Symmetric in its two squares; a square paired with itself gives DIR_NONE.
extern u8 direction_table[64][64];
// Indexed by king square, then checker: the squares where another man can end the check by
// blocking or capturing.
extern u64 interpose_mask[64][64];
extern u64 evasion_king_mask[64][64];

extern const u64 file_mask[8];
extern const u64 rank_mask[8];
extern u64 files_right[8];
extern u64 files_left[8];
extern u64 adjacent_files[8];
extern u64 ranks_from[8];
extern u64 ranks_below[8];
extern u64 ranks_upto[8];
extern u64 ranks_above[8];

extern u64 front_white[64];
extern u64 front_black[64];
extern u64 passed_mask_white[64];
extern u64 passed_mask_black[64];
extern u64 adjacent_up[64];
extern u64 adjacent_down[64];
extern u64 adjacent_near[64];
extern u64 file_rest[64];
extern u64 square_two_left[64];
extern u64 inward_diagonals[64];

// In these four tables the index is the pawn's square and the set bits are squares of the opposing
// king.
extern u64 outside_square_white[64];
extern u64 far_outside_square_white[64];
extern u64 outside_square_black[64];
extern u64 far_outside_square_black[64];
extern u64 king_escort_white[64];
extern u64 king_escort_black[64];

// One square's lookup: the occupancy under mask is multiplied by magic and shifted right by shift
// to index attacks, which points into the shared table.
struct MagicRecord {
    u64 mask;
    u64 magic;
    i32 shift;
    u64* attacks;
};
extern MagicRecord bishop_magic[64];
extern MagicRecord rook_magic[64];
// The sum of 2^bits over the bishop masks: 4 * 64 + 44 * 32 + 12 * 128 + 4 * 512 = 5248. For the
// rook it is 4 * 4096 + 24 * 2048 + 36 * 1024 = 102400.
constexpr int BISHOP_ATTACK_ENTRIES = 5248;
constexpr int ROOK_ATTACK_ENTRIES = 102400;
// Storage carved from the slab (rook first).
extern u64* bishop_attack_table;
extern u64* rook_attack_table;
extern const u64 BISHOP_MAGICS[64];
extern const u64 ROOK_MAGICS[64];

// Men outside the mask are cleared first, as they would disturb the product. The result includes
// the first man on each ray, of either colour.
inline u64 BishopAttacks(u64 occ, int s) {
    const MagicRecord& m = bishop_magic[s];
    return m.attacks[((occ & m.mask) * m.magic) >> m.shift];
}
inline u64 RookAttacks(u64 occ, int s) {
    const MagicRecord& m = rook_magic[s];
    return m.attacks[((occ & m.mask) * m.magic) >> m.shift];
}
inline u64 QueenAttacks(u64 occ, int s) { return BishopAttacks(occ, s) | RookAttacks(occ, s); }

u64 BishopAttacksSlow(u64 occ, int s);
u64 RookAttacksSlow(u64 occ, int s);
u64 BishopMask(int s);
u64 RookMask(int s);

void InitBitboards();
void InitMagics();

// Population count chosen at start-up.
typedef int (*PopcountFn)(u64);
// Must be set before the first call of Popcount, which calls through it without a test.
extern PopcountFn popcount_fn;
inline int Popcount(u64 b) { return popcount_fn(b); }
int PopcountHardware(u64 b);
int PopcountSoftware(u64 b);

// The builtins behind these three helpers are undefined for 0, so callers must test for an empty
// set first.
inline int LowestSquare(u64 b) { return __builtin_ctzll(b); }
inline int HighestSquare(u64 b) { return 63 - __builtin_clzll(b); }
inline int PopLowest(u64* b) {
    int s = __builtin_ctzll(*b);
    *b &= *b - 1;
    return s;
}
