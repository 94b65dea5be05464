// Static index tables, collection of a position's men and the position-to-index routines.
#include "tablebases/index.h"

#include <algorithm>
#include <cstring>

#include "board/bitboards.h"
#include "tablebases/registry.h"

u8 board_transform[8][64];
// Indexed by the side-to-move king, then the other king; the value selects the row of
// board_transform.
u8 symmetry_choice[64][64];
u8 pawn_map[PAWN_MAPS][64];
// In both king-pair tables -1 marks a pair that gets no number: the kings touch or coincide, or
// the other king lies outside the reduced area.
i16 king_pair_pawnless[64][64];
i16 king_pair_pawns[64][64];
// Numbers of unordered sets of two or three different squares: the order of the arguments does not
// matter.
u16 pair_rank[64][64];
u16 triple_rank[64][64][64];
u8 triple_square_order[TRIPLE_ORDERS][64];
char total_index_prefix[8];

namespace {

constexpr u64 FILE_A = 0x0101010101010101ULL;
constexpr u64 FILE_H = FILE_A << 7;

// Binomial coefficients C(n, k) for n < 64, k <= 4.
u32 choose[64][5];

// Squares count along the ranks from a1 = 0, so the low three bits are the file and the next three
// the rank. Flipping on the long diagonal swaps the two: b1 (1) becomes a2 (8).
int FileMirror(int s) { return s ^ 7; }
int RankMirror(int s) { return s ^ 56; }
int DiagonalFlip(int s) { return (File(s) << 3) | Rank(s); }
// Also true when both kings are given the same square.
bool KingsTouch(int a, int b) { return std::abs(File(a) - File(b)) <= 1 && std::abs(Rank(a) - Rank(b)) <= 1; }

// Square order of each tablebase code in a triple base.
constexpr u8 ORDER_OF_CODE[16] = {ORDER_GENERAL, ORDER_PAWN,       ORDER_GENERAL, ORDER_GENERAL,
                                  ORDER_BISHOP,  ORDER_BISHOP,     ORDER_GENERAL, ORDER_GENERAL,
                                  ORDER_PAIR,    ORDER_PAWN_OTHER, ORDER_GENERAL, ORDER_GENERAL,
                                  ORDER_BISHOP,  ORDER_BISHOP,     ORDER_GENERAL, ORDER_GENERAL};

// Each quadrant in 2 x 2 blocks from its corner.
constexpr u8 GENERAL_ORDER[64] = {0,  8,  1,  9,  16, 24, 17, 25, 2,  10, 3,  11, 18, 26, 19, 27,
                                  56, 48, 57, 49, 40, 32, 41, 33, 58, 50, 59, 51, 42, 34, 43, 35,
                                  7,  15, 6,  14, 23, 31, 22, 30, 5,  13, 4,  12, 21, 29, 20, 28,
                                  63, 55, 62, 54, 47, 39, 46, 38, 61, 53, 60, 52, 45, 37, 44, 36};

}  // namespace

// Fills the tables the index routines read. The binomials come first, because the pair and triple
// ranks at the end are built from them.
void IndexTablesInit(int) {
    for (int n = 0; n < 64; n++)
        for (int k = 0; k <= 4; k++) {
            u64 r = 1;
            // Each step turns C(n, i) into C(n, i + 1), so the division leaves no remainder: for
            // C(5, 3) r runs 5, 10, 10.
            for (int i = 0; i < k; i++) r = r * u64(n - i) / u64(i + 1);
            choose[n][k] = n < k ? 0 : u32(r);
        }

    for (int c = 0; c < 8; c++)
        for (int s = 0; s < 64; s++) {
            // The mirrors come before the flip. symmetry_choice tests the diagonal on mirrored
            // squares and depends on this order.
            int t = s;
            if (c & TRANSFORM_FILES) t = FileMirror(t);
            if (c & TRANSFORM_RANKS) t = RankMirror(t);
            if (c & TRANSFORM_FLIP) t = DiagonalFlip(t);
            board_transform[c][s] = u8(t);
        }
    for (int s = 0; s < 64; s++) {
        // Pawns allow no diagonal flip, since it would turn their direction of travel; only the
        // two mirrors and their combination are kept.
        pawn_map[0][s] = u8(s);
        pawn_map[PAWN_MAP_RANKS][s] = u8(RankMirror(s));
        pawn_map[PAWN_MAP_FILES][s] = u8(FileMirror(s));
        pawn_map[PAWN_MAP_RANKS | PAWN_MAP_FILES][s] = u8(RankMirror(FileMirror(s)));
    }

    // Symmetry choice: the other king into a1-d1-d4, then the side-to-move king on or below a1-h8.
    for (int k = 0; k < 64; k++)
        for (int o = 0; o < 64; o++) {
            // Example: kings on a1 (k) and b7 (o). The rank mirror gives a8 and b2; b2 lies on the
            // diagonal and a8 above it, so the flip is added and the kings end on h1 and b2.
            int c = 0, kk = k, oo = o;
            if (File(oo) >= 4) c |= TRANSFORM_FILES, kk = FileMirror(kk), oo = FileMirror(oo);
            if (Rank(oo) >= 4) c |= TRANSFORM_RANKS, kk = RankMirror(kk), oo = RankMirror(oo);
            if (File(oo) < Rank(oo) || (File(oo) == Rank(oo) && File(kk) < Rank(kk))) c |= TRANSFORM_FLIP;
            symmetry_choice[k][o] = u8(c);
        }

    // King pairs numbered by the other king's square, then the side-to-move king's.
    int pawnless = 0, pawns = 0;
    // The loop order fixes the numbers and with them every position index, so it must not be
    // swapped.
    for (int o = 0; o < 64; o++)
        for (int k = 0; k < 64; k++) {
            const bool touch = KingsTouch(k, o);
            const bool triangle = File(o) <= 3 && Rank(o) <= File(o);
            // With the other king on the diagonal, the flip leaves it in place, so only the half
            // with the side-to-move king on or below the diagonal is numbered. This must agree
            // with the flip rule above.
            const bool below = File(o) != Rank(o) || File(k) >= Rank(k);
            // This gives 462 pairs without pawns and 1806 with them, where only the file mirror
            // reduces the set.
            king_pair_pawnless[k][o] = i16(!touch && triangle && below ? pawnless++ : -1);
            king_pair_pawns[k][o] = i16(!touch && File(o) <= 3 ? pawns++ : -1);
        }

    for (int x = 0; x < 64; x++)
        for (int y = 0; y < 64; y++) {
            // For squares 5 and 2 this is C(5, 2) + 2 = 12. Different squares fill 0 to 2015
            // without gaps; equal squares would share a number with another pair.
            pair_rank[x][y] = u16(choose[std::max(x, y)][2] + std::min(x, y));
            for (int z = 0; z < 64; z++) {
                int v[3] = {x, y, z};
                std::sort(v, v + 3);
                // Squares 1, 4 and 6 give C(6, 3) + C(4, 2) + 1 = 27. The highest set gives 41663,
                // which fits the 16 bits.
                triple_rank[x][y][z] = u16(choose[v[2]][3] + choose[v[1]][2] + v[0]);
            }
        }
    std::strcpy(total_index_prefix, "iCOMP.");
}

void TripleSquareOrdersInit() {
    // GENERAL_ORDER lists squares by number; the table needs the inverse. Entry 4 is square 16, so
    // square 16 gets number 4.
    for (int i = 0; i < 64; i++) triple_square_order[ORDER_GENERAL][GENERAL_ORDER[i]] = u8(i);
    // Bishops: dark squares by rising rank + file, then light squares by falling file - rank,
    // each diagonal from its highest rank down.
    int number = 0;
    // Dark squares have an even rank + file and take the numbers 0 to 31, light squares 32 to 63.
    for (int sum = 0; sum <= 14; sum += 2)
        for (int r = 7; r >= 0; r--)
            if (sum - r >= 0 && sum - r <= 7) triple_square_order[ORDER_BISHOP][r * 8 + sum - r] = u8(number++);
    for (int diff = 7; diff >= -7; diff -= 2)
        for (int r = 7; r >= 0; r--)
            if (r + diff >= 0 && r + diff <= 7) triple_square_order[ORDER_BISHOP][r * 8 + r + diff] = u8(number++);
    for (int s = 0; s < 64; s++) {
        // Pawn squares beyond their ranks never occur; they keep their file and stay inside the table.
        triple_square_order[ORDER_PAWN][s] = u8((s - 8) & 63);
        // Ranks are counted from the far side: a7 gets 0 and a2 gets 40.
        triple_square_order[ORDER_PAWN_OTHER][s] = u8(((6 - Rank(s)) * 8 + File(s)) & 63);
        triple_square_order[ORDER_PAIR][s] = u8((s - 8) & 63);
    }
}

// Lists the men other than the kings in rising square order. pair_choice is input: it must be set
// before the call, to 0 for no pairs, and is left unchanged. False means more men than slots, with
// the arrays partly filled.
bool TablebaseCollectPieces(const Position* pos, TablebasePieces* pieces) {
    pieces->white_king = pos->white_king;
    pieces->black_king = pos->black_king;
    pieces->white_to_move = pos->white_to_move;
    pieces->has_pawns = 0;
    pieces->count = 0;
    std::memset(pieces->codes, 0, sizeof pieces->codes);
    std::memset(pieces->squares, 0, sizeof pieces->squares);
    u64 men = pos->bitboards[ALL_MEN] & ~((1ULL << pos->white_king) | (1ULL << pos->black_king));
    while (men) {
        const int s = PopLowest(&men);
        int code = pos->board[s];
        if (code == W_DARK || code == B_DARK) code -= 1;  // either bishop colour is one code
        // A chosen White pawn and the Black pawn right ahead of it share one slot under the White
        // pawn's square. Squares are popped in rising order, so the Black pawn is still in men and
        // can be removed. The test s < 56 keeps the look ahead on the board.
        if (code == W_PAWN && (pieces->pair_choice >> s & 1) && s < 56 && pos->board[s + 8] == B_PAWN) {
            code = TB_PAIR;
            men &= ~(1ULL << (s + 8));  // the pair's Black pawn
        }
        if (pieces->count == TB_SLOTS) return false;
        pieces->codes[pieces->count] = u8(code);
        pieces->squares[pieces->count] = u8(s);
        pieces->count++;
        if (TbIsPawnCode(code)) pieces->has_pawns = 1;
    }
    return true;
}

// Marks, by the White pawn's square, which blocked pairs to join first: in each run of
// neighbouring files the first and, if there is one, the third. Blocked pawns on a, b and c give b
// = {b, c}, d = {c} and the choice {a, c}. Masking out the h-file keeps the shifts from wrapping
// to the next rank.
u64 BlockedPairFirstChoice(const Position* pos) {
    const u64 a = pos->bitboards[W_PAWN] & (pos->bitboards[B_PAWN] >> 8);
    const u64 b = a & ((a & ~FILE_H) << 1);  // left neighbour blocked too
    const u64 d = b & ((b & ~FILE_H) << 1);  // three in a row
    return (a & ~b) | (d & ~((d & ~FILE_H) << 1));
}

// Drops the lowest chosen pair and asks the caller to collect the men again. Breaking up a pair
// takes one more slot, so with all slots in use there is nothing further to try.
bool BlockedPairNextChoice(TablebasePieces* pieces) {
    if (pieces->pair_choice == 0 || pieces->count == TB_SLOTS) return false;
    pieces->pair_choice &= pieces->pair_choice - 1;
    return true;
}

namespace {

// An empty slot has code 0 and never counts as like another, so runs of empty slots are not ranked
// as men.
bool Alike(const i8* code, int a, int b) {
    for (int j = a + 1; j <= b; j++)
        if (code[j] == 0 || code[j] != code[a]) return false;
    return true;
}

// The digits of both families; Triple selects the triple-base square orders and the constant base.
template <bool Triple, class Base>
bool IndexOf(const TablebasePieces* pieces, const Base* registry, const i32* lookup, int* registry_index,
             u64* digits_index, int* king_pair) {
    // Colours: the side to move is the upper-case side.
    const bool black = !pieces->white_to_move;
    u8 codes[TB_SLOTS];
    for (int j = 0; j < TB_SLOTS; j++) codes[j] = u8(black ? TbFlipCode(pieces->codes[j]) : pieces->codes[j]);
    const i32 entry = lookup[TbLookupKey(codes)];
    if (entry == -1) return false;
    int index = TbLookupIndex(entry);
    const Base* base = &registry[index];
    // A constant triple base needs no digits: its answer is index 0 of its record.
    auto constant = [&](const Base* b, int i) {
        if constexpr (Triple) {
            if (b->value_map[2] == 0) {
                *registry_index = i;
                *digits_index = 0;
                *king_pair = 0;
                return true;
            }
        }
        return false;
    };
    // A group's member, found below, decides for itself.
    if (base->file_slot < 0 && constant(base, index)) return true;

    // Men in registry slot order.
    const u32 permutation = TbLookupPermutation(entry);
    int square[TB_SLOTS];
    for (int j = 0; j < TB_SLOTS; j++) square[j] = pieces->squares[TbPermutationField(permutation, j)];

    // Board symmetry and king pair.
    int own_king = black ? pieces->black_king : pieces->white_king;
    int other_king = black ? pieces->white_king : pieces->black_king;
    int pair;
    if (pieces->has_pawns) {
        const int m = (black ? PAWN_MAP_RANKS : 0) | (File(other_king) >= 4 ? PAWN_MAP_FILES : 0);
        const u8* map = pawn_map[m];
        own_king = map[own_king];
        other_king = map[other_king];
        for (int j = 0; j < TB_SLOTS; j++) {
            square[j] = map[square[j]];
            // The pair keeps the lower pawn's square, which the rank mirror has changed.
            if (black && base->slot_code[j] == TB_PAIR) square[j] -= 8;
        }
        pair = king_pair_pawns[own_king][other_king];
    } else {
        const u8* map = board_transform[symmetry_choice[own_king][other_king]];
        own_king = map[own_king];
        other_king = map[other_king];
        for (int j = 0; j < TB_SLOTS; j++) square[j] = map[square[j]];
        pair = king_pair_pawnless[own_king][other_king];
    }
    if (pair < 0) return false;

    // Square numbers of each slot.
    int number[TB_SLOTS];
    for (int j = 0; j < TB_SLOTS; j++) {
        const int code = base->slot_code[j];
        if (code == 0)
            number[j] = 0;
        else if constexpr (Triple)
            number[j] = triple_square_order[ORDER_OF_CODE[code]][square[j] & 63];
        else
            number[j] = TbIsPawnCode(code) ? square[j] - 8 : square[j];
    }

    // Sub-base of the file class.
    if (base->file_slot >= 0) {
        auto file_class = [](int n) { return std::min(n & 7, 7 - (n & 7)); };
        int cls = file_class(number[base->file_slot]);
        if (base->pair_slot >= 0) cls = (cls & 1) + 2 * (file_class(number[base->pair_slot]) & 1);
        const u16 member = base->group_members[cls];
        if (member == TB_NO_MEMBER) return false;
        index = member;
        base = &registry[index];
        if (constant(base, index)) return true;
    }

    // Digits: shifts, then like men.
    u32 d[TB_SLOTS];
    for (int j = 0; j < TB_SLOTS; j++) d[j] = u32(number[j]) >> base->slot_shift[j];
    const i8* code = base->slot_code;
    if (Alike(code, 0, 3)) {
        u32 s[TB_SLOTS] = {d[0], d[1], d[2], d[3]};
        // Four values: a sorting network of five exchanges.
        auto order = [&s](int a, int b) {
            if (s[a] > s[b]) std::swap(s[a], s[b]);
        };
        order(0, 1), order(2, 3), order(0, 2), order(1, 3), order(1, 2);
        d[0] = choose[s[3] & 63][4] + choose[s[2] & 63][3] + choose[s[1] & 63][2] + s[0];
        d[1] = d[2] = d[3] = 0;
    } else if (Alike(code, 0, 2)) {
        d[0] = triple_rank[d[0] & 63][d[1] & 63][d[2] & 63];
        d[1] = d[2] = 0;
    } else if (Alike(code, 1, 3)) {
        d[1] = triple_rank[d[1] & 63][d[2] & 63][d[3] & 63];
        d[2] = d[3] = 0;
    } else {
        for (int j = 0; j < TB_SLOTS - 1; j++)
            if (Alike(code, j, j + 1)) {
                d[j] = pair_rank[d[j] & 63][d[j + 1] & 63];
                d[j + 1] = 0;
            }
    }

    // Mixed-radix number; a digit beyond its slot's factor comes only from a name the index cannot serve.
    u64 digits = 0;
    for (int j = 0; j < TB_SLOTS; j++) {
        if (d[j] >= base->slot_factor[j]) return false;
        digits = digits * base->slot_factor[j] + d[j];
    }
    *registry_index = index;
    *digits_index = digits;
    *king_pair = pair;
    return true;
}

}  // namespace

bool TripleIndex(const TablebasePieces* pieces, int* registry_index, u64* position_index) {
    u64 digits;
    int pair;
    if (!IndexOf<true>(pieces, triple_registry, triple_lookup, registry_index, &digits, &pair)) return false;
    // The king pair is the most significant digit.
    u64 placements = 1;
    // The factors come from the entry IndexOf settled on, which may be a file-class member. With
    // 48 * 64 = 3072 placements, king pair 2 and digits 330 the index is 6474.
    for (u64 factor : triple_registry[*registry_index].slot_factor) placements *= factor;
    *position_index = u64(pair) * placements + digits;
    return true;
}

// Unlike TripleIndex, this hands the king pair back separately, and position_index holds the
// digits alone. The outputs are set only when it returns true.
bool TotalIndex(const TablebasePieces* pieces, int* registry_index, u64* position_index, int* king_pair) {
    return IndexOf<false>(pieces, total_registry, total_lookup, registry_index, position_index, king_pair);
}
