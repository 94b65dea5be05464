// Stand-ins for board routines not built yet; each goes when its real routine lands.
#include "board/fen.h"
#include "board/see.h"

u8 position_valid;

void PositionCommand(Position*, char*) {}
void NewGame(Position*, int) {}
void InitCaptureValues() {}

#include "board/bitboards.h"
#include "board/setup.h"

// Attack maps and checkers of both sides (no blockers) until the set-up lands.
void AttackInfo(Position* pos) {
    PlyState* ply = pos->ply;
    const u64 occ = pos->bitboards[ALL_MEN];
    for (int side = 0; side < 2; side++) {
        const int base = side * 8;
        const int their_king = side ? pos->white_king : pos->black_king;
        u64 attacks = king_attacks[side ? pos->black_king : pos->white_king];
        u64 checkers = (attacks >> their_king) & 1 ? square_bit[side ? pos->black_king : pos->white_king] : 0;
        for (int code = 1; code <= 7; code++) {
            if (code == 3) continue;
            u64 men = pos->bitboards[base + code];
            while (men) {
                int s = PopLowest(&men);
                u64 a = code == 1   ? (side ? pawn_attacks_black[s] : pawn_attacks_white[s])
                        : code == 2 ? knight_attacks[s]
                        : code == 6 ? RookAttacks(occ, s)
                        : code == 7 ? QueenAttacks(occ, s)
                                    : BishopAttacks(occ, s);
                attacks |= a;
                if ((a >> their_king) & 1) checkers |= square_bit[s];
            }
        }
        if (side) {
            ply->attacks_black = attacks;
            ply->checkers_white = checkers;
            ply->blockers_black = 0;
        } else {
            ply->attacks_white = attacks;
            ply->checkers_black = checkers;
            ply->blockers_white = 0;
        }
    }
}
