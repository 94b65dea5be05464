/*
 * Builds two kinds of move list for either colour: moves that give check, and quiet moves whose
 * recorded positional gain reaches a threshold. Both generators are written once over the colour
 * and read the attack data of the current ply, which must be filled in before a call. Checks come
 * out as bare move words in the order found, gains as scored entries sorted largest first. A
 * listed move may still leave its own king attacked, so the caller has to test legality.
 */
#include "board/bitboards.h"
#include "board/checks.h"
#include "board/history_table.h"
#include "board/see.h"
#include "board/side.h"

namespace {

template <Color Us> int See(Position* pos, u32 move) { return Us == White ? SeeWhite(pos, move) : SeeBlack(pos, move); }

inline u32* Add(u32* list, int from, int to) {
    *list = MakeMoveWord(from, to);
    return list + 1;
}

// Squares in exclude are barred as arrivals: passing all enemy men leaves only quiet checks, while
// passing the targets of an earlier capture list keeps those captures from coming twice. A man
// that both uncovers a line and checks directly can be entered by two of the parts below. En
// passant, castling and promotions are not generated.
template <Color Us> u32* GenChecks(Position* pos, u32* list, u64 exclude) {
    using S = SideTraits<Us>;
    const PlyState* ps = pos->ply;
    const u8* board = pos->board;
    const int king = S::EnemyKing(pos);
    const u64 occ = pos->bitboards[ALL_MEN];
    const u64 enemy = pos->bitboards[S::ENEMY];
    const u64 allowed = ~(exclude | pos->bitboards[S::OWN]);
    const u64 blockers = S::OwnBlockers(ps);
    // Their pawns and knights that may defend (not pinned to their king by one of our sliders).
    const u64 their_pawns = pos->bitboards[S::ENEMY_PAWN] & ~blockers;
    const u64 their_knights = pos->bitboards[S::ENEMY_KNIGHT] & ~blockers;
    const u64* our_pawn_attacks = S::PawnAttacks();
    // The table is read backwards: the squares our pawn would hit from t are those from which
    // their pawns hit t.
    auto pawn_guarded = [&](int t) { return (our_pawn_attacks[t] & their_pawns) != 0; };
    auto knight_guarded = [&](int t) { return (knight_attacks[t] & their_knights) != 0; };

    // Discovered checks: any move of our man between one of our sliders and their king.
    u64 discoverers = blockers & pos->bitboards[S::OWN];
    while (discoverers) {
        const int from = PopLowest(&discoverers);
        u64 to_set = 0;
        // Taking off the colour's base index turns either side's piece code into White's, so one
        // set of cases serves both.
        switch (board[from] - S::OWN) {
        case W_PAWN: {
            // A pawn about to promote is skipped, since Add writes no promotion kind.
            if (Rank(from) == S::RANK_7) break;
            // On the king's file a push stays on the line and uncovers nothing. A capture leaves
            // the line, so it needs no such test.
            if (File(from) != File(king) && board[from + S::UP] == EMPTY) {
                list = Add(list, from, from + S::UP);
                if (Rank(from) == S::RANK_2 && board[from + 2 * S::UP] == EMPTY)
                    list = Add(list, from, from + 2 * S::UP);
            }
            if (File(from) != 7 && (enemy & allowed & square_bit[from + S::CAPTURE_H]))
                list = Add(list, from, from + S::CAPTURE_H);
            if (File(from) != 0 && (enemy & allowed & square_bit[from + S::CAPTURE_A]))
                list = Add(list, from, from + S::CAPTURE_A);
            break;
        }
        case W_KNIGHT: to_set = knight_attacks[from] & allowed; break;
        // A bishop here blocks a rank or file and a rook blocks a diagonal, so whatever move they
        // make opens the line and no line mask is needed.
        case W_LIGHT:
        case W_DARK: to_set = BishopAttacks(occ, from) & allowed; break;
        case W_ROOK: to_set = RookAttacks(occ, from) & allowed; break;
        case W_KING:
            // Our king could step along the line and keep it closed, so his steps are masked
            // according to the kind of line he stands on.
            to_set = king_attacks[from] & allowed & ~S::EnemyAttacks(ps) &
                     ((line_orthogonal[king] & square_bit[from]) ? off_orthogonal[king] : off_diagonal[king]);
            break;
        default:  // a queen there would give check itself
            break;
        }
        while (to_set) list = Add(list, from, PopLowest(&to_set));
    }

    // Direct checks by pawn captures, without a safety test.
    {
        const u64 pawns = pos->bitboards[S::PAWN] & ~rank_mask[S::RANK_7];
        // Their pawn on the king's square would hit just the squares from which our pawn checks
        // him. With all enemy men excluded this set is empty.
        const u64 checking = S::EnemyPawnAttacks()[king] & enemy & allowed;
        for (const int step : {S::CAPTURE_A, S::CAPTURE_H}) {
            const int edge = step == S::CAPTURE_A ? 0 : 7;
            u64 from_set = pawns & ~file_mask[edge];
            while (from_set) {
                const int from = PopLowest(&from_set);
                if (checking & square_bit[from + step]) list = Add(list, from, from + step);
            }
        }
    }

    // Direct checks by pieces onto squares that look safe.
    const u64 rook_lines = RookAttacks(occ, king), bishop_lines = BishopAttacks(occ, king);
    // The cheap guards run before the exchange test. A knight's guard rules out only queens and
    // rooks; for a bishop or knight the trade is about even, so See decides.
    auto piece_checks = [&](u64 men, auto reach, u64 king_lines, bool knight_test) {
        while (men) {
            const int from = PopLowest(&men);
            u64 to_set = reach(from) & king_lines & allowed;
            while (to_set) {
                const int to = PopLowest(&to_set);
                if (pawn_guarded(to) || (knight_test && knight_guarded(to))) continue;
                const u32 move = MakeMoveWord(from, to);
                if (See<Us>(pos, move)) *list++ = move;
            }
        }
    };
    piece_checks(
        pos->bitboards[S::QUEEN], [&](int s) { return QueenAttacks(occ, s); }, rook_lines | bishop_lines, true);
    piece_checks(
        pos->bitboards[S::ROOK], [&](int s) { return RookAttacks(occ, s); }, rook_lines, true);
    piece_checks(
        pos->bitboards[S::LIGHT] | pos->bitboards[S::DARK], [&](int s) { return BishopAttacks(occ, s); }, bishop_lines,
        false);
    piece_checks(
        pos->bitboards[S::KNIGHT], [&](int s) { return knight_attacks[s]; }, knight_attacks[king], false);

    // Pawn pushes onto the two squares from which a pawn of ours attacks their king.
    const int king_rank = Us == White ? Rank(king) : 7 - Rank(king);  // from our side
    // The pawn lands one rank below the king and starts at least one lower, so 3 is the least that
    // leaves room for a pawn on its start rank. For White with their king on e5 (square 36), side
    // 1 gives target 36 - 8 + 1 = 29, f4, reached from f3 or, as king_rank is 4, from f2 when f3
    // is empty.
    if (king_rank >= 3) {
        const u64 backers = pos->bitboards[S::ROOK] | pos->bitboards[S::QUEEN];
        for (const int side : {1, -1}) {
            if (File(king) + side < 0 || File(king) + side > 7) continue;
            const int target = king - S::UP + side;
            if (board[target] != EMPTY) continue;
            int from = -1;
            if (board[target - S::UP] == S::PAWN)
                from = target - S::UP;
            else if (king_rank == 4 && board[target - S::UP] == EMPTY && board[target - 2 * S::UP] == S::PAWN)
                from = target - 2 * S::UP;
            if (from < 0) continue;
            // A rook or queen behind the pawn covers target only once the pawn has gone, so it is
            // looked up from the pawn's square.
            const bool backed =
                (S::OwnAttacks(ps) & square_bit[target]) || (RookAttacks(occ, from) & file_mask[File(from)] & backers);
            const u32 move = MakeMoveWord(from, target);
            if (backed && See<Us>(pos, move)) *list++ = move;
        }
    }

    *list = 0;
    return list;
}

// Descending by the whole unsigned entry; inserts each entry, walking from the back.
void SortDescending(u32* first, u32* end) {
    if (end - first < 2) return;
    // The part from p on is already sorted and the entry before it sinks past larger ones: 3, 9, 5
    // keeps 9, 5 and then becomes 9, 5, 3.
    for (u32* p = end - 1; p > first; p--) {
        u32* q = p - 1;
        const u32 e = *q;
        u32* r = q;
        while (r + 1 < end && r[1] > e) {
            r[0] = r[1];
            r++;
        }
        *r = e;
    }
}

template <Color Us> u32* GenGain(Position* pos, u32* list, int threshold) {
    using S = SideTraits<Us>;
    const u8* board = pos->board;
    const u64 empty = ~pos->bitboards[ALL_MEN];
    u32* const first = list;
    auto keep = [&](int from, int to) {
        const u32 move = MakeMoveWord(from, to);
        const int gain = *PositionalGain(pos, board[from], move);
        // The gain fills the upper half above the move, so a gain of 5 puts 0x0005 there. With a
        // threshold of 0 or more the unsigned sort puts larger gains first.
        if (gain >= threshold) *list++ = (static_cast<u32>(gain) << 16) + move;
    };

    // Pawn pushes short of promotion, the double step before the single one.
    u64 pawns = pos->bitboards[S::PAWN] & ~rank_mask[S::RANK_7];
    while (pawns) {
        const int from = PopLowest(&pawns);
        if (board[from + S::UP] != EMPTY) continue;
        if (Rank(from) == S::RANK_2 && board[from + 2 * S::UP] == EMPTY) keep(from, from + 2 * S::UP);
        keep(from, from + S::UP);
    }

    const u64 occ = pos->bitboards[ALL_MEN];
    auto piece_moves = [&](u64 men, auto reach) {
        while (men) {
            const int from = PopLowest(&men);
            u64 to_set = reach(from) & empty;
            while (to_set) keep(from, PopLowest(&to_set));
        }
    };
    piece_moves(pos->bitboards[S::KNIGHT], [&](int s) { return knight_attacks[s]; });
    piece_moves(pos->bitboards[S::LIGHT], [&](int s) { return BishopAttacks(occ, s); });
    piece_moves(pos->bitboards[S::DARK], [&](int s) { return BishopAttacks(occ, s); });
    piece_moves(pos->bitboards[S::ROOK], [&](int s) { return RookAttacks(occ, s); });
    piece_moves(pos->bitboards[S::QUEEN], [&](int s) { return QueenAttacks(occ, s); });
    piece_moves(pos->bitboards[S::KING], [&](int s) { return king_attacks[s] & ~S::EnemyAttacks(pos->ply); });

    *list = 0;
    SortDescending(first, list);
    return list;
}

}  // namespace

u32* GenChecksWhite(Position* pos, u32* list, u64 exclude) { return GenChecks<White>(pos, list, exclude); }
u32* GenChecksBlack(Position* pos, u32* list, u64 exclude) { return GenChecks<Black>(pos, list, exclude); }
u32* GenGainWhite(Position* pos, u32* list, int threshold) { return GenGain<White>(pos, list, threshold); }
u32* GenGainBlack(Position* pos, u32* list, int threshold) { return GenGain<Black>(pos, list, threshold); }
