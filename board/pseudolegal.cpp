/*
 * Tests a move word directly against the board, without generating a move list. PseudoLegal first
 * checks the men on both squares, then sends pawns to PawnMove, compares castling with its two
 * exact words and looks other men up in the attack sets. It needs a current enemy attack map in
 * the record; moves of pinned men still pass.
 */
#include "board/pseudolegal.h"

#include "board/bitboards.h"
#include "board/side.h"

namespace {

template <Color Us> int PawnMove(const Position* pos, int from, int to, int kind) {
    using S = SideTraits<Us>;
    const u8 victim = pos->board[to];
    // The file test stops wrap-around: for White, a2 to h2 is 8 to 15, a difference of 7 like a
    // real capture, but the file goes from 0 to 7.
    const bool diagonal = (to - from == S::CAPTURE_A && File(to) == File(from) - 1) ||
                          (to - from == S::CAPTURE_H && File(to) == File(from) + 1);

    // En passant only onto the current en-passant square, with the double-stepped pawn beside.
    if (kind == KIND_EP) {
        constexpr int EP_RANK = Us == White ? 5 : 2;
        const int ep = pos->ply->ep_square;
        return ep != 0 && to == ep && diagonal && Rank(to) == EP_RANK && victim == EMPTY &&
               pos->board[to - S::UP] == S::ENEMY_PAWN;
    }
    // Promotion kinds exactly on the last rank.
    if (Rank(to) == S::RANK_8) {
        if (!IsPromotion(kind << 12)) return 0;
    } else if (kind != KIND_NORMAL) {
        return 0;
    }

    // PseudoLegal has already refused our own men and the enemy king, so whatever stands here can
    // be captured.
    if (diagonal) return victim != EMPTY;
    if (to - from == S::UP) return victim == EMPTY;
    if (to - from == 2 * S::UP && Rank(from) == S::RANK_2) return victim == EMPTY && pos->board[from + S::UP] == EMPTY;
    return 0;
}

template <Color Us> int PseudoLegal(Position* pos, u32 move) {
    using S = SideTraits<Us>;
    const int from = MoveFrom(move), to = MoveTo(move), kind = MoveKind(move);
    const u8 man = pos->board[from], victim = pos->board[to];
    const u64 occ = pos->bitboards[ALL_MEN];
    const u64 to_bit = square_bit[to];
    const PlyState* ps = pos->ply;

    // Our man on from; to empty or an enemy man other than the king.
    if (!S::IsOwn(man)) return 0;
    if (victim != EMPTY && (S::IsOwn(victim) || victim == S::ENEMY_KING)) return 0;

    if (man == S::PAWN) return PawnMove<Us>(pos, from, to, kind);

    // Castling: exactly the king's two castling words, never out of check.
    if (kind == KIND_CASTLE) {
        if (man != S::KING || (S::EnemyAttacks(ps) & square_bit[S::KING_HOME])) return 0;
        // The whole word must match: 0x1106 is from 4, to 6, kind 1, so e1 to g1. The rook is not
        // looked up; the castling right stands for it.
        if (move == S::CASTLE_SHORT)
            return (ps->castling & S::RIGHT_SHORT) && !(occ & S::SHORT_EMPTY) && !(S::EnemyAttacks(ps) & S::SHORT_SAFE);
        // The b-file square must be empty but may be attacked, since only the rook crosses it:
        // LONG_EMPTY has three squares, LONG_SAFE two.
        if (move == S::CASTLE_LONG)
            return (ps->castling & S::RIGHT_LONG) && !(occ & S::LONG_EMPTY) && !(S::EnemyAttacks(ps) & S::LONG_SAFE);
        return 0;
    }
    // Only pawns promote or take en passant.
    if (kind != KIND_NORMAL) return 0;

    switch (man - S::OWN) {
    case W_KNIGHT: return (knight_attacks[from] & to_bit) != 0;
    case W_LIGHT:
    case W_DARK: return (BishopAttacks(occ, from) & to_bit) != 0;
    case W_ROOK: return (RookAttacks(occ, from) & to_bit) != 0;
    case W_QUEEN: return (QueenAttacks(occ, from) & to_bit) != 0;
    case W_KING: return (king_attacks[from] & to_bit) && !(S::EnemyAttacks(ps) & to_bit);
    default: return 0;
    }
}

}  // namespace

int PseudoLegalWhite(Position* pos, u32 move) { return PseudoLegal<White>(pos, move); }
int PseudoLegalBlack(Position* pos, u32 move) { return PseudoLegal<Black>(pos, move); }
