// The KPK bitbase of the king-and-pawn endings.
#pragma once

#include "board/position.h"
#include "eval/pawns.h"

constexpr int KPK_BYTES = 24576;
// Bit f of byte 384 * attacking king + 6 * defending king + (pawn rank index - 1) is set when the
// position with the pawn on file f is won for the pawn side; table A has the pawn side to move,
// table B the defending side.
extern u8 kpk_pawn_to_move[KPK_BYTES];
extern u8 kpk_king_to_move[KPK_BYTES];

// Builds both tables by retrograde analysis.
void InitKpk();
// The result for a White pawn (Black pawns are turned by the caller).
inline bool KpkWon(const u8* table, int attacking_king, int defending_king, int pawn) {
    return (table[384 * attacking_king + 6 * defending_king + Rank(pawn) - 1] >> File(pawn)) & 1;
}
