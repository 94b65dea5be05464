/*
 * Derives the rest of a position from its board array and checks the result. InitPosition sums
 * material and piece-square values, fills the bitboards and starts the keys in one pass, then
 * validates men and castling rights, finishes the keys and calls AttackInfo, whose maps feed the
 * last king checks. AttackInfo seeds the maps with the kings, then adds pieces and pawns. The
 * first failing check sends its text and returns, leaving position_valid 0 and later fields not
 * updated.
 */
#include "board/setup.h"

#include "board/bitboards.h"
#include "board/pst_table.h"
#include "board/side.h"
#include "board/zobrist.h"

// Above the phase byte, each weight is the product of the count ranges before it: white queen 1,
// black queen 2, white rook 4, black rook 12. Two white queens would give index 2, the same as one
// black queen, so counts past INDEX_LIMIT set MATERIAL_UNUSABLE. The full starting set gives index
// 419903 and phase 32.
const i32 material_increment[16] = {
    0, 0x144000, 0x24001, 0, 0x2401, 0x4801,  0x403, 0x106,  // White
    0, 0xb64000, 0x6c001, 0, 0x9001, 0x12001, 0xc03, 0x206,  // Black
};

u8 position_valid;
i32* piece_square_table;

void PositionError(const char* text) { Send("info string errore posizionale: %s\n", text); }

namespace {
// Most men of a kind the material-table index can count, by piece code (0: not counted).
constexpr int INDEX_LIMIT[16] = {0, 0, 2, 0, 1, 1, 2, 1, 0, 0, 2, 0, 1, 1, 2, 1};

int Count(const Position* pos, int code) { return Popcount(pos->bitboards[code]); }

// Validation of the men; returns the first failing check's text, or nullptr.
const char* MenError(const Position* pos) {
    if (Count(pos, W_KING) != 1) return "re bianco != 1";
    if (Count(pos, B_KING) != 1) return "re nero != 1";
    static const struct {
        int code;
        int limit;
        const char* white_text;
        const char* black_text;
    } checks[] = {
        {W_QUEEN, 9, "donna bianca > 9", "donna nera > 9"},
        {W_ROOK, 10, "torre bianco > 10", "torre nero > 10"},
        {W_LIGHT, 9, "chiaro bianco > 9", "chiaro nero > 9"},
        {W_DARK, 9, "scuro bianco > 9", "scuro nero > 9"},
        {-1, 10, "alfiere bianco > 10", "alfiere nero > 10"},  // both bishop codes
        {W_KNIGHT, 10, "cavallo bianco > 10", "cavallo nero > 10"},
        {W_PAWN, 8, "pedone bianco > 8", "pedone nero > 8"},
        {WHITE_MEN, 16, "pezzo bianco > 16", "pezzo nero > 16"},
    };
    // Limits for queens, rooks, bishops and knights are the starting number plus eight promotions,
    // such as 1 + 8 queens. Adding 8 to a White code gives the Black slot, for WHITE_MEN too.
    for (const auto& c : checks) {
        int white = c.code < 0 ? Count(pos, W_LIGHT) + Count(pos, W_DARK) : Count(pos, c.code);
        int black = c.code < 0 ? Count(pos, B_LIGHT) + Count(pos, B_DARK) : Count(pos, c.code + 8);
        if (white > c.limit) return c.white_text;
        if (black > c.limit) return c.black_text;
    }
    constexpr u64 BACK_RANKS = 0xff000000000000ffULL;
    if ((pos->bitboards[W_PAWN] | pos->bitboards[B_PAWN]) & BACK_RANKS) return "pedone traversa prima o ottava";
    return nullptr;
}

// A right passes only with king and rook on their home squares, because PseudoLegal goes by the
// right without looking for the rook.
bool CastlingConsistent(const Position* pos, u8 castling) {
    const u8* b = pos->board;
    constexpr int A1 = 0, E1 = 4, H1 = 7, A8 = 56, E8 = 60, H8 = 63;
    if ((castling & CASTLE_WK) && (b[E1] != W_KING || b[H1] != W_ROOK)) return false;
    if ((castling & CASTLE_WQ) && (b[E1] != W_KING || b[A1] != W_ROOK)) return false;
    if ((castling & CASTLE_BK) && (b[E8] != B_KING || b[H8] != B_ROOK)) return false;
    if ((castling & CASTLE_BQ) && (b[E8] != B_KING || b[A8] != B_ROOK)) return false;
    return true;
}

// Knights and sliders of one side against the enemy king.
template <Color Us> void PieceAttacks(Position* pos) {
    typedef SideTraits<Us> S;
    PlyState* p = pos->ply;
    const u64 occ = pos->bitboards[ALL_MEN];
    const int king = S::EnemyKing(pos);
    const u64 king_bit = 1ULL << king;
    // These references write into the record and the loops only OR into them, so AttackInfo must
    // set the starting values first.
    u64& attacks = S::OwnAttacks(p);
    u64& checkers = S::EnemyCheckers(p);
    u64& blockers = S::OwnBlockers(p);
    u8* xray = S::OwnXray(pos);

    for (u64 b = pos->bitboards[S::KNIGHT]; b;) {
        int s = PopLowest(&b);
        attacks |= knight_attacks[s];
        if (knight_attacks[s] & king_bit) checkers |= 1ULL << s;
    }
    // A lone man between a slider and the king: a discovered-check candidate if ours, pinned if not.
    auto pin = [&](int s, u64 x) {
        // x is where the slider's reach meets the king's. With a rook on a1 and the king on a8, a
        // lone man on a4 stops both, so x is a4; with men on a3 and a5 the reaches stop apart and
        // x is 0.
        blockers |= x;
        // AttackInfo does not clear xray, so an entry has meaning only while its square's blockers
        // bit is set.
        if (x) xray[LowestSquare(x)] = static_cast<u8>(s);
    };
    for (u64 b = pos->bitboards[S::LIGHT] | pos->bitboards[S::DARK]; b;) {
        int s = PopLowest(&b);
        u64 a = BishopAttacks(occ, s);
        attacks |= a;
        if (a & king_bit)
            checkers |= 1ULL << s;
        else if (line_diagonal[s] & king_bit)
            pin(s, BishopAttacks(occ, king) & a);
    }
    for (u64 b = pos->bitboards[S::ROOK]; b;) {
        int s = PopLowest(&b);
        u64 a = RookAttacks(occ, s);
        attacks |= a;
        if (a & king_bit)
            checkers |= 1ULL << s;
        else if (line_orthogonal[s] & king_bit)
            pin(s, RookAttacks(occ, king) & a);
    }
    for (u64 b = pos->bitboards[S::QUEEN]; b;) {
        int s = PopLowest(&b);
        // Kept apart because the pin test may use only the line shared with the king; otherwise
        // the queen's rank could cross a diagonal of the king and mark a square off that line.
        u64 diagonal = BishopAttacks(occ, s), orthogonal = RookAttacks(occ, s);
        attacks |= diagonal | orthogonal;
        if ((diagonal | orthogonal) & king_bit)
            checkers |= 1ULL << s;
        else if (line_diagonal[s] & king_bit)
            pin(s, BishopAttacks(occ, king) & diagonal);
        else if (line_orthogonal[s] & king_bit)
            pin(s, RookAttacks(occ, king) & orthogonal);
    }
}
}  // namespace

void AttackInfo(Position* pos) {
    PlyState* p = pos->ply;
    const int wk = pos->white_king, bk = pos->black_king;
    p->blockers_white = p->blockers_black = 0;

    // Kings: each counts as a checker of the other when they touch.
    p->attacks_white = king_attacks[wk];
    p->checkers_black = (king_attacks[wk] >> bk & 1) ? 1ULL << wk : 0;
    p->attacks_black = king_attacks[bk];
    p->checkers_white = (king_attacks[bk] >> wk & 1) ? 1ULL << bk : 0;

    PieceAttacks<White>(pos);
    PieceAttacks<Black>(pos);

    // Pawns.
    const u64 not_a = ~file_mask[0], not_h = ~file_mask[7];
    const u64 wp = pos->bitboards[W_PAWN], bp = pos->bitboards[B_PAWN];
    const u64 wk_bit = 1ULL << wk, bk_bit = 1ULL << bk;
    // Masking the edge file stops wrap-around: a pawn on h2, bit 15, shifted by 9 would land on
    // a4, bit 24.
    p->attacks_white |= (wp & not_a) << 7 | (wp & not_h) << 9;
    // Shifts the king back to the squares a checking pawn would stand on: e8, bit 60, gives f7,
    // bit 53, and d7, bit 51.
    p->checkers_black |= (wp & not_a & bk_bit >> 7) | (wp & not_h & bk_bit >> 9);
    p->attacks_black |= (bp & not_h) >> 7 | (bp & not_a) >> 9;
    p->checkers_white |= (bp & not_h & wk_bit << 7) | (bp & not_a & wk_bit << 9);
}

void InitPosition(Position* pos) {
    PlyState* p = pos->ply;
    position_valid = 0;
    for (int i = 0; i < 16; i++) pos->bitboards[i] = 0;
    p->key = p->pawn_key = 0;
    p->material = 0;
    p->pst = 0;

    // Men: keys, material, piece-square sum, bitboards.
    u32 material = 0;
    u32 pst = 0;  // packed halves summed in unsigned arithmetic
    for (int s = 0; s < 64; s++) {
        int c = pos->board[s];
        if (!c) continue;
        pst += static_cast<u32>(PstValue(c, s));
        p->key ^= zobrist_piece[c][s];
        if (c == W_PAWN || c == B_PAWN) p->pawn_key ^= zobrist_piece[c][s];
        material += static_cast<u32>(material_increment[c]);
        pos->bitboards[c] |= 1ULL << s;
    }
    p->pst = static_cast<i32>(pst);
    pos->bitboards[WHITE_MEN] = pos->bitboards[BLACK_MEN] = 0;
    for (int c = 1; c < 8; c++) {
        pos->bitboards[WHITE_MEN] |= pos->bitboards[c];
        pos->bitboards[BLACK_MEN] |= pos->bitboards[c + 8];
    }
    pos->bitboards[ALL_MEN] = pos->bitboards[WHITE_MEN] | pos->bitboards[BLACK_MEN];

    // More men of a kind than the material index counts.
    for (int c = 1; c < 16; c++)
        if (INDEX_LIMIT[c] && Count(pos, c) > INDEX_LIMIT[c]) material |= MATERIAL_UNUSABLE;
    p->material = material;

    // Validation of the men.
    if (const char* error = MenError(pos)) {
        PositionError(error);
        return;
    }
    // Must follow MenError, which ensures exactly one bit in each king set.
    pos->white_king = static_cast<u8>(LowestSquare(pos->bitboards[W_KING]));
    pos->black_king = static_cast<u8>(LowestSquare(pos->bitboards[B_KING]));
    if (!CastlingConsistent(pos, p->castling)) {
        PositionError("arrocco illegale");
        return;
    }

    // Keys: rights, 50-move term, en passant, kings in the pawn key, side.
    p->key ^= zobrist_castle[p->castling & 15];
    p->key ^= Rule50Term(p->rule50);
    // ep_square 0 means none, and only the file enters the key: e3, square 20, uses entry 4.
    if (p->ep_square) p->key ^= zobrist_ep[p->ep_square & 7];
    p->pawn_key ^= PAWN_KEY_BASE ^ zobrist_castle[p->castling & 15] ^ zobrist_piece[W_KING][pos->white_king] ^
                   zobrist_piece[B_KING][pos->black_king];
    if (pos->white_to_move) p->key ^= SIDE_KEY;

    AttackInfo(pos);
    if (pos->white_to_move && (p->attacks_white >> pos->black_king & 1)) {
        PositionError("bianco cattura re");
        return;
    }
    if (!pos->white_to_move && (p->attacks_black >> pos->white_king & 1)) {
        PositionError("nero catture re");
        return;
    }
    // The two tests above leave no checkers on the king of the side not to move, so this concerns
    // the side to move; one or two checkers pass.
    if (Popcount(p->checkers_white) >= 3 || Popcount(p->checkers_black) >= 3) {
        PositionError("InCheck from 3 pieces");
        return;
    }
    position_valid = 1;
}
