// Whole-board terms: mobility weight, king safety, loose pawns, shut-in rooks, double threats,
// heavy pieces beside an edge king and passed pawns with their rook- and queen-ending forms.
#include "board/bitboards.h"
#include "board/side.h"
#include "eval/terms.h"

namespace {

const int DANGER_MULTIPLIER[16] = {0, 1, 4, 9, 16, 25, 36, 49, 50, 50, 50, 50, 50, 50, 50, 50};
const i32 LOOSE_PAWN_NEAR_KING = Pack(0, 5);
const i32 DOUBLE_THREAT = Pack(15, 25);
const i32 HEAVY_BESIDE_KING = Pack(0, 5), HEAVY_BESIDE_KING_OPEN = Pack(5, 20);
const i32 ROOK_ENDING_ROOK_AHEAD_7TH = Pack(-100, -100), ROOK_ENDING_ROOK_AHEAD_6TH = Pack(-25, -25);
const i32 QUEEN_ENDING_QUEEN_ON_PROMOTION = Pack(-10, -10);
constexpr int ENDING_KIND_MASK = 0x1c, QUEEN_ENDING = 4, ROOK_ENDING = 8;

// Passed-pawn rows by relative rank index.
const i32 FRONT_EMPTY[8] = {0, 0, 0, Pack(1, 2), Pack(2, 3), Pack(3, 5), Pack(5, 10), 0};
const i32 NO_OWN_AHEAD[8] = {0, 0, 0, 0, 0, Pack(3, 5), Pack(5, 10), 0};
const i32 NO_ENEMY_AHEAD[8] = {0, 0, 0, 0, Pack(5, 10), Pack(15, 30), Pack(25, 50), 0};
const i32 SAFE_PATH[8] = {0, 0, 0, 0, Pack(5, 10), Pack(10, 20), Pack(20, 40), 0};
const i32 QUEEN_ENDING_PASSER[8] = {0, 0, 0, Pack(5, 5), Pack(10, 10), Pack(20, 20), Pack(40, 40), 0};

// The rook-trap squares of a king square on the own first rank, by file (b, c, f, g).
u64 RookTrapSquares(int king_file, int first_rank) {
    const u64 low = rank_mask[first_rank] | rank_mask[first_rank == 0 ? 1 : 6];
    switch (king_file) {
    case 1: return low & file_mask[0];
    case 2: return low & (file_mask[0] | file_mask[1]);
    case 5: return low & (file_mask[6] | file_mask[7]);
    case 6: return low & file_mask[7];
    default: return 0;
    }
}

// This side's king-safety and passed-pawn terms in its own view; attack is the enemy's counter.
template <Color Us> i32 SideKingTerms(const Position* pos, const PawnHashEntry* entry, i32 enemy_attack, u64 zone) {
    using S = SideTraits<Us>;
    const PlyState* st = pos->ply;
    const u64* bb = pos->bitboards;
    const u64 own_attacks = S::OwnAttacks(st);
    const u64 enemy_attacks = S::EnemyAttacks(st);
    const int king = S::OwnKing(pos);
    const u64 own_pawns = bb[S::PAWN], enemy_pawns = bb[S::ENEMY_PAWN];
    i32 score = 0;

    // Loose enemy pawn next to the king
    if (enemy_pawns & zone & ~enemy_attacks) score += LOOSE_PAWN_NEAR_KING;

    // Rook shut in by its own king
    const int first_rank = Us == White ? 0 : 7;
    if (Rank(king) == first_rank) {
        const u64 trapped = RookTrapSquares(File(king), first_rank) & bb[S::ROOK];
        if (trapped) {
            const int rook = Us == White ? LowestSquare(trapped) : HighestSquare(trapped);
            const u64 blockers = S::Ahead()[rook] & own_pawns;
            if (blockers) score += Pack(10 * S::Relative(Rank(S::Nearest(blockers))) - 60, 0);
        }
    }

    // King danger, in the opening half only
    const int attackers = enemy_attack / 65536, weight = enemy_attack & 0xffff;
    const int shelter = (Us == White ? entry->white_shelter : entry->black_shelter) / 65536;
    int danger =
        ((weight * DANGER_MULTIPLIER[attackers > 15 ? 15 : attackers] / 8 + shelter) * king_safety_weighting) >> 10;
    if (!bb[S::ENEMY_QUEEN]) {
        const int pieces = Popcount(bb[S::ENEMY_ROOK] | bb[S::ENEMY_LIGHT] | bb[S::ENEMY_DARK] | bb[S::ENEMY_KNIGHT]);
        danger = (danger * pieces) >> 3;
    }
    score -= Pack(danger, 0);

    // Passed pawns
    const int kind = st->material_flags & ENDING_KIND_MASK;
    const u8 passed = Us == White ? entry->white_passed_files : entry->black_passed_files;
    for (int f = 0; f < 8; f++) {
        if (!(passed & (1 << f))) continue;
        const u64 on_file = own_pawns & file_mask[f];
        if (!on_file) continue;
        const int q = S::MostAdvanced(on_file);
        const int r = S::Relative(Rank(q));
        if (r <= 2) continue;
        const u64 ahead = S::Ahead()[q];
        const int front = q + S::UP;
        if (kind == ROOK_ENDING) {
            if (ahead & bb[S::ROOK]) {
                if (r == 6)
                    score += ROOK_ENDING_ROOK_AHEAD_7TH;
                else if (r == 5)
                    score += ROOK_ENDING_ROOK_AHEAD_6TH;
            }
            if ((ahead & square_bit[king]) &&
                ((f == 0 && (bb[S::ENEMY_ROOK] & file_mask[1])) || (f == 7 && (bb[S::ENEMY_ROOK] & file_mask[6]))))
                score -= Pack(0, 1 << (r - 1));
        }
        if (!(bb[ALL_MEN] & square_bit[front])) score += FRONT_EMPTY[r];
        if (!(ahead & bb[S::OWN])) score += NO_OWN_AHEAD[r];
        if (!(ahead & bb[S::ENEMY])) score += NO_ENEMY_AHEAD[r];
        if (!(ahead & enemy_attacks & ~own_attacks)) score += SAFE_PATH[r];
        if (kind == QUEEN_ENDING) {
            if (r == 6 && (bb[S::QUEEN] & square_bit[front])) score += QUEEN_ENDING_QUEEN_ON_PROMOTION;
            score += QUEEN_ENDING_PASSER[r];
        }
    }
    return score;
}

// Rooks or queens on the file next to an edge king of the other side.
i32 HeavyBesideEdgeKing(const Position* pos, int king, u64 heavy) {
    const int f = File(king);
    if (f != 0 && f != 7) return 0;
    const u64 next_file = file_mask[f == 0 ? 1 : 6];
    if (!(heavy & next_file)) return 0;
    return (pos->bitboards[W_PAWN] | pos->bitboards[B_PAWN]) & next_file ? HEAVY_BESIDE_KING : HEAVY_BESIDE_KING_OPEN;
}

}  // namespace

void KingTerms(Position* pos, const PawnHashEntry* entry, TermWork* work) {
    PlyState* st = pos->ply;
    const u64* bb = pos->bitboards;

    // Weighted mobility
    work->accumulator += WeightPacked(work->mobility, mobility_weighting);

    // King steps complete the attack maps.
    st->attacks_white |= work->zone_w;
    st->attacks_black |= work->zone_b;
    if (work->zone_w & square_bit[pos->black_king]) {
        st->checkers_black |= square_bit[pos->white_king];
        st->checkers_white |= square_bit[pos->black_king];
    }

    // King safety and passed pawns of both sides
    work->accumulator += SideKingTerms<White>(pos, entry, work->black_attack, work->zone_w);
    work->accumulator -= SideKingTerms<Black>(pos, entry, work->white_attack, work->zone_b);

    // Double threats
    if (work->white_threats >= 2) work->accumulator += DOUBLE_THREAT;
    if (work->black_threats >= 2) work->accumulator -= DOUBLE_THREAT;

    // Heavy pieces beside an edge king
    work->accumulator += HeavyBesideEdgeKing(pos, pos->black_king, bb[W_ROOK] | bb[W_QUEEN]);
    work->accumulator -= HeavyBesideEdgeKing(pos, pos->white_king, bb[B_ROOK] | bb[B_QUEEN]);
}
