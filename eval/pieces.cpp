// Piece terms: pawn attacks, the piece walk with mobility, pins, threats, outposts and trapped bishops.
#include "board/bitboards.h"
#include "board/side.h"
#include "eval/terms.h"

namespace {

// Each piece that touches the enemy king zone adds its weight to the low half of the attack score
// and 1 to the high half. A queen, a knight and a pawn together give Pack(3, 55), because the pawn
// share counts as an attacker without weight.
constexpr int QUEEN_ZONE_WEIGHT = 40, ROOK_ZONE_WEIGHT = 25, BISHOP_ZONE_WEIGHT = 15, KNIGHT_ZONE_WEIGHT = 15;

// Charged per pawn with a man of either colour directly in front of it.
const i32 BLOCKED_PAWN_MOBILITY = Pack(-3, -10);
const i32 QUEEN_MOBILITY = Pack(2, 2), ROOK_MOBILITY = Pack(2, 3);
const i32 BISHOP_MOBILITY = Pack(5, 5), KNIGHT_MOBILITY = Pack(6, 8);
const i32 QUEEN_GUARDS_KING = Pack(5, 2), ROOK_GUARDS_KING = Pack(3, 1);
const i32 BISHOP_GUARDS_KING = Pack(2, 1), KNIGHT_GUARDS_KING = Pack(4, 2);
const i32 QUEEN_HITS_UNDEFENDED = Pack(4, 4);
const i32 ROOK_HITS_PAWN = Pack(2, 3), ROOK_HITS_MINOR = Pack(4, 5);
const i32 MINOR_HITS_PAWN = Pack(3, 4), MINOR_HITS_MINOR = Pack(5, 5);
const i32 ROOK_HITS_QUEEN = Pack(5, 5), MINOR_HITS_MAJOR = Pack(7, 10);
const i32 QUEEN_PAWN_ATTACKED = Pack(-8, -12), ROOK_PAWN_ATTACKED = Pack(-7, -10);
const i32 MINOR_PAWN_ATTACKED = Pack(-5, -7);
const i32 QUEEN_SEVENTH = Pack(5, 25), QUEEN_SEVENTH_DOUBLED = Pack(10, 15);
const i32 ROOK_OPEN_FILE = Pack(23, 16), ROOK_OPEN_MINOR_ATTACKABLE = Pack(18, 11), ROOK_OPEN_MINOR = Pack(13, 6);
const i32 ROOK_HALF_OPEN_BACKED = Pack(3, 6), ROOK_HALF_OPEN = Pack(8, 11), ROOK_KING_FILE = Pack(15, 0);
const i32 OUTPOST_ACTIVE = Pack(4, 6), OUTPOST_PASSIVE = Pack(1, 2);
const i32 ROOK_EIGHTH = Pack(5, 10), ROOK_SEVENTH = Pack(10, 30), ROOK_SEVENTH_DOUBLED = Pack(10, 20);
const i32 ROOK_SIXTH = Pack(5, 15);
const i32 BISHOP_TRAPPED = Pack(-40, -40), BISHOP_TRAPPED_HARD = Pack(-80, -80);
// A plain int, not a packed pair, so adding it to a score raises only the endgame half.
constexpr int BISHOP_TARGET_PAWN = 2;
const i32 KNIGHT_OUTPOST = Pack(2, 3), KNIGHT_OUTPOST_DEFENDED = Pack(2, 3);
const i32 KNIGHT_OUTPOST_FIFTH = Pack(7, 7), KNIGHT_OUTPOST_OTHER = Pack(5, 5), KNIGHT_OUTPOST_CENTRE = Pack(3, 3);

// Outpost squares: files b to g of relative ranks 4 to 6.
constexpr u64 OUTPOST_WHITE = 0x00007e7e7e000000ULL;
// Ranks 3 to 5 on the board, which are ranks 4 to 6 counted from Black's side.
constexpr u64 OUTPOST_BLACK = 0x0000007e7e7e0000ULL;
constexpr u64 CENTRE_FILES = 0x1818181818181818ULL;

// Pin and discovery bonus by slider line and the man on the blocking square, by kind
// (1 pawn .. 7 queen) plus 8 for an enemy man.
enum PinLine { PIN_QUEEN_ORTHOGONAL, PIN_QUEEN_DIAGONAL, PIN_ROOK, PIN_BISHOP };
constexpr i32 P24 = Pack(2, 4), P25 = Pack(2, 5), P35 = Pack(3, 5);
// A zero means the line earns nothing through that man. For example, a rook facing the enemy king
// through a lone enemy knight reads index 2 + 8 = 10 of the PIN_ROOK row, which is Pack(2, 5).
const i32 PIN_BONUS[4][16] = {
    // own:  -, P, N, K, B, B, R, Q   enemy: -, P, N, K, B, B, R, Q
    {0, 0, P24, P24, P24, P24, 0, 0, 0, 0, P25, 0, P25, P25, 0, 0},
    {0, Pack(1, 2), P24, P24, 0, 0, P24, 0, 0, 0, P25, 0, 0, 0, P25, 0},
    {0, 0, P35, P35, P35, P35, 0, 0, 0, P25, P25, 0, P25, P25, 0, Pack(10, 20)},
    {0, P35, P35, P35, 0, 0, P35, 0, 0, P25, P25, 0, 0, 0, Pack(15, 25), Pack(10, 20)},
};

// Trapped-bishop squares with their blocking and supporting squares (both colours).
struct TrapSquares {
    i8 block, support;
};
TrapSquares trap_squares[64];
// Test this before reading trap_squares: squares outside the list keep block and support 0, which
// is a real square (a1).
u64 trap_mask;

void InitTrapSquares() {
    // Each row is bishop square, blocking pawn, supporting pawn, with a1 = 0. Row {48, 41, 50} is
    // a bishop on a7 shut in by an enemy pawn on b6, which a second pawn on c7 defends.
    const int list[12][3] = {{1, 10, 3},   {6, 13, 4},   {8, 17, 10},  {15, 22, 13}, {16, 25, 18}, {23, 30, 21},
                             {40, 33, 42}, {47, 38, 45}, {48, 41, 50}, {55, 46, 53}, {57, 50, 59}, {62, 53, 60}};
    trap_mask = 0;
    for (auto& t : list) {
        trap_squares[t[0]] = {static_cast<i8>(t[1]), static_cast<i8>(t[2])};
        trap_mask |= 1ULL << t[0];
    }
}

// What the piece terms add to the colour traits: outposts and ranks counted from our side.
template <Color Us> struct PieceSide : SideTraits<Us> {
    static constexpr u64 OUTPOSTS = Us == White ? OUTPOST_WHITE : OUTPOST_BLACK;
    // Takes a relative rank: 6 gives White's seventh rank, or the second rank of the board for
    // Black.
    static u64 RankRel(int r) { return rank_mask[Us == White ? r : 7 - r]; }
    // Takes a board rank, unlike RankRel; only the direction depends on the colour.
    static u64 Above(int rank) { return Us == White ? ranks_above[rank] : ranks_below[rank]; }
    static u64 Below(int rank) { return Us == White ? ranks_below[rank] : ranks_above[rank]; }
};

// One side's share of the walk, in its own view (the caller subtracts Black's).
struct SideTerms {
    // The caller seeds mobility and attack with the pawns' share before the walk; score, threats
    // and suffered are overwritten by it.
    i32 score;
    i32 mobility;
    i32 attack;    // on the enemy king zone
    int threats;   // made by this side
    int suffered;  // threats made against it by enemy pawns
};

// Walks one side's pieces by kind and adds up their terms from that side's view. The attack,
// blocker and checker sets in PlyState are only ORed into, so PieceTerms has to seed or clear them
// first. The entry must belong to this position, since the bishops read its pawn counts.
template <Color Us>
void WalkPieces(Position* pos, const PawnHashEntry* entry, u64 own_pa, u64 enemy_pa, u64 own_zone, u64 enemy_zone,
                SideTerms* out) {
    using S = PieceSide<Us>;
    PlyState* st = pos->ply;
    const u64* bb = pos->bitboards;
    const u64 occupied = bb[ALL_MEN];
    const u64 own_men = bb[S::OWN], enemy_men = bb[S::ENEMY];
    const u64 own_pawns = bb[S::PAWN], enemy_pawns = bb[S::ENEMY_PAWN];
    const u64 enemy_minors = bb[S::ENEMY_KNIGHT] | bb[S::ENEMY_LIGHT] | bb[S::ENEMY_DARK];
    const u64 enemy_majors = bb[S::ENEMY_ROOK] | bb[S::ENEMY_QUEEN];
    const int own_king = S::OwnKing(pos);
    const int enemy_king = S::EnemyKing(pos);
    const u64 enemy_king_bit = square_bit[enemy_king];
    const int enemy_king_rank = S::Relative(Rank(enemy_king));
    // These are references, so the updates below go straight into the PlyState.
    u64& attacks = S::OwnAttacks(st);
    u64& blockers = S::OwnBlockers(st);
    u64& enemy_checkers = S::EnemyCheckers(st);
    u8* xray = S::OwnXray(pos);
    // Only pawn protection counts here; a man defended by a piece is still a target.
    const u64 unguarded_targets = enemy_men & ~enemy_pa;
    // Squares that count for minor mobility: enemy pieces even when a pawn guards them, and
    // otherwise squares free of own men and of enemy pawn attacks. A pawn-guarded enemy pawn is
    // left out.
    const u64 forward_area = (enemy_men & ~enemy_pawns) | ~(own_men | enemy_pa);
    // Enemy pawns or king on the last ranks feed the seventh-rank terms.
    const u64 enemy_pawns_back2 = enemy_pawns & (S::RankRel(6) | S::RankRel(7));
    const bool seventh_targets = enemy_pawns_back2 || enemy_king_rank >= 6;
    const bool sixth_targets = (enemy_pawns & (S::RankRel(5) | S::RankRel(6) | S::RankRel(7))) || enemy_king_rank >= 5;

    // Continues from the caller's seed, so a pawn that already hits the zone stays in the attacker
    // count.
    i32 score = 0, mobility = 0, attack = out->attack;
    int threats = 0, suffered = 0;

    // Discovery and pin potential of a slider on a line to the enemy king; only a man standing
    // alone between a slider that does not give check and the king counts.
    auto pin = [&](int s, u64 a, u64 line_attacks_from_king, PinLine line) {
        // A direct check is no pin; common records it in the checkers.
        if (a & enemy_king_bit) return;
        // Both rays stop at the first man they meet. With a rook on e1, the king on e8 and one man
        // on e4, they meet on e4; with men on e4 and e6 they stop on different squares and x is
        // empty.
        const u64 x = line_attacks_from_king & a & occupied;
        if (!x) return;
        blockers |= x;
        const int b = LowestSquare(x);
        // Written only together with a blockers bit and not cleared here, so an entry means
        // something only while that bit is set.
        xray[b] = static_cast<u8>(s);
        const int code = pos->board[b];
        const int relative = (code & 7) + ((code & 8) == S::OWN ? 0 : 8);
        score += PIN_BONUS[line][relative];
    };
    auto common = [&](int s, u64 a, int zone_weight, i32 guards_king, bool knight) {
        attacks |= a;
        // The zone leaves out the king's own square. A knight on e7 checking a king on g8 hits
        // none of the squares around it, so for knights the king's square is added.
        const u64 enemy_zone_hit = knight ? enemy_zone | enemy_king_bit : enemy_zone;
        const u64 own_zone_hit = knight ? own_zone | square_bit[own_king] : own_zone;
        // Counted once per piece, however many zone squares it hits.
        if (a & enemy_zone_hit) attack += Pack(1, zone_weight);
        if (a & enemy_king_bit) enemy_checkers |= square_bit[s];
        if (a & own_zone_hit) score += guards_king;
    };
    // Outpost test shared by rooks, bishops and knights: no enemy pawn can ever chase it.
    auto outpost = [&](int s) {
        // Enemy pawns on the same file are not tested, as they cannot attack the square by
        // advancing.
        return (square_bit[s] & S::OUTPOSTS) && !(enemy_pawns & adjacent_files[File(s)] & S::Above(Rank(s)));
    };

    // Queens
    for (u64 b = bb[S::QUEEN]; b;) {
        const int s = PopLowest(&b);
        const u64 rook_a = RookAttacks(occupied, s), bishop_a = BishopAttacks(occupied, s);
        const u64 a = rook_a | bishop_a;
        // A queen shares at most one line with the king. Only the rays of that kind are passed on,
        // otherwise a diagonal of one crossing a file or rank of the other could look like a
        // blocker.
        if (line_diagonal[s] & enemy_king_bit)
            pin(s, a, BishopAttacks(occupied, enemy_king) & bishop_a, PIN_QUEEN_DIAGONAL);
        else if (line_orthogonal[s] & enemy_king_bit)
            pin(s, a, RookAttacks(occupied, enemy_king) & rook_a, PIN_QUEEN_ORTHOGONAL);
        common(s, a, QUEEN_ZONE_WEIGHT, QUEEN_GUARDS_KING, false);
        mobility += QUEEN_MOBILITY * Popcount(a & ~own_men & ~enemy_pa);
        if (a & unguarded_targets) score += QUEEN_HITS_UNDEFENDED;
        // The comma keeps the count under the same condition as the score.
        if (enemy_pa & square_bit[s]) score += QUEEN_PAWN_ATTACKED, suffered++;
        if (S::Relative(Rank(s)) == 6 && seventh_targets) {
            score += QUEEN_SEVENTH;
            if ((rook_a & bb[S::ROOK] & S::RankRel(6)) && enemy_king_rank == 7) score += QUEEN_SEVENTH_DOUBLED;
        }
    }

    // Rooks
    for (u64 b = bb[S::ROOK]; b;) {
        const int s = PopLowest(&b);
        const int r = S::Relative(Rank(s));
        const u64 a = RookAttacks(occupied, s);
        if (line_orthogonal[s] & enemy_king_bit) pin(s, a, RookAttacks(occupied, enemy_king), PIN_ROOK);
        common(s, a, ROOK_ZONE_WEIGHT, ROOK_GUARDS_KING, false);
        // Only own pawns are masked out, so squares held by own pieces count for a rook, unlike
        // for the queen.
        mobility += ROOK_MOBILITY * Popcount(a & ~own_pawns & ~enemy_pa);
        const u64 safe = a & ~enemy_pa;
        if (safe & enemy_pawns) score += ROOK_HITS_PAWN;
        if (safe & enemy_minors) score += ROOK_HITS_MINOR;
        // Uses the full attack set: a queen is worth hitting even when a pawn guards it.
        if (a & bb[S::ENEMY_QUEEN]) score += ROOK_HITS_QUEEN, threats++;
        if (enemy_pa & square_bit[s]) score += ROOK_PAWN_ATTACKED, suffered++;

        // Open and half-open files
        const u64 ahead = S::Ahead()[s];
        if (!(ahead & own_pawns)) {
            if (!(ahead & enemy_pawns)) {
                // A pawn-guarded enemy minor on an otherwise open file reduces the bonus, less so
                // if an own pawn on a neighbouring file is still behind it and may come up to
                // challenge it.
                const u64 outposted = ahead & enemy_minors & enemy_pa;
                if (outposted) {
                    const int q = S::Nearest(outposted);
                    score += (own_pawns & adjacent_files[File(q)] & S::Below(Rank(q))) ? ROOK_OPEN_MINOR_ATTACKABLE
                                                                                       : ROOK_OPEN_MINOR;
                } else {
                    score += ROOK_OPEN_FILE;
                }
            } else {
                // The nearest enemy pawn is the target. It is worth less when a pawn on a
                // neighbouring file stands further back on its own side and can support it.
                const int q = S::Nearest(ahead & enemy_pawns);
                score += (enemy_pawns & adjacent_files[File(q)] & S::Above(Rank(q))) ? ROOK_HALF_OPEN_BACKED
                                                                                     : ROOK_HALF_OPEN;
            }
            // Men between rook and king do not matter, but an own pawn ahead on the file rules
            // this out.
            if (ahead & enemy_king_bit) score += ROOK_KING_FILE;
        }
        if (outpost(s) && (own_pa & square_bit[s]))
            score += (a & rank_mask[Rank(s)] & (unguarded_targets | enemy_zone)) ? OUTPOST_ACTIVE : OUTPOST_PASSIVE;

        // Ranks
        if (r == 7 && enemy_king_rank == 7) score += ROOK_EIGHTH;
        if (r == 6 && seventh_targets) {
            score += ROOK_SEVENTH;
            // Each piece of the pair scores for itself. Two connected rooks on the seventh with
            // the king on the eighth earn 2 * (Pack(10, 30) + Pack(10, 20)) = Pack(40, 100).
            if (enemy_king_rank == 7 && (a & (bb[S::QUEEN] | bb[S::ROOK]) & S::RankRel(6)))
                score += ROOK_SEVENTH_DOUBLED;
        }
        if (r == 5 && sixth_targets) score += ROOK_SIXTH;
    }

    // Bishops
    for (u64 b = bb[S::LIGHT] | bb[S::DARK]; b;) {
        const int s = PopLowest(&b);
        const u64 a = BishopAttacks(occupied, s);
        if (line_diagonal[s] & enemy_king_bit) pin(s, a, BishopAttacks(occupied, enemy_king), PIN_BISHOP);
        common(s, a, BISHOP_ZONE_WEIGHT, BISHOP_GUARDS_KING, false);
        // Only squares ahead of the bishop count; retreats and sideways scope do not exist here.
        mobility += BISHOP_MOBILITY * Popcount(a & S::Above(Rank(s)) & forward_area);
        const u64 safe = a & ~enemy_pa;
        if (safe & enemy_pawns) score += MINOR_HITS_PAWN;
        if (safe & bb[S::ENEMY_KNIGHT]) score += MINOR_HITS_MINOR;
        if (a & enemy_majors) score += MINOR_HITS_MAJOR, threats++;
        if (enemy_pa & square_bit[s]) score += MINOR_PAWN_ATTACKED, suffered++;

        // Pawns on the bishop's square colour
        const bool light = (square_bit[s] & LIGHT_SQUARES) != 0;
        const u64 colour = light ? LIGHT_SQUARES : ~LIGHT_SQUARES;
        int own_count, enemy_count;
        if constexpr (Us == White) {
            own_count = light ? entry->white_light_pawns : entry->white_dark_pawns;
            enemy_count = light ? entry->black_light_pawns : entry->black_dark_pawns;
        } else {
            own_count = light ? entry->black_light_pawns : entry->black_dark_pawns;
            enemy_count = light ? entry->white_light_pawns : entry->white_dark_pawns;
        }
        // The counts are weighted by square and doubled for rammed pawns, so they are not numbers
        // of pawns. With own 7 and enemy 5, x = 7 + 2 = 9 is taken from both halves.
        const int x = own_count + enemy_count / 2;
        score -= Pack(x, x);
        score += BISHOP_TARGET_PAWN * Popcount(enemy_pawns & colour & S::Below(Rank(s)) & ~enemy_pa);

        if (outpost(s) && (own_pa & square_bit[s]))
            score += (a & (unguarded_targets | enemy_zone)) ? OUTPOST_ACTIVE : OUTPOST_PASSIVE;
        if ((trap_mask & square_bit[s]) && (enemy_pawns & square_bit[trap_squares[s].block]))
            score += (enemy_pawns & square_bit[trap_squares[s].support]) ? BISHOP_TRAPPED_HARD : BISHOP_TRAPPED;
    }

    // Knights
    for (u64 b = bb[S::KNIGHT]; b;) {
        const int s = PopLowest(&b);
        const int r = S::Relative(Rank(s));
        const u64 a = knight_attacks[s];
        common(s, a, KNIGHT_ZONE_WEIGHT, KNIGHT_GUARDS_KING, true);
        mobility += KNIGHT_MOBILITY * Popcount(a & S::Above(Rank(s)) & forward_area);
        const u64 safe = a & ~enemy_pa;
        if (safe & enemy_pawns) score += MINOR_HITS_PAWN;
        if (safe & (bb[S::ENEMY_LIGHT] | bb[S::ENEMY_DARK])) score += MINOR_HITS_MINOR;
        if (a & enemy_majors) score += MINOR_HITS_MAJOR, threats++;
        if (enemy_pa & square_bit[s]) score += MINOR_PAWN_ATTACKED, suffered++;

        // Penalty for an enemy pawn three ranks ahead on the knight's file: -4 on the first rank
        // down to -1 on the fourth. The test r <= 3 comes first and keeps the shifted square on
        // the board.
        if (r <= 3 && (enemy_pawns & square_bit[s + 3 * S::UP])) score += Pack(r - 4, r - 4);
        if (outpost(s)) {
            score += KNIGHT_OUTPOST;
            if (own_pa & square_bit[s]) {
                score += KNIGHT_OUTPOST_DEFENDED;
                if (a & (unguarded_targets | enemy_zone)) {
                    // The bonuses add up: a defended White knight on e5 with a target gets Pack(2
                    // + 2 + 7 + 3, 3 + 3 + 7 + 3) = Pack(14, 16).
                    score += r == 4 ? KNIGHT_OUTPOST_FIFTH : KNIGHT_OUTPOST_OTHER;
                    if (square_bit[s] & CENTRE_FILES) score += KNIGHT_OUTPOST_CENTRE;
                }
            }
        }
    }

    out->score = score;
    // Added, not assigned, to keep the caller's blocked-pawn share.
    out->mobility += mobility;
    out->attack = attack;
    out->threats = threats;
    out->suffered = suffered;
}

// The constructor fills the trap table during static initialisation, so no start-up call is
// needed.
struct TrapInit {
    TrapInit() { InitTrapSquares(); }
} trap_init;

}  // namespace

// Seeds the PlyState sets with the pawns' share, walks White and then Black, and leaves the
// balance in work from White's view. The pawn score in entry is already weighted and is added as
// it stands.
void PieceTerms(Position* pos, const PawnHashEntry* entry, TermWork* work) {
    PlyState* st = pos->ply;
    const u64 white_pawns = pos->bitboards[W_PAWN], black_pawns = pos->bitboards[B_PAWN];
    const u64 occupied = pos->bitboards[ALL_MEN];
    const int wk = pos->white_king, bk = pos->black_king;

    // Start from the weighted piece-square sum and the pawn structure.
    work->accumulator = WeightPacked(st->pst, static_weighting) + entry->pawn_score;
    work->zone_w = king_attacks[wk];
    work->zone_b = king_attacks[bk];
    // The walks only OR into these sets, so bits left from an earlier evaluation would survive
    // without this.
    st->blockers_white = st->blockers_black = 0;

    // Pawn attacks
    const u64 wpa = ((white_pawns & ~file_mask[0]) << 7) | ((white_pawns & ~file_mask[7]) << 9);
    // The file masks stop wrap-around: without them a pawn on h7 (55) shifted by 7 would appear to
    // attack a7 (48).
    const u64 bpa = ((black_pawns & ~file_mask[7]) >> 7) | ((black_pawns & ~file_mask[0]) >> 9);
    st->attacks_white = wpa;
    st->attacks_black = bpa;
    // Looks from the king outwards: White pawns that attack the king stand where a Black pawn on
    // the king's square would attack.
    st->checkers_black = white_pawns & pawn_attacks_black[bk];
    st->checkers_white = black_pawns & pawn_attacks_white[wk];

    // White's pieces
    SideTerms white = {0, BLOCKED_PAWN_MOBILITY * Popcount(white_pawns & (occupied >> 8)),
                       (wpa & work->zone_b) ? Pack(1, 0) : 0, 0, 0};
    WalkPieces<White>(pos, entry, wpa, bpa, work->zone_w, work->zone_b, &white);

    // Black's pieces
    SideTerms black = {0, BLOCKED_PAWN_MOBILITY * Popcount(black_pawns & (occupied << 8)),
                       (bpa & work->zone_w) ? Pack(1, 0) : 0, 0, 0};
    WalkPieces<Black>(pos, entry, bpa, wpa, work->zone_b, work->zone_w, &black);

    work->accumulator += white.score - black.score;
    // Mobility and the attack scores stay outside the accumulator and are handed on in work.
    work->mobility = white.mobility - black.mobility;
    work->white_attack = white.attack;
    work->black_attack = black.attack;
    // Pieces Black has under attack by White's pawns are threats made by White, so each side's
    // suffered count goes to the other.
    work->white_threats = white.threats + black.suffered;
    work->black_threats = black.threats + white.suffered;
}

// The order is fixed: PieceTerms assigns the accumulator and the fields of work that KingTerms
// receives.
i32 FullEvaluation(Position* pos, const PawnHashEntry* entry) {
    TermWork work;
    PieceTerms(pos, entry, &work);
    KingTerms(pos, entry, &work);
    return work.accumulator;
}
