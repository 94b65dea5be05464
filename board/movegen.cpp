// Move generators: captures, quiet moves, evasions, written once over the colour.
#include "board/movegen.h"

#include "board/bitboards.h"
#include "board/see.h"
#include "search/history.h"

namespace {
constexpr u64 FILE_A = 0x0101010101010101ULL;
constexpr u64 FILE_H = 0x8080808080808080ULL;
constexpr u64 RANK_1 = 0xffULL;
constexpr u64 RANK_2 = 0xff00ULL;
constexpr u64 RANK_3 = 0xff0000ULL;
constexpr u64 RANK_6 = 0xff0000000000ULL;
constexpr u64 RANK_7 = 0xff000000000000ULL;
constexpr u64 RANK_8 = 0xff00000000000000ULL;

// Scores of promotions and the bonus added to a promotion capture's victim value.
constexpr u32 QUEEN_PUSH_SCORE = 0xd8000000;
constexpr u32 KNIGHT_CHECK_PUSH_SCORE = 0xc2000000;
constexpr u32 QUEEN_CAPTURE_BONUS = 0x28000000;
constexpr u32 KNIGHT_CHECK_CAPTURE_BONUS = 0x1a000000;
constexpr u32 EVASION_QUEEN_CAPTURE_BONUS = 0x20000000;

constexpr u32 KindBits(int kind) { return u32(kind) << 12; }
constexpr u32 Pair(int from, int to) { return u32(to | (from << 6)); }

template <Color Us>
struct Side {
    static constexpr Color THEM = Us == White ? Black : White;
    static constexpr int OWN = Us == White ? 0 : 8;
    static constexpr int OPP = Us == White ? 8 : 0;
    static constexpr int PAWN = OWN + 1, KNIGHT = OWN + 2, KING = OWN + 3, LIGHT = OWN + 4, DARK = OWN + 5,
                         ROOK = OWN + 6, QUEEN = OWN + 7;
    static constexpr int OPP_PAWN = OPP + 1;
    static constexpr int UP = Us == White ? 8 : -8;
    // Pawn captures: arrival = from + offset.
    static constexpr int TOWARD_A = Us == White ? 7 : -9;
    static constexpr int TOWARD_H = Us == White ? 9 : -7;
    static constexpr u64 START_RANK = Us == White ? RANK_2 : RANK_7;
    static constexpr u64 THIRD_RANK = Us == White ? RANK_3 : RANK_6;
    static constexpr u64 PROMO_FROM = Us == White ? RANK_7 : RANK_2;
    static constexpr u64 PROMO_TO = Us == White ? RANK_8 : RANK_1;
    // Castling: right, squares that must be empty, squares that must be unattacked, move word, target.
    static constexpr u8 RIGHT_K = Us == White ? CASTLE_WK : CASTLE_BK;
    static constexpr u8 RIGHT_Q = Us == White ? CASTLE_WQ : CASTLE_BQ;
    static constexpr u64 EMPTY_K = Us == White ? 0x60ULL : 0x60ULL << 56;
    static constexpr u64 SAFE_K = EMPTY_K;
    static constexpr u64 EMPTY_Q = Us == White ? 0x0eULL : 0x0eULL << 56;
    static constexpr u64 SAFE_Q = Us == White ? 0x0cULL : 0x0cULL << 56;
    static constexpr u32 CASTLE_K_WORD = Us == White ? 0x1106 : 0x1f3e;
    static constexpr u32 CASTLE_Q_WORD = Us == White ? 0x1102 : 0x1f3a;
    static constexpr int CASTLE_K_TO = Us == White ? 6 : 62;
    static constexpr int CASTLE_Q_TO = Us == White ? 2 : 58;

    static int OwnKing(const Position* pos) { return Us == White ? pos->white_king : pos->black_king; }
    static int TheirKing(const Position* pos) { return Us == White ? pos->black_king : pos->white_king; }
    static u64 OwnAttacks(const PlyState* st) { return Us == White ? st->attacks_white : st->attacks_black; }
    static u64 TheirAttacks(const PlyState* st) { return Us == White ? st->attacks_black : st->attacks_white; }
    static u64 Checkers(const PlyState* st) { return Us == White ? st->checkers_white : st->checkers_black; }
    // Squares from which one of our pawns attacks s.
    static u64 PawnChecks(int s) { return Us == White ? pawn_attacks_black[s] : pawn_attacks_white[s]; }
};

template <int N>
inline u64 Shift(u64 b) {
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

// Appends quiet entries: history counter in bits 16-31, the check flag when the arrival square is in checks.
inline u32* AddQuiet(u32* p, const u16* history_row, int from, u64 arrivals, u64 checks) {
    while (arrivals) {
        int to = PopLowest(&arrivals);
        *p++ = (u32(history_row[to]) << 16) | (u32((checks >> to) & 1) << 15) | Pair(from, to);
    }
    return p;
}

template <Color Us>
u32* Captures(const Position* pos, u32* p, u64 targets) {
    typedef Side<Us> S;
    const u64* bb = pos->bitboards;
    const PlyState* st = pos->ply;
    const u64 occ = bb[ALL_MEN];
    const u64 pawns = bb[S::PAWN];
    const u32 pawn_takes_pawn = CaptureValue(S::PAWN, S::OPP_PAWN);

    // En passant, whatever the targets: the pawn capturing towards the a-file first.
    if (int ep = st->ep_square) {
        if (File(ep) != 7 && (pawns & square_bit[ep - S::TOWARD_A]))
            *p++ = pawn_takes_pawn | KindBits(KIND_EP) | Pair(ep - S::TOWARD_A, ep);
        if (File(ep) != 0 && (pawns & square_bit[ep - S::TOWARD_H]))
            *p++ = pawn_takes_pawn | KindBits(KIND_EP) | Pair(ep - S::TOWARD_H, ep);
    }

    if (targets & S::OwnAttacks(st)) {
        // Pawn captures short of the last rank.
        const u64 movers = pawns & ~S::PROMO_FROM;
        const u32* pawn_values = capture_values + (S::PAWN - 1) * 16;
        for (u64 to_set = Shift<S::TOWARD_A>(movers & ~FILE_A) & targets; to_set;) {
            int to = PopLowest(&to_set);
            *p++ = pawn_values[pos->board[to]] | Pair(to - S::TOWARD_A, to);
        }
        for (u64 to_set = Shift<S::TOWARD_H>(movers & ~FILE_H) & targets; to_set;) {
            int to = PopLowest(&to_set);
            *p++ = pawn_values[pos->board[to]] | Pair(to - S::TOWARD_H, to);
        }

        // Pieces.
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
        const int k = S::OwnKing(pos);
        p = AddCaptures(p, pos, S::KING, k, king_attacks[k] & targets & ~S::TheirAttacks(st));
    }

    // Queen promotions and checking knight promotions.
    const u64 knight_checks = knight_attacks[S::TheirKing(pos)];
    const u32* pawn_values = capture_values + (S::PAWN - 1) * 16;
    for (u64 men = pawns & S::PROMO_FROM; men;) {
        int from = PopLowest(&men);
        int to = from + S::UP;
        if (!pos->board[to]) {
            *p++ = QUEEN_PUSH_SCORE | KindBits(KIND_PROMO_Q) | Pair(from, to);
            if (knight_checks & square_bit[to]) *p++ = KNIGHT_CHECK_PUSH_SCORE | KindBits(KIND_PROMO_N) | Pair(from, to);
        }
        to = from + S::TOWARD_A;
        if (File(from) != 0 && (targets & square_bit[to])) {
            u32 value = pawn_values[pos->board[to]];
            *p++ = (value + QUEEN_CAPTURE_BONUS) | KindBits(KIND_PROMO_Q) | Pair(from, to);
            if (knight_checks & square_bit[to])
                *p++ = (value + KNIGHT_CHECK_CAPTURE_BONUS) | KindBits(KIND_PROMO_N) | Pair(from, to);
        }
        to = from + S::TOWARD_H;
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

template <Color Us>
u32* Quiet(const Position* pos, u32* p) {
    typedef Side<Us> S;
    const u64* bb = pos->bitboards;
    const PlyState* st = pos->ply;
    const u64 occ = bb[ALL_MEN];
    const u64 empty = ~occ;
    const u64 their_attacks = S::TheirAttacks(st);
    const int their_king = S::TheirKing(pos);
    const u16* history = history_table + size_t(pos->thread_index) * 16 * 64;

    // Castling; the rights imply king and rook on their squares.
    if ((st->castling & S::RIGHT_K) && !(occ & S::EMPTY_K) && !(their_attacks & S::SAFE_K))
        *p++ = (u32(history[S::KING * 64 + S::CASTLE_K_TO]) << 16) | S::CASTLE_K_WORD;
    if ((st->castling & S::RIGHT_Q) && !(occ & S::EMPTY_Q) && !(their_attacks & S::SAFE_Q))
        *p++ = (u32(history[S::KING * 64 + S::CASTLE_Q_TO]) << 16) | S::CASTLE_Q_WORD;

    // Pawn pushes short of the last rank, the double step just before its single step.
    {
        const u16* row = history + S::PAWN * 64;
        const u64 checks = S::PawnChecks(their_king);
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
    const u64 their_men = bb[S::OPP];
    auto under = [&](int from, int to) {
        const u32 score = u32(row[to]) << 16;
        if (!(knight_checks & square_bit[to])) *p++ = score | KindBits(KIND_PROMO_N) | Pair(from, to);
        *p++ = score | KindBits(KIND_PROMO_R) | Pair(from, to);
        *p++ = score | KindBits(KIND_PROMO_B) | Pair(from, to);
    };
    for (u64 men = bb[S::PAWN] & S::PROMO_FROM; men;) {
        int from = PopLowest(&men);
        if (!pos->board[from + S::UP]) under(from, from + S::UP);
        if (File(from) != 0 && (their_men & square_bit[from + S::TOWARD_A])) under(from, from + S::TOWARD_A);
        if (File(from) != 7 && (their_men & square_bit[from + S::TOWARD_H])) under(from, from + S::TOWARD_H);
    }
    *p = 0;
    return p;
}

template <Color Us>
u32* Evasions(const Position* pos, u32* p, u64 targets) {
    typedef Side<Us> S;
    const u64* bb = pos->bitboards;
    const PlyState* st = pos->ply;
    const u64 occ = bb[ALL_MEN];
    const int k = S::OwnKing(pos);
    const u64 checkers = S::Checkers(st);
    const int c = LowestSquare(checkers);

    // King steps; a pawn checker leaves the square behind the king on its line free.
    u64 steps = pos->board[c] == S::OPP_PAWN ? king_attacks[k] : evasion_king_mask[k][c];
    steps &= ~S::TheirAttacks(st) & ~bb[S::OWN] & targets;
    if (u64 rest = checkers & (checkers - 1)) {
        const int c2 = LowestSquare(rest);
        if (pos->board[c2] != S::OPP_PAWN) steps &= evasion_king_mask[k][c2];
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
        const u64 takers = S::PawnChecks(c) & pawns;
        if (File(c) != 0 && (takers & Shift<-S::TOWARD_H>(square_bit[c])))
            pawn_move(c - S::TOWARD_H, c, value, EVASION_QUEEN_CAPTURE_BONUS);
        if (File(c) != 7 && (takers & Shift<-S::TOWARD_A>(square_bit[c])))
            pawn_move(c - S::TOWARD_A, c, value, EVASION_QUEEN_CAPTURE_BONUS);
    }

    // En passant only when the pawn that made the double step is the checker.
    if (int ep = st->ep_square) {
        if (targets & square_bit[ep - S::UP]) {
            const u32 entry = CaptureValue(S::PAWN, S::OPP_PAWN) | KindBits(KIND_EP);
            if (File(ep) != 0 && (pawns & square_bit[ep - S::TOWARD_H])) *p++ = entry | Pair(ep - S::TOWARD_H, ep);
            if (File(ep) != 7 && (pawns & square_bit[ep - S::TOWARD_A])) *p++ = entry | Pair(ep - S::TOWARD_A, ep);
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
