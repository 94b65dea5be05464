// Move-path enumeration: generators, make and undo over a whole tree.
#include "board/perft.h"

#include "board/bitboards.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "board/side.h"

int SquareAttacked(const Position* pos, int s, int by_black) {
    const u64* bb = pos->bitboards;
    const int side = by_black ? BLACK_MEN : WHITE_MEN;
    const u64 occ = bb[ALL_MEN];
    // A pawn attack is looked up from the target: the squares a white pawn on s would hit are
    // those from which a black pawn hits s.
    const u64* pawn_from = by_black ? pawn_attacks_white : pawn_attacks_black;
    return (pawn_from[s] & bb[side + 1]) || (knight_attacks[s] & bb[side + 2]) || (king_attacks[s] & bb[side + 3]) ||
           (BishopAttacks(occ, s) & (bb[side + 4] | bb[side + 5] | bb[side + 7])) ||
           (RookAttacks(occ, s) & (bb[side + 6] | bb[side + 7]));
}

namespace {
template <Color Us> u64 PerftNode(Position* pos, int depth) {
    constexpr Color Them = SideTraits<Us>::Them;
    // Must come first: the check test and the generators read the attack sets of this ply.
    AttackInfo(pos);
    MoveList list;
    u32* end;
    const bool in_check = Us == White ? (pos->ply->attacks_black >> pos->white_king) & 1
                                      : (pos->ply->attacks_white >> pos->black_king) & 1;
    if (in_check) {
        end = Us == White ? GenEvasionsWhite(pos, list, ~0ULL) : GenEvasionsBlack(pos, list, ~0ULL);
    } else {
        end = Us == White ? GenCapturesWhite(pos, list, pos->bitboards[BLACK_MEN])
                          : GenCapturesBlack(pos, list, pos->bitboards[WHITE_MEN]);
        // Starts at the captures' final 0 and overwrites it, joining both lists into one.
        end = Us == White ? GenQuietWhite(pos, end) : GenQuietBlack(pos, end);
    }
    u64 count = 0;
    for (u32* p = list; p < end; p++) {
        const u32 move = *p & ENTRY_MOVE_BITS;
        // The uncounted make is used because a counted one could reach the clock check and jump
        // out of the tree.
        Make(pos, move);
        const int king = SideTraits<Us>::OwnKing(pos);
        // The king's square is read after the move, as he may have moved himself. An illegal move
        // adds nothing but is still undone below.
        if (!SquareAttacked(pos, king, Us == White)) count += depth > 1 ? PerftNode<Them>(pos, depth - 1) : 1;
        if constexpr (Us == White)
            UndoWhite(pos, move);
        else
            UndoBlack(pos, move);
    }
    return count;
}
}  // namespace

u64 Perft(Position* pos, int depth) {
    // The position itself is the single leaf; PerftNode needs a depth of at least 1.
    if (depth <= 0) return 1;
    return pos->white_to_move ? PerftNode<White>(pos, depth) : PerftNode<Black>(pos, depth);
}
