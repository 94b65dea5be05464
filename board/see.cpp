// Static exchange test and capture-ordering values.
#include "board/see.h"

#include "board/bitboards.h"
#include "board/side.h"

u32 capture_values[CAPTURE_VALUE_ENTRIES];

const i32 see_values[16] = {0, 100, 345, 12345678, 365, 365, 500, 950, 0, 100, 345, 12345678, 365, 365, 500, 950};

namespace {
// Ordering ranks: victims pawn 0 .. queen 4, movers pawn 0 .. king 5; -1 for no man of that kind.
constexpr int ORDER_RANK[8] = {-1, 0, 1, 5, 2, 2, 3, 4};
// Value classes for the capture class: pawn < knight = bishop < rook < queen.
constexpr int VALUE_CLASS[8] = {-1, 0, 1, 9, 1, 1, 2, 3};
// Row value when the arrival square is empty, by mover code.
constexpr u32 NO_VICTIM_VALUE[8] = {0,          0x06008000, 0x05008000, 0x07000000,
                                    0x04008000, 0x04008000, 0x03008000, 0x02008000};

constexpr u32 VICTIM_KEY_BASE = 0xb0;

// Exchange-loop values of the kings: the side that recaptures first, and the moving side.
constexpr int SEE_KING_RECAPTURER = 12345;
constexpr int SEE_KING_MOVER = 23456;
// A result better than this after the recapturer's king took means that king could not take.
constexpr int SEE_KING_TOOK = 6174;
constexpr int SEE_MARGIN = -60;
constexpr int SEE_PAWN = 100, SEE_KNIGHT = 345, SEE_BISHOP = 365, SEE_ROOK = 500, SEE_QUEEN = 950;

// The attackers of one side in the exchange loop; picks its cheapest man, takes it out and adds the
// x-ray behind it. Returns the value of the man, 0 when the side has no attacker left.
template <int Side>
inline int TakeCheapest(const Position* pos, int t, u64& attackers, u64 unseen, u64 diag, u64 orth, int king_value) {
    const u64* bb = pos->bitboards;
    const u64 occ = bb[ALL_MEN];
    u64 set;
    if ((set = attackers & bb[Side + 1])) {
        attackers ^= set & (0 - set);  // the lowest square
        return SEE_PAWN;
    }
    if ((set = attackers & bb[Side + 2])) {
        attackers ^= set & (0 - set);
        return SEE_KNIGHT;
    }
    if ((set = attackers & (bb[Side + 4] | bb[Side + 5]))) {
        int s = LowestSquare(set);
        attackers ^= square_bit[s];
        attackers |= BishopAttacks(occ, s) & diag & unseen;
        return SEE_BISHOP;
    }
    if ((set = attackers & bb[Side + 6])) {
        int s = LowestSquare(set);
        attackers ^= square_bit[s];
        attackers |= RookAttacks(occ, s) & orth & unseen;
        return SEE_ROOK;
    }
    if ((set = attackers & bb[Side + 7])) {
        int s = LowestSquare(set);
        attackers ^= square_bit[s];
        if (line_orthogonal[t] & square_bit[s])
            attackers |= RookAttacks(occ, s) & orth & unseen;
        else
            attackers |= BishopAttacks(occ, s) & diag & unseen;
        return SEE_QUEEN;
    }
    if (attackers & bb[Side + 3]) return king_value;  // the king stays in the set
    return 0;
}

template <Color Us> int See(const Position* pos, u32 move) {
    constexpr int M = SideTraits<Us>::OWN;
    constexpr int O = SideTraits<Us>::ENEMY;
    const u64* bb = pos->bitboards;
    const PlyState* st = pos->ply;
    const int f = MoveFrom(move), t = MoveTo(move);
    const u64 occ = bb[ALL_MEN];
    const int their_king = SideTraits<Us>::EnemyKing(pos);
    // Men of the recapturing side pinned to its king by one of our sliders.
    const u64 our_blockers = SideTraits<Us>::OwnBlockers(st);
    const u8* xray = Us == White ? pos->xray_white : pos->xray_black;
    const u64* pawn_from_them = SideTraits<Us>::PawnAttacks();     // their pawns hitting t
    const u64* pawn_from_us = SideTraits<Us>::EnemyPawnAttacks();  // our pawns hitting t

    // Excluded defenders: pinned men that cannot reach t without leaving the pin line.
    u64 excluded = 0;
    for (u64 pinned = our_blockers & bb[O]; pinned;) {
        int e = PopLowest(&pinned);
        if (xray[e] != f && direction_table[t][e] != direction_table[e][their_king]) excluded |= square_bit[e];
    }
    const u64 them = ~excluded;

    // Cheap exits before the full attacker set.
    const int d = see_values[pos->board[f]] - see_values[pos->board[t]];
    const u64 their_pawns = pawn_from_them[t] & bb[O + 1] & them;
    if (d > SEE_PAWN && their_pawns) return 0;

    u64 attackers = knight_attacks[t] & ((bb[O + 2] & them) | bb[M + 2]);
    if (d > SEE_KNIGHT && (attackers & bb[O + 2])) return 0;

    const u64 diag =
        ((bb[M + 4] | bb[M + 5] | bb[M + 7]) | ((bb[O + 4] | bb[O + 5] | bb[O + 7]) & them)) & line_diagonal[t];
    attackers |= BishopAttacks(occ, t) & diag;
    if (d > SEE_BISHOP && (attackers & (bb[O + 4] | bb[O + 5]))) return 0;

    const u64 orth = ((bb[M + 6] | bb[M + 7]) | ((bb[O + 6] | bb[O + 7]) & them)) & line_orthogonal[t];
    attackers |= RookAttacks(occ, t) & orth;

    attackers |= king_attacks[t] & (bb[W_KING] | bb[B_KING]);
    attackers |= their_pawns | (pawn_from_us[t] & bb[M + 1]);
    attackers &= ~(square_bit[f] | square_bit[t]);
    u64 unseen = ~(square_bit[f] | square_bit[t]);

    // X-ray behind the mover.
    const int dir = direction_table[f][t];
    if (dir == DIR_DIAG_UP || dir == DIR_DIAG_DOWN)
        attackers |= BishopAttacks(occ, f) & diag & unseen;
    else if (dir == DIR_RANK || dir == DIR_FILE)
        attackers |= RookAttacks(occ, f) & orth & unseen;

    // They take back first; v is our balance if we could answer each capture.
    int v = -d;
    for (;;) {
        unseen &= ~attackers;
        int taken = TakeCheapest<O>(pos, t, attackers, unseen, diag, orth, SEE_KING_RECAPTURER);
        if (!taken) return 1;
        v += taken;
        if (v < SEE_MARGIN) return 0;
        taken = TakeCheapest<M>(pos, t, attackers, unseen, diag, orth, SEE_KING_MOVER);
        if (!taken) return 0;
        if (taken == SEE_KING_MOVER && v > SEE_KING_TOOK) return 1;
        v -= taken;
        if (v >= SEE_MARGIN) return 1;
    }
}
}  // namespace

void InitCaptureValues() {
    for (int i = 0; i < CAPTURE_VALUE_ENTRIES; i++) capture_values[i] = 0;
    for (int mover = 1; mover < 8; mover++) {
        int m_rank = ORDER_RANK[mover];
        for (int victim = 0; victim < 8; victim++) {
            u32 value;
            if (victim == 0) {
                value = NO_VICTIM_VALUE[mover];
            } else if (victim == 3) {
                continue;  // kings are never captured
            } else {
                u32 key = VICTIM_KEY_BASE + 8 * ORDER_RANK[victim] - m_rank;
                u32 cls;
                if (mover == 3)
                    cls = CAPTURE_CLASS_KING;
                else if (VALUE_CLASS[mover] < VALUE_CLASS[victim])
                    cls = CAPTURE_CLASS_WINNING;
                else if (VALUE_CLASS[mover] == VALUE_CLASS[victim])
                    cls = CAPTURE_CLASS_EVEN;
                else
                    cls = CAPTURE_CLASS_LOSING;
                value = (key << 24) | cls;
            }
            // White mover on a Black victim, and the Black mirror.
            capture_values[(mover - 1) * 16 + (victim ? victim + 8 : 0)] = value;
            capture_values[(mover + 7) * 16 + victim] = value;
        }
    }
}

int SeeWhite(const Position* pos, u32 move) { return See<White>(pos, move); }
int SeeBlack(const Position* pos, u32 move) { return See<Black>(pos, move); }
