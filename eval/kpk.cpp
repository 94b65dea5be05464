// The KPK bitbase, computed at start-up by retrograde analysis.
#include <cstring>

#include "board/bitboards.h"
#include "eval/endings.h"

u8 kpk_pawn_to_move[KPK_BYTES];
u8 kpk_king_to_move[KPK_BYTES];

namespace {

bool Touch(int a, int b) { return (king_attacks[a] & square_bit[b]) != 0; }

// A piece that has just promoted on q with the defender to move: won unless it is taken or
// the defender is stalemated (king and queen or rook against king is otherwise always won).
bool PromotionWins(int q, int ak, int dk) {
    if (Touch(q, dk) && !Touch(q, ak)) return false;      // the defender takes it
    const u64 occupied = square_bit[q] | square_bit[ak];  // the defending king does not block its own flight
    for (int piece = 0; piece < 2; piece++) {
        const u64 attacks = piece == 0 ? QueenAttacks(occupied, q) : RookAttacks(occupied, q);
        if (attacks & square_bit[dk]) return true;  // check, and the piece cannot be taken: mate or a won ending
        bool has_move = false;
        for (u64 b = king_attacks[dk]; b;) {
            int t = PopLowest(&b);
            if (t == q || Touch(t, ak) || (attacks & square_bit[t])) continue;
            has_move = true;
        }
        if (has_move) return true;
    }
    return false;  // every promotion stalemates
}

// Squares a king step from any square of b.
u64 KingSpread(u64 b) {
    const u64 not_a = ~file_mask[0], not_h = ~file_mask[7];
    const u64 beside = ((b << 1) & not_a) | ((b >> 1) & not_h);
    const u64 row = b | beside;
    return beside | (row << 8) | (row >> 8);
}

}  // namespace

void InitKpk() {
    // Per pawn square and attacking king: bitboards over the defending king's square.
    static u64 pawn_to_move[64][64], king_to_move[64][64];
    memset(pawn_to_move, 0, sizeof(pawn_to_move));
    memset(king_to_move, 0, sizeof(king_to_move));

    for (int p = 55; p >= 8; p--) {
        u64* wa = pawn_to_move[p];
        u64* wd = king_to_move[p];
        const u64 pawn_bit = square_bit[p], pawn_hits = pawn_attacks_white[p];

        // Positions that can occur: kings apart and off the pawn; with the pawn side to move
        // the defending king is not in check. Pawn moves lead to planes already solved.
        u64 legal_a[64], legal_d[64], pawn_move_wins[64];
        for (int ak = 0; ak < 64; ak++) {
            legal_d[ak] = ak == p ? 0 : ~(king_attacks[ak] | square_bit[ak] | pawn_bit);
            legal_a[ak] = legal_d[ak] & ~pawn_hits;
            pawn_move_wins[ak] = 0;
            const int up = p + 8;
            if (ak == up) continue;
            for (u64 b = legal_a[ak] & ~square_bit[up]; b;) {
                const int dk = PopLowest(&b);
                bool win;
                if (up >= 56)
                    win = PromotionWins(up, ak, dk);
                else
                    win = (king_to_move[up][ak] >> dk) & 1;
                if (!win && Rank(p) == 1 && p + 16 != ak && p + 16 != dk) win = (king_to_move[p + 16][ak] >> dk) & 1;
                if (win) pawn_move_wins[ak] |= square_bit[dk];
            }
        }

        // King moves stay on this plane: iterate to the fixed point.
        for (bool changed = true; changed;) {
            changed = false;
            for (int ak = 0; ak < 64; ak++) {
                if (!legal_a[ak]) continue;
                // The pawn side wins by a king step to a won square not next to the defender.
                u64 win = pawn_move_wins[ak];
                for (u64 b = king_attacks[ak] & ~pawn_bit; b;) {
                    const int t = PopLowest(&b);
                    win |= wd[t] & ~(king_attacks[t] | square_bit[t]);
                }
                win &= legal_a[ak];
                if (win != wa[ak]) wa[ak] = win, changed = true;
            }
            for (int ak = 0; ak < 64; ak++) {
                if (!legal_d[ak]) continue;
                // The defender's flights; taking the pawn is a flight that draws.
                const u64 flights = ~(king_attacks[ak] | square_bit[ak] | pawn_hits);
                const u64 bad = flights & ~wa[ak];
                const u64 can_move = KingSpread(flights);
                // Won when every flight loses, or mated by the pawn.
                u64 win = (can_move & ~KingSpread(bad)) | (~can_move & pawn_hits);
                win &= legal_d[ak];
                if (win != wd[ak]) wd[ak] = win, changed = true;
            }
        }
    }

    memset(kpk_pawn_to_move, 0, sizeof(kpk_pawn_to_move));
    memset(kpk_king_to_move, 0, sizeof(kpk_king_to_move));
    for (int p = 8; p < 56; p++)
        for (int ak = 0; ak < 64; ak++)
            for (int dk = 0; dk < 64; dk++) {
                const int byte = 384 * ak + 6 * dk + Rank(p) - 1;
                const u8 bit = static_cast<u8>(1 << File(p));
                if ((pawn_to_move[p][ak] >> dk) & 1) kpk_pawn_to_move[byte] |= bit;
                if ((king_to_move[p][ak] >> dk) & 1) kpk_king_to_move[byte] |= bit;
            }
}
