// Pawn structure: the terms of the pawns, the king-pawn distances and the pawn hash entry.
#include "eval/pawns.h"

#include <cstring>

#include "board/bitboards.h"
#include "board/side.h"
#include "eval/evaluate.h"

namespace {

// Colour weights of the pawn squares (rank 1 first).
const u8 SQUARE_WEIGHT[64] = {
    0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 1, 2, 2, 2, 2, 1, 1,  //
    1, 2, 3, 3, 3, 3, 2, 1,  //
    1, 2, 3, 5, 5, 3, 2, 1,  //
    1, 2, 3, 5, 5, 3, 2, 1,  //
    1, 2, 3, 3, 3, 3, 2, 1,  //
    1, 1, 2, 2, 2, 2, 1, 1,  //
    0, 0, 0, 0, 0, 0, 0, 0,  //
};

// Tables by relative rank index.
const i32 OPEN_FILE[8] = {0, 0, 0, Pack(5, 5), Pack(10, 12), Pack(20, 25), 0, 0};
const i32 PASSED_BASE[8] = {0, 0, 0, Pack(10, 10), Pack(20, 25), Pack(40, 50), Pack(60, 75), 0};
const i32 PASSED_DEFENDED[8] = {0, 0, 0, 0, Pack(5, 10), Pack(10, 15), Pack(15, 25), 0};
const i32 PASSED_ONE_SIDE[8] = {0, 0, 0, 0, Pack(2, 5), Pack(5, 10), Pack(10, 20), 0};
const i32 PASSED_CONNECTED[8] = {0, 0, 0, 0, Pack(5, 10), Pack(10, 15), Pack(20, 30), 0};
const int ENEMY_KING_FACTOR[8] = {0, 0, 0, 2, 4, 6, 10, 0};
const int OWN_KING_FACTOR[8] = {0, 0, 0, 1, 2, 3, 5, 0};
const int DRAW_REDUCTION[9] = {6, 5, 4, 3, 2, 1, 0, 0, 0};

const i32 ISLAND = Pack(0, -3);
const i32 SPLIT_PAIR = Pack(-1, -2);
const i32 BLOCKED_DOUBLED = Pack(-2, -4);
const i32 BLOCKED_ISOLATED = Pack(-5, -8);
const i32 BLOCKED_ISOLATED_DOUBLED = Pack(-2, -4);
const i32 BLOCKED_BACKWARD = Pack(-5, -5);
const i32 OPEN_DOUBLED = Pack(-4, -8);
const i32 OPEN_ISOLATED = Pack(-15, -20);
const i32 OPEN_ISOLATED_DOUBLED = Pack(-6, -10);
const i32 OPEN_BACKWARD = Pack(-10, -15);
const i32 LOOSE_PAWN_BY_KING = Pack(0, 5);
const i32 CASTLING_RIGHT = Pack(5, 0);
const int CASTLED_SHELTER_MARGIN = 5;

// What the pawn terms add to the colour traits.
template <Color Us> struct PawnTraits : SideTraits<Us> {
    // Squares of file f at this pawn's rank or behind it / or ahead of it.
    static u64 RanksBehind(int r) { return Us == White ? ranks_upto[r] : ranks_from[r]; }
    static u64 RanksAhead(int r) { return Us == White ? ranks_from[r] : ranks_upto[r]; }
    static bool KingBeyond(int k, int s) { return Us == White ? k > s : k < s; }
};

int Abs(int x) { return x < 0 ? -x : x; }

// King-pawn distance of a square related to a pawn of colour Us.
template <Color Us> int KingDistance(int s, int k) {
    int df = 6 * Abs(File(s) - File(k));
    int dr = (PawnTraits<Us>::KingBeyond(k, s) ? 3 : 6) * Abs(Rank(s) - Rank(k));
    return df > dr ? df : dr;
}

// Bit f set when file f holds a man of the set.
u8 FilesOf(u64 pawns) {
    pawns |= pawns >> 32;
    pawns |= pawns >> 16;
    pawns |= pawns >> 8;
    return static_cast<u8>(pawns);
}

struct PawnScan {
    i32 score;
    int min_white_king;  // least distance of any pawn to the White king
    int min_black_king;  // and to the Black king
    u8 light, dark, passed_files;
};

// The terms of one side's pawns, White view for White, own view for Black (the caller negates).
template <Color Us> void ScanPawns(const Position* pos, PawnScan* scan) {
    using T = PawnTraits<Us>;
    const u64 own = pos->bitboards[T::PAWN], enemy = pos->bitboards[T::ENEMY_PAWN];
    const u64 all_pawns = own | enemy;
    i32 score = 0;

    // Islands
    u8 files = FilesOf(own);
    score += ISLAND * Popcount(static_cast<u64>(files & ~(files << 1) & 0xff));

    u64 passers = 0;
    for (u64 b = own; b;) {
        const int s = PopLowest(&b);
        const int f = File(s), r = T::Relative(Rank(s));
        const u64 bit = square_bit[s];

        // Distances to both kings
        int d = KingDistance<Us>(s, pos->white_king);
        if (d < scan->min_white_king) scan->min_white_king = d;
        d = KingDistance<Us>(s, pos->black_king);
        if (d < scan->min_black_king) scan->min_black_king = d;

        // Colour count, twice for a pawn rammed by an enemy pawn
        int weight = SQUARE_WEIGHT[s];
        if (enemy & square_bit[s + T::UP]) weight *= 2;
        if (bit & LIGHT_SQUARES)
            scan->light = static_cast<u8>(scan->light + weight);
        else
            scan->dark = static_cast<u8>(scan->dark + weight);

        // Split pair: a pawn two files to the left with nothing on the file between at this rank or ahead
        if ((own & square_two_left[s]) && !(own & file_mask[f - 1] & T::RanksAhead(Rank(s)))) score += SPLIT_PAIR;

        const bool doubled = (own & file_rest[s]) != 0;
        const bool isolated = (own & adjacent_files[f]) == 0;
        const bool blocked = (all_pawns & T::Ahead()[s]) != 0;

        // Backward: no neighbour level or behind, and an enemy pawn attacks the stop square. The enemy
        // pawns that attack a square stand on the squares an own pawn there would attack.
        auto backward = [&]() {
            if (own & adjacent_files[f] & T::RanksBehind(Rank(s))) return false;
            int stop;
            if (own & T::PawnAttacks()[s])
                stop = s + T::UP;
            else if (!(s + T::UP >= 0 && s + T::UP < 64))
                return false;
            else if (own & T::PawnAttacks()[s + T::UP])
                stop = s + 2 * T::UP;
            else
                stop = s + 3 * T::UP;
            if (stop < 0 || stop > 63) return false;
            return (enemy & T::PawnAttacks()[stop]) != 0;
        };

        if (blocked) {
            if (doubled) score += BLOCKED_DOUBLED;
            if (isolated) {
                score += BLOCKED_ISOLATED;
                if (doubled) score += BLOCKED_ISOLATED_DOUBLED;
            } else if (backward()) {
                score += BLOCKED_BACKWARD;
            }
            continue;
        }
        if (doubled) score += OPEN_DOUBLED;
        if (isolated) {
            score += OPEN_ISOLATED;
            if (doubled) score += OPEN_ISOLATED_DOUBLED;
        } else if (backward()) {
            score += OPEN_BACKWARD;
        }

        // Passed test: the enemy pawns of the span must all be capturable and outnumbered by defenders.
        const u64 span = enemy & T::PassedMask()[s];
        if (span) {
            if (span & ~T::PawnAttacks()[s]) {
                score += OPEN_FILE[r];
                continue;
            }
            if (Popcount(own & T::EnemyPawnAttacks()[s]) < Popcount(span)) {
                score += OPEN_FILE[r];
                continue;
            }
        }

        // Passed pawn
        i32 bonus = PASSED_BASE[r];
        if (own & T::EnemyPawnAttacks()[s]) bonus += PASSED_DEFENDED[r];
        if (!(enemy & files_left[f]) || !(enemy & files_right[f])) bonus += PASSED_ONE_SIDE[r];
        u64 partners = passers & adjacent_near[s];
        for (int n = 0; n < 2 && partners; n++) {
            int p = PopLowest(&partners);
            bonus += PASSED_CONNECTED[r] + PASSED_CONNECTED[T::Relative(Rank(p))];
        }
        score += bonus;
        passers |= bit;
        scan->passed_files |= static_cast<u8>(1 << f);
        if (r >= 3) {
            const int t = s + T::UP;
            const int own_king = SideTraits<Us>::OwnKing(pos);
            const int enemy_king = SideTraits<Us>::EnemyKing(pos);
            score += Pack(0, KingDistance<Us>(t, enemy_king) * ENEMY_KING_FACTOR[r] -
                                 KingDistance<Us>(t, own_king) * OWN_KING_FACTOR[r]);
        }
    }
    scan->score = score;
}

// Pawns of the enemy a king step from this side's king and not defended by their own pawns.
template <Color Us> bool LoosePawnByKing(const Position* pos) {
    using T = PawnTraits<Us>;
    const int king = SideTraits<Us>::OwnKing(pos);
    const u64 enemy = pos->bitboards[T::ENEMY_PAWN];
    for (u64 b = enemy & king_attacks[king]; b;) {
        int s = PopLowest(&b);
        // Enemy pawns that defend s stand where an own pawn on s would attack.
        if (!(enemy & T::PawnAttacks()[s])) return true;
    }
    return false;
}

template <Color Us> int CastledShelter(Position* pos) {
    using T = PawnTraits<Us>;
    int (*shelter)(Position*, int) = Us == White ? KingShelterWhite : KingShelterBlack;
    const u8 castling = pos->ply->castling;
    int s = shelter(pos, SideTraits<Us>::OwnKing(pos));
    if (castling & T::RIGHT_SHORT) {
        int alt = shelter(pos, T::CASTLE_SHORT_TO) + CASTLED_SHELTER_MARGIN;
        if (alt < s) s = alt;
    }
    if (castling & T::RIGHT_LONG) {
        int alt = shelter(pos, T::CASTLE_LONG_TO) + CASTLED_SHELTER_MARGIN;
        if (alt < s) s = alt;
    }
    return s;
}

}  // namespace

void PawnEval(Position* pos, PawnHashEntry* entry) {
    PawnHashEntry e;
    memset(static_cast<void*>(&e), 0, sizeof(e));
    const u64 white_pawns = pos->bitboards[W_PAWN], black_pawns = pos->bitboards[B_PAWN];

    // Both sides' pawn terms; the distance minima run over the pawns of both colours.
    PawnScan white = {0, 1 << 20, 1 << 20, 0, 0, 0};
    ScanPawns<White>(pos, &white);
    PawnScan black = {0, white.min_white_king, white.min_black_king, 0, 0, 0};
    ScanPawns<Black>(pos, &black);
    i32 score = white.score - black.score;

    // Kings and pawns
    if (white_pawns | black_pawns) score += Pack(0, black.min_black_king - black.min_white_king);
    if (LoosePawnByKing<White>(pos)) score += LOOSE_PAWN_BY_KING;
    if (LoosePawnByKing<Black>(pos)) score -= LOOSE_PAWN_BY_KING;

    // Castling rights
    const u8 castling = pos->ply->castling;
    score += CASTLING_RIGHT * (((castling & CASTLE_WK) != 0) + ((castling & CASTLE_WQ) != 0));
    score -= CASTLING_RIGHT * (((castling & CASTLE_BK) != 0) + ((castling & CASTLE_BQ) != 0));

    e.pawn_score = WeightPacked(score, pawns_weighting);
    e.white_light_pawns = white.light;
    e.white_dark_pawns = white.dark;
    e.black_light_pawns = black.light;
    e.black_dark_pawns = black.dark;
    e.white_passed_files = white.passed_files;
    e.black_passed_files = black.passed_files;

    // Shelters, with the castled squares as alternatives while the rights last
    e.white_shelter = CastledShelter<White>(pos) * 65536;
    e.black_shelter = CastledShelter<Black>(pos) * 65536;

    // Files and draw reductions
    const u8 fw = FilesOf(white_pawns), fb = FilesOf(black_pawns);
    const int nw = Popcount(fw), nb = Popcount(fb);
    e.white_pawn_files = static_cast<u8>(nw);
    e.black_pawn_files = static_cast<u8>(nb);
    e.white_draw_reduction =
        static_cast<u8>(DRAW_REDUCTION[Popcount(static_cast<u64>(fw & ~fb & 0xff))] * DRAW_REDUCTION[nw]);
    e.black_draw_reduction =
        static_cast<u8>(DRAW_REDUCTION[Popcount(static_cast<u64>(fb & ~fw & 0xff))] * DRAW_REDUCTION[nb]);

    // Store with the check word; the caller's copy carries the plain key.
    u64 words[4];
    memcpy(words, &e, sizeof(words));
    const u64 key = pos->ply->pawn_key;
    words[0] = key ^ words[1] ^ words[2] ^ words[3];
    PawnHashEntry* slot = pawn_hash + (key & (pawn_hash_size - 1));
    memcpy(static_cast<void*>(slot), words, sizeof(words));
    e.check = key;
    *entry = e;
}
