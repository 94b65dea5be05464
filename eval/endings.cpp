// King-and-pawn endings: pawn races, rook-pawn and bare-side draws, the KPK bitbase, stalemate.
#include "eval/endings.h"
#include "board/bitboards.h"

namespace {

// The kind 28 is 0x1c, so a single-pawn ending needs all three masked bits set; the flags do not
// tell whose pawn it is.
constexpr int ENDING_KIND_MASK = 0x1c;
constexpr int ENDING_SINGLE_PAWN = 28;
constexpr int RACE_PER_RANK = 50;
constexpr int RACE_BASE = 150;
constexpr int KPK_PER_RANK = 75;
constexpr int KPK_BASE = 250;
// Squares run from 0 at a1 to 63 at h8, rank by rank, so 63 - s turns the board by 180 degrees.
constexpr int H8 = 63, A8 = 56, H1 = 7, A1 = 0;

u64 KingOrNext(int s) { return king_attacks[s] | square_bit[s]; }

// The side not to move, all pawns blocked and no capture, king without a free square, not in check.
bool Stalemated(const Position* pos, bool white) {
    // Reads the attack maps of the current record, so PawnEnding must have filled them for this
    // position first.
    const PlyState* st = pos->ply;
    // A possible en passant capture is not examined; the position is simply not called stalemate.
    if (st->ep_square) return false;
    const u64 occupied = pos->bitboards[ALL_MEN];
    if (white) {
        const u64 pawns = pos->bitboards[W_PAWN];
        // Single pushes are enough to test, as a double push needs the same square free.
        if ((pawns << 8) & ~occupied) return false;
        for (u64 b = pawns; b;)
            if (pawn_attacks_white[PopLowest(&b)] & pos->bitboards[BLACK_MEN]) return false;
        if (king_attacks[pos->white_king] & ~st->attacks_black) return false;
        return !(st->attacks_black & square_bit[pos->white_king]);
    }
    const u64 pawns = pos->bitboards[B_PAWN];
    if ((pawns >> 8) & ~occupied) return false;
    for (u64 b = pawns; b;)
        if (pawn_attacks_black[PopLowest(&b)] & pos->bitboards[WHITE_MEN]) return false;
    if (king_attacks[pos->black_king] & ~st->attacks_white) return false;
    return !(st->attacks_white & square_bit[pos->black_king]);
}

// The largest rank of a passer that the enemy king cannot stop; reach_white and reach_black
// are the out-of-reach tables for a White and a Black pawn for this side to move.
int UnstoppableWhite(const Position* pos, u8 files, const u64* reach) {
    int best = 0;
    for (int f = 0; f < 8; f++) {
        if (!(files & (1 << f))) continue;
        // Only the most advanced pawn of each flagged file is looked at. The file must hold a
        // white pawn, so the flags have to match the position.
        const int p = HighestSquare(pos->bitboards[W_PAWN] & file_mask[f]);
        // The own king's support is enough by itself. Otherwise no white man may stand in front
        // and the black king must be in the out-of-reach table.
        bool counts = (king_escort_white[p] & square_bit[pos->white_king]) != 0;
        if (!counts && !(front_white[p] & pos->bitboards[WHITE_MEN]))
            counts = (reach[p] & square_bit[pos->black_king]) != 0;
        if (counts && Rank(p) > best) best = Rank(p);
    }
    return best;
}
int UnstoppableBlack(const Position* pos, u8 files, const u64* reach) {
    int best = 0;
    for (int f = 0; f < 8; f++) {
        if (!(files & (1 << f))) continue;
        const int p = LowestSquare(pos->bitboards[B_PAWN] & file_mask[f]);
        bool counts = (king_escort_black[p] & square_bit[pos->black_king]) != 0;
        if (!counts && !(front_black[p] & pos->bitboards[BLACK_MEN]))
            counts = (reach[p] & square_bit[pos->white_king]) != 0;
        // Counted from Black's side, so both results compare directly: a pawn on rank index 2
        // gives 5. Zero means no such passer.
        if (counts && 7 - Rank(p) > best) best = 7 - Rank(p);
    }
    return best;
}

template <Color Us> void PawnEnding(Position* pos, int material, int scale, PawnHashEntry* entry) {
    PlyState* st = pos->ply;
    // Refreshes an entry that belongs to another position; the passed files and pawn score used
    // below come from it.
    if (!PawnEntryValid(pos, entry)) PawnEval(pos, entry);
    st->blockers_white = st->blockers_black = 0;
    const u64 white_pawns = pos->bitboards[W_PAWN], black_pawns = pos->bitboards[B_PAWN];
    const int wk = pos->white_king, bk = pos->black_king;

    // Unstoppable passers (the side to move gains a tempo in the race)
    const int g =
        UnstoppableWhite(pos, entry->white_passed_files, Us == White ? outside_square_white : far_outside_square_white);
    const int b =
        UnstoppableBlack(pos, entry->black_passed_files, Us == White ? far_outside_square_black : outside_square_black);

    const int pst_endgame = Endgame(st->pst);
    // Positive favours White. A scale of 128 keeps the full sum, while 64 turns 300 into 150.
    int w = scale * (material + Endgame(st->pst + entry->pawn_score)) / 128;
    st->checkers_white = st->checkers_black = 0;

    // Pawn race
    if constexpr (Us == White) {
        // With White to move, g = 5 is two steps from promotion; a black pawn in ranks_upto[2]
        // could be as close and cancels the bonus. Otherwise White gains 50 * 5 + 150 = 400.
        if (g > b && !(black_pawns & ranks_upto[7 - g])) w += RACE_PER_RANK * g + RACE_BASE;
        // Black moves second, so it needs a lead of two ranks, and the white pawns that cancel its
        // bonus are sought from one rank further back.
        if (b > g + 1 && !(white_pawns & ranks_from[b - 1])) w -= RACE_PER_RANK * b + RACE_BASE;
    } else {
        if (g > b + 1 && !(black_pawns & ranks_upto[8 - g])) w += RACE_PER_RANK * g + RACE_BASE;
        if (b > g && !(white_pawns & ranks_from[b])) w -= RACE_PER_RANK * b + RACE_BASE;
    }

    // Attack maps
    const u64 white_pawn_attacks = ((white_pawns & ~file_mask[0]) << 7) | ((white_pawns & ~file_mask[7]) << 9);
    const u64 black_pawn_attacks = ((black_pawns & ~file_mask[7]) >> 7) | ((black_pawns & ~file_mask[0]) >> 9);
    st->attacks_white = white_pawn_attacks | king_attacks[wk];
    st->attacks_black = black_pawn_attacks | king_attacks[bk];
    st->checkers_black = white_pawns & pawn_attacks_black[bk];
    st->checkers_white = black_pawns & pawn_attacks_white[wk];
    // Touching kings count as checking each other, so a king that stepped beside the other shows
    // up as in check.
    if (king_attacks[wk] & square_bit[bk]) {
        st->checkers_black |= square_bit[wk];
        st->checkers_white |= square_bit[bk];
    }

    const bool single_pawn = (st->material_flags & ENDING_KIND_MASK) == ENDING_SINGLE_PAWN;
    if (w > 0) {
        if (!white_pawns) w = 0;
        // With pawns on the h-file alone, a king on h8, g8, g7 or h7 holds the draw; the next line
        // does the same for the a-file.
        if (!(white_pawns & ~file_mask[7]) && (KingOrNext(H8) & square_bit[bk])) w = 0;
        if (!(white_pawns & ~file_mask[0]) && (KingOrNext(A8) & square_bit[bk])) w = 0;
        // The bitbase only for the side that owns the single pawn.
        if (single_pawn && white_pawns) {
            const int p = LowestSquare(white_pawns);
            const u8* table = Us == White ? kpk_pawn_to_move : kpk_king_to_move;
            // The bitbase has the last word, replacing even a zero set above. A win starts from
            // the unscaled piece-square score; rank index 4 adds 75 * 4 + 250 = 550.
            w = KpkWon(table, wk, bk, p) ? pst_endgame + KPK_PER_RANK * Rank(p) + KPK_BASE : 0;
        }
    }
    if (w < 0) {
        if (!black_pawns) w = 0;
        if (!(black_pawns & ~file_mask[7]) && (KingOrNext(H1) & square_bit[wk])) w = 0;
        if (!(black_pawns & ~file_mask[0]) && (KingOrNext(A1) & square_bit[wk])) w = 0;
        if (single_pawn && black_pawns) {
            // Turned by 180 degrees so that the pawn is White's.
            const int p = 63 - LowestSquare(black_pawns);
            const u8* table = Us == White ? kpk_king_to_move : kpk_pawn_to_move;
            w = KpkWon(table, 63 - bk, 63 - wk, p) ? pst_endgame - KPK_PER_RANK * Rank(p) - KPK_BASE : 0;
        }
    }

    // Stalemate of the side to move while it stands worse
    if constexpr (Us == White) {
        if (w < 0 && Stalemated(pos, true)) w = 0;
        st->eval = w;
    } else {
        if (w > 0 && Stalemated(pos, false)) w = 0;
        // The evaluation is stored from the side to move's view: w = -80 with Black to move
        // becomes 80.
        st->eval = -w;
    }
}

}  // namespace

// The caller must choose the entry point by the side to move; it decides the race tempo, the
// bitbase table and the sign of the result.
void PawnEndingWhite(Position* pos, int material, int scale, PawnHashEntry* entry) {
    PawnEnding<White>(pos, material, scale, entry);
}
void PawnEndingBlack(Position* pos, int material, int scale, PawnHashEntry* entry) {
    PawnEnding<Black>(pos, material, scale, entry);
}
