// Move generators: captures, quiet moves, evasions, written once over the colour.
#include "board/movegen.h"

#include "board/bitboards.h"
#include "board/history_table.h"
#include "board/see.h"
#include "board/side.h"

u16* history_table;
i16* positional_gains;

namespace {
constexpr u64 FILE_A = 0x0101010101010101ULL;
constexpr u64 FILE_H = 0x8080808080808080ULL;
constexpr u64 RANK_1_MASK = 0xffULL;
constexpr u64 RANK_2_MASK = 0xff00ULL;
constexpr u64 RANK_3_MASK = 0xff0000ULL;
constexpr u64 RANK_6_MASK = 0xff0000000000ULL;
constexpr u64 RANK_7_MASK = 0xff000000000000ULL;
constexpr u64 RANK_8_MASK = 0xff00000000000000ULL;

// Scores of promotions and the bonus added to a promotion capture's victim value.
constexpr u32 QUEEN_PUSH_SCORE = 0xd8000000;
constexpr u32 KNIGHT_CHECK_PUSH_SCORE = 0xc2000000;
constexpr u32 QUEEN_CAPTURE_BONUS = 0x28000000;
constexpr u32 KNIGHT_CHECK_CAPTURE_BONUS = 0x1a000000;
constexpr u32 EVASION_QUEEN_CAPTURE_BONUS = 0x20000000;

constexpr u32 KindBits(int kind) { return u32(kind) << 12; }
constexpr u32 Pair(int from, int to) { return u32(to | (from << 6)); }

// What the generators add to the colour traits: the rank masks of the pawn moves.
template <Color Us> struct GenSide : SideTraits<Us> {
    static constexpr u64 START_RANK = Us == White ? RANK_2_MASK : RANK_7_MASK;
    static constexpr u64 THIRD_RANK = Us == White ? RANK_3_MASK : RANK_6_MASK;
    static constexpr u64 PROMO_FROM = Us == White ? RANK_7_MASK : RANK_2_MASK;
    static constexpr u64 PROMO_TO = Us == White ? RANK_8_MASK : RANK_1_MASK;
};

template <int N> inline u64 Shift(u64 b) {
    if constexpr (N > 0)
        return b << N;
    else
        return b >> -N;
}

// Appends one entry per arrival square, scored by capture value of the mover on the arrival code.
inline u32* AddCaptures(u32* p, const Position* pos, int row, int from, u64 arrivals) {
    const u32* values = capture_values + (row - 1) * 16;
    while (arrivals) {
        int to = PopLowest(&arrivals);
        *p++ = values[pos->board[to]] | Pair(from, to);
    }
    return p;
}

// Knight, bishop, rook and queen moves onto targets, in that order (bishops of both square colours
// share the light bishops' capture values).
template <Color Us> inline u32* AddPieceCaptures(u32* p, const Position* pos, u64 occ, u64 targets) {
    typedef GenSide<Us> S;
    const u64* bb = pos->bitboards;
    for (u64 men = bb[S::KNIGHT]; men;) {
        int from = PopLowest(&men);
        p = AddCaptures(p, pos, S::KNIGHT, from, knight_attacks[from] & targets);
    }
    for (u64 men = bb[S::LIGHT] | bb[S::DARK]; men;) {
        int from = PopLowest(&men);
        p = AddCaptures(p, pos, S::LIGHT, from, BishopAttacks(occ, from) & targets);
    }
    for (u64 men = bb[S::ROOK]; men;) {
        int from = PopLowest(&men);
        p = AddCaptures(p, pos, S::ROOK, from, RookAttacks(occ, from) & targets);
    }
    for (u64 men = bb[S::QUEEN]; men;) {
        int from = PopLowest(&men);
        p = AddCaptures(p, pos, S::QUEEN, from, QueenAttacks(occ, from) & targets);
    }
    return p;
}

// Appends quiet entries: history counter in bits 16-31, the check flag when the arrival square is in checks.
inline u32* AddQuiet(u32* p, const u16* history_row, int from, u64 arrivals, u64 checks) {
    while (arrivals) {
        int to = PopLowest(&arrivals);
        *p++ = (u32(history_row[to]) << 16) | (u32((checks >> to) & 1) << 15) | Pair(from, to);
    }
    return p;
}

template <Color Us> u32* Captures(const Position* pos, u32* p, u64 targets) {
    typedef GenSide<Us> S;
    const u64* bb = pos->bitboards;
    const PlyState* st = pos->ply;
    const u64 occ = bb[ALL_MEN];
    const u64 pawns = bb[S::PAWN];
    const u32 pawn_takes_pawn = CaptureValue(S::PAWN, S::ENEMY_PAWN);

    // En passant, whatever the targets: the pawn capturing towards the a-file first.
    if (int ep = st->ep_square) {
        if (File(ep) != 7 && (pawns & square_bit[ep - S::CAPTURE_A]))
            *p++ = pawn_takes_pawn | KindBits(KIND_EP) | Pair(ep - S::CAPTURE_A, ep);
        if (File(ep) != 0 && (pawns & square_bit[ep - S::CAPTURE_H]))
            *p++ = pawn_takes_pawn | KindBits(KIND_EP) | Pair(ep - S::CAPTURE_H, ep);
    }

    if (targets & S::OwnAttacks(st)) {
        // Pawn captures short of the last rank.
        const u64 movers = pawns & ~S::PROMO_FROM;
        const u32* pawn_values = capture_values + (S::PAWN - 1) * 16;
        for (u64 to_set = Shift<S::CAPTURE_A>(movers & ~FILE_A) & targets; to_set;) {
            int to = PopLowest(&to_set);
            *p++ = pawn_values[pos->board[to]] | Pair(to - S::CAPTURE_A, to);
        }
        for (u64 to_set = Shift<S::CAPTURE_H>(movers & ~FILE_H) & targets; to_set;) {
            int to = PopLowest(&to_set);
            *p++ = pawn_values[pos->board[to]] | Pair(to - S::CAPTURE_H, to);
        }

        // Pieces.
        p = AddPieceCaptures<Us>(p, pos, occ, targets);
        const int k = S::OwnKing(pos);
        p = AddCaptures(p, pos, S::KING, k, king_attacks[k] & targets & ~S::EnemyAttacks(st));
    }

    // Queen promotions and checking knight promotions.
    const u64 knight_checks = knight_attacks[S::EnemyKing(pos)];
    const u32* pawn_values = capture_values + (S::PAWN - 1) * 16;
    for (u64 men = pawns & S::PROMO_FROM; men;) {
        int from = PopLowest(&men);
        int to = from + S::UP;
        if (!pos->board[to]) {
            *p++ = QUEEN_PUSH_SCORE | KindBits(KIND_PROMO_Q) | Pair(from, to);
            if (knight_checks & square_bit[to])
                *p++ = KNIGHT_CHECK_PUSH_SCORE | KindBits(KIND_PROMO_N) | Pair(from, to);
        }
        to = from + S::CAPTURE_A;
        if (File(from) != 0 && (targets & square_bit[to])) {
            u32 value = pawn_values[pos->board[to]];
            *p++ = (value + QUEEN_CAPTURE_BONUS) | KindBits(KIND_PROMO_Q) | Pair(from, to);
            if (knight_checks & square_bit[to])
                *p++ = (value + KNIGHT_CHECK_CAPTURE_BONUS) | KindBits(KIND_PROMO_N) | Pair(from, to);
        }
        to = from + S::CAPTURE_H;
        if (File(from) != 7 && (targets & square_bit[to])) {
            u32 value = pawn_values[pos->board[to]];
            *p++ = (value + QUEEN_CAPTURE_BONUS) | KindBits(KIND_PROMO_Q) | Pair(from, to);
            if (knight_checks & square_bit[to])
                *p++ = (value + KNIGHT_CHECK_CAPTURE_BONUS) | KindBits(KIND_PROMO_N) | Pair(from, to);
        }
    }
    *p = 0;
    return p;
}

template <Color Us> u32* Quiet(const Position* pos, u32* p) {
    typedef GenSide<Us> S;
    const u64* bb = pos->bitboards;
    const PlyState* st = pos->ply;
    const u64 occ = bb[ALL_MEN];
    const u64 empty = ~occ;
    const u64 their_attacks = S::EnemyAttacks(st);
    const int their_king = S::EnemyKing(pos);
    const u16* history = HistoryRows(pos);

    // Castling; the rights imply king and rook on their squares.
    if ((st->castling & S::RIGHT_SHORT) && !(occ & S::SHORT_EMPTY) && !(their_attacks & S::SHORT_SAFE))
        *p++ = (u32(history[S::KING * 64 + S::CASTLE_SHORT_TO]) << 16) | S::CASTLE_SHORT;
    if ((st->castling & S::RIGHT_LONG) && !(occ & S::LONG_EMPTY) && !(their_attacks & S::LONG_SAFE))
        *p++ = (u32(history[S::KING * 64 + S::CASTLE_LONG_TO]) << 16) | S::CASTLE_LONG;

    // Pawn pushes short of the last rank, the double step just before its single step.
    {
        const u16* row = history + S::PAWN * 64;
        const u64 checks = S::EnemyPawnAttacks()[their_king];
        for (u64 to_set = Shift<S::UP>(bb[S::PAWN] & ~S::PROMO_FROM) & empty; to_set;) {
            int to = PopLowest(&to_set);
            int from = to - S::UP;
            if ((square_bit[to] & S::THIRD_RANK) && !pos->board[to + S::UP]) {
                int two = to + S::UP;
                *p++ = (u32(row[two]) << 16) | (u32((checks >> two) & 1) << 15) | Pair(from, two);
            }
            *p++ = (u32(row[to]) << 16) | (u32((checks >> to) & 1) << 15) | Pair(from, to);
        }
    }

    // Pieces to empty squares, with the direct-check flag.
    const u64 bishop_lines = BishopAttacks(occ, their_king);
    const u64 rook_lines = RookAttacks(occ, their_king);
    for (u64 men = bb[S::QUEEN]; men;) {
        int from = PopLowest(&men);
        p = AddQuiet(p, history + S::QUEEN * 64, from, QueenAttacks(occ, from) & empty, bishop_lines | rook_lines);
    }
    for (u64 men = bb[S::ROOK]; men;) {
        int from = PopLowest(&men);
        p = AddQuiet(p, history + S::ROOK * 64, from, RookAttacks(occ, from) & empty, rook_lines);
    }
    for (u64 men = bb[S::LIGHT] | bb[S::DARK]; men;) {
        int from = PopLowest(&men);
        p = AddQuiet(p, history + pos->board[from] * 64, from, BishopAttacks(occ, from) & empty, bishop_lines);
    }
    {
        const int k = S::OwnKing(pos);
        p = AddQuiet(p, history + S::KING * 64, k, king_attacks[k] & empty & ~their_attacks, 0);
    }
    const u64 knight_checks = knight_attacks[their_king];
    for (u64 men = bb[S::KNIGHT]; men;) {
        int from = PopLowest(&men);
        p = AddQuiet(p, history + S::KNIGHT * 64, from, knight_attacks[from] & empty, knight_checks);
    }

    // Under-promotions: the knight only where it does not check (checking ones are captures-list moves).
    const u16* row = history + S::PAWN * 64;
    const u64 their_men = bb[S::ENEMY];
    auto under = [&](int from, int to) {
        const u32 score = u32(row[to]) << 16;
        if (!(knight_checks & square_bit[to])) *p++ = score | KindBits(KIND_PROMO_N) | Pair(from, to);
        *p++ = score | KindBits(KIND_PROMO_R) | Pair(from, to);
        *p++ = score | KindBits(KIND_PROMO_B) | Pair(from, to);
    };
    for (u64 men = bb[S::PAWN] & S::PROMO_FROM; men;) {
        int from = PopLowest(&men);
        if (!pos->board[from + S::UP]) under(from, from + S::UP);
        if (File(from) != 0 && (their_men & square_bit[from + S::CAPTURE_A])) under(from, from + S::CAPTURE_A);
        if (File(from) != 7 && (their_men & square_bit[from + S::CAPTURE_H])) under(from, from + S::CAPTURE_H);
    }
    *p = 0;
    return p;
}

template <Color Us> u32* Evasions(const Position* pos, u32* p, u64 targets) {
    typedef GenSide<Us> S;
    const u64* bb = pos->bitboards;
    const PlyState* st = pos->ply;
    const u64 occ = bb[ALL_MEN];
    const int k = S::OwnKing(pos);
    const u64 checkers = S::OwnCheckers(st);
    const int c = LowestSquare(checkers);

    // King steps; a pawn checker leaves the square behind the king on its line free.
    u64 steps = pos->board[c] == S::ENEMY_PAWN ? king_attacks[k] : evasion_king_mask[k][c];
    steps &= ~S::EnemyAttacks(st) & ~bb[S::OWN] & targets;
    if (u64 rest = checkers & (checkers - 1)) {
        const int c2 = LowestSquare(rest);
        if (pos->board[c2] != S::ENEMY_PAWN) steps &= evasion_king_mask[k][c2];
        p = AddCaptures(p, pos, S::KING, k, steps);
        *p = 0;
        return p;
    }
    targets &= interpose_mask[k][c];
    p = AddCaptures(p, pos, S::KING, k, steps);
    if (!targets) {
        *p = 0;
        return p;
    }

    const u64 pawns = bb[S::PAWN];
    const u32* pawn_values = capture_values + (S::PAWN - 1) * 16;
    // A pawn move onto to: the four promotions on the last rank, else one scored entry.
    auto pawn_move = [&](int from, int to, u32 value, u32 queen_bonus) {
        if (square_bit[to] & S::PROMO_TO) {
            *p++ = (value + queen_bonus) | KindBits(KIND_PROMO_Q) | Pair(from, to);
            *p++ = KindBits(KIND_PROMO_N) | Pair(from, to);
            *p++ = KindBits(KIND_PROMO_R) | Pair(from, to);
            *p++ = KindBits(KIND_PROMO_B) | Pair(from, to);
        } else {
            *p++ = value | Pair(from, to);
        }
    };

    // Pawn captures of the checker: the one capturing towards the h-file first. The checker may stand
    // where no pawn can reach it (its own side's back rank), so the takers come from the attack table.
    if (targets & square_bit[c]) {
        const u32 value = pawn_values[pos->board[c]];
        const u64 takers = S::EnemyPawnAttacks()[c] & pawns;
        if (File(c) != 0 && (takers & Shift<-S::CAPTURE_H>(square_bit[c])))
            pawn_move(c - S::CAPTURE_H, c, value, EVASION_QUEEN_CAPTURE_BONUS);
        if (File(c) != 7 && (takers & Shift<-S::CAPTURE_A>(square_bit[c])))
            pawn_move(c - S::CAPTURE_A, c, value, EVASION_QUEEN_CAPTURE_BONUS);
    }

    // En passant only when the pawn that made the double step is the checker.
    if (int ep = st->ep_square) {
        if (targets & square_bit[ep - S::UP]) {
            const u32 entry = CaptureValue(S::PAWN, S::ENEMY_PAWN) | KindBits(KIND_EP);
            if (File(ep) != 0 && (pawns & square_bit[ep - S::CAPTURE_H])) *p++ = entry | Pair(ep - S::CAPTURE_H, ep);
            if (File(ep) != 7 && (pawns & square_bit[ep - S::CAPTURE_A])) *p++ = entry | Pair(ep - S::CAPTURE_A, ep);
        }
    }

    // Pushes onto the allowed empty squares.
    const u64 empty = ~occ;
    const u32 push_value = pawn_values[0];
    for (u64 to_set = Shift<S::UP>(pawns) & empty & targets; to_set;) {
        int to = PopLowest(&to_set);
        pawn_move(to - S::UP, to, push_value, 0);
    }
    for (u64 to_set = Shift<S::UP>(Shift<S::UP>(pawns & S::START_RANK) & empty) & empty & targets; to_set;) {
        int to = PopLowest(&to_set);
        *p++ = push_value | Pair(to - 2 * S::UP, to);
    }

    // Pieces onto the checker or the line between.
    p = AddPieceCaptures<Us>(p, pos, occ, targets);
    *p = 0;
    return p;
}
}  // namespace

u32* GenCapturesWhite(const Position* pos, u32* list, u64 targets) { return Captures<White>(pos, list, targets); }
u32* GenCapturesBlack(const Position* pos, u32* list, u64 targets) { return Captures<Black>(pos, list, targets); }
u32* GenCaptures(const Position* pos, u32* list, u64 mask) {
    return pos->white_to_move ? Captures<White>(pos, list, mask & pos->bitboards[BLACK_MEN])
                              : Captures<Black>(pos, list, mask & pos->bitboards[WHITE_MEN]);
}

u32* GenQuietWhite(const Position* pos, u32* list) { return Quiet<White>(pos, list); }
u32* GenQuietBlack(const Position* pos, u32* list) { return Quiet<Black>(pos, list); }
u32* GenQuiet(const Position* pos, u32* list) {
    return pos->white_to_move ? Quiet<White>(pos, list) : Quiet<Black>(pos, list);
}

u32* GenEvasionsWhite(const Position* pos, u32* list, u64 targets) { return Evasions<White>(pos, list, targets); }
u32* GenEvasionsBlack(const Position* pos, u32* list, u64 targets) { return Evasions<Black>(pos, list, targets); }
u32* GenEvasions(const Position* pos, u32* list, u64 targets) {
    return pos->white_to_move ? Evasions<White>(pos, list, targets) : Evasions<Black>(pos, list, targets);
}

void SortMoves(u32* first, u32* end, u32 m1, u32 m2, u32 m3) {
    // Drop the moves the picker has already tried.
    u32* kept = first;
    for (u32* q = first; q < end; q++) {
        u32 m = *q & ENTRY_MOVE_BITS;
        if ((m1 && m == m1) || (m2 && m == m2) || (m3 && m == m3)) continue;
        *kept++ = *q;
    }
    *kept = 0;
    // Insertion sort from the back, larger first.
    const int n = int(kept - first);
    for (int i = n - 2; i >= 0; i--) {
        u32 entry = first[i];
        int j = i + 1;
        while (j < n && first[j] > entry) {
            first[j - 1] = first[j];
            j++;
        }
        first[j - 1] = entry;
    }
}
