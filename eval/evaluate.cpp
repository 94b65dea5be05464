// The evaluation driver: material, eval hash, triple probe, king-and-pawn path, lazy exit, full
// evaluation and the end-of-evaluation scalings, noise and the positional-gain update.
#include "eval/evaluate.h"

#include <algorithm>
#include <cstring>

#include "board/bitboards.h"
#include "board/history_table.h"
#include "board/setup.h"
#include "board/side.h"
#include "eval/material.h"
#include "eval/pst.h"
#include "tablebases/tablebases.h"

u8 triple_probe_in_eval = 1;

i32 triple_weak_probe_depth = -10;
i32 triple_definite_probe_depth = 40;
i32 triple_definite_probe_height = 5;
i32 random_count;
i32 random_bits = 1;
i32 material_weighting = 1024;
i32 king_safety_weighting = 1024;
i32 static_weighting = 1024;
i32 mobility_weighting = 1024;
i32 pawns_weighting = 1024;

namespace {

// One generator state per search thread, each in its own cache line.
struct alignas(64) NoiseState {
    u64 s;
};
NoiseState eval_noise_state[MAX_THREADS];

constexpr int LAZY_MARGIN = 16;    // per lazy evaluation already on the line
constexpr int RULE50_START = 50;   // reversible plies before the value starts to shrink
constexpr int RULE50_CLAMP = 114;  // the factor (114 - count) / 64 stays non-negative
constexpr int TB_WIN = 21000;
constexpr int TB_PLY = 64;
constexpr int TB_MAN = 128;
constexpr int MATE_CORNER_WEIGHT = 20;  // bishop-and-knight mate: distance to a right corner
constexpr int MATE_EDGE_WEIGHT = 10;    // and distance to the edge

// Counts beyond the material table's radix.
constexpr int MAX_TABLE_QUEENS = 1, MAX_TABLE_ROOKS = 2, MAX_TABLE_BISHOPS = 1, MAX_TABLE_KNIGHTS = 2;

constexpr int SQ_A1 = 0, SQ_H1 = 7, SQ_A8 = 56, SQ_H8 = 63;

inline u64 Bit(int s) { return 1ULL << s; }
inline int KingDistance(int a, int b) { return std::max(std::abs(File(a) - File(b)), std::abs(Rank(a) - Rank(b))); }
inline bool Near(int king, int corner) { return KingDistance(king, corner) <= 1; }

// What the evaluation adds to the colour traits.
template <Color Us> struct EvalSide : SideTraits<Us> {
    static constexpr u8 PIECES_FLAG = Us == White ? MATERIAL_WHITE_PIECES : MATERIAL_BLACK_PIECES;
    static constexpr u8 LONE_MINOR_FLAG = Us == White ? MATERIAL_WHITE_LONE_MINOR : MATERIAL_BLACK_LONE_MINOR;
    static u64 Forward(u64 b) { return Us == White ? b << 8 : b >> 8; }
    // Squares a set of our pawns attacks.
    static u64 AttacksOfPawns(u64 p) {
        return Us == White ? ((p & ~file_mask[0]) << 7) | ((p & ~file_mask[7]) << 9)
                           : ((p & ~file_mask[7]) >> 7) | ((p & ~file_mask[0]) >> 9);
    }
};

// Us (the side behind, to move) has only its king and blocked pawns, no pawn capture, no en passant,
// every king step attacked and is not in check.
template <Color Us> bool StalemateLikely(const Position* pos) {
    constexpr Color Them = SideTraits<Us>::Them;
    using S = EvalSide<Us>;
    const PlyState* ply = pos->ply;
    const int king = S::OwnKing(pos);
    const u64 pawns = pos->bitboards[S::PAWN];
    const u64 them_attacks = EvalSide<Them>::OwnAttacks(ply);
    if (pos->bitboards[S::OWN] != (pawns | Bit(king))) return false;
    if (S::Forward(pawns) & ~pos->bitboards[ALL_MEN]) return false;
    if (S::AttacksOfPawns(pawns) & pos->bitboards[EvalSide<Them>::OWN]) return false;
    if (ply->ep_square) return false;
    if (king_attacks[king] & ~them_attacks) return false;
    return (them_attacks & Bit(king)) == 0;
}

// Us has one minor piece and no other piece: the drawn cases. Corners and files are White's; Black's
// are the rank mirror, and the bishop colours swap with it.
template <Color Us> bool LoneMinorDraw(const Position* pos) {
    constexpr Color Them = SideTraits<Us>::Them;
    using S = EvalSide<Us>;
    const u64 pawns = pos->bitboards[S::PAWN];
    const u64 their_pawns = pos->bitboards[EvalSide<Them>::PAWN];
    const int king = EvalSide<Them>::OwnKing(pos);
    auto Sq = [](int white_square) { return Us == White ? white_square : white_square ^ 56; };
    if (pos->bitboards[S::KNIGHT]) {
        if (pawns == Bit(Sq(48)) && Near(king, Sq(SQ_A8))) return true;  // a7
        if (pawns == Bit(Sq(55)) && Near(king, Sq(SQ_H8))) return true;  // h7
        return pawns == 0;
    }
    // The bishop that cannot cover the h-file promotion square, then the one for the a-file.
    const int wrong_for_h = Us == White ? S::LIGHT : S::DARK;
    const int wrong_for_a = Us == White ? S::DARK : S::LIGHT;
    if (pos->bitboards[wrong_for_h] && (pawns & ~file_mask[7]) == 0 && Near(king, Sq(SQ_H8))) {
        const bool kept = (pawns & Bit(Sq(39))) && their_pawns == (Bit(Sq(54)) | Bit(Sq(47)));  // h5; g7, h6
        if (!kept) return true;
    } else if (pos->bitboards[wrong_for_a] && (pawns & ~file_mask[0]) == 0 && Near(king, Sq(SQ_A8))) {
        const bool kept = (pawns & Bit(Sq(32))) && their_pawns == (Bit(Sq(49)) | Bit(Sq(40)));  // a5; b7, a6
        if (!kept) return true;
    }
    return pawns == 0;
}

// Bishop and knight against a bare king: drive the king Us is mating toward a corner its bishop covers.
template <Color Us> int MateCornerDrive(const Position* pos) {
    constexpr Color Them = SideTraits<Us>::Them;
    const int king = EvalSide<Them>::OwnKing(pos);
    const int f = File(king), r = Rank(king);
    int d;
    if (pos->bitboards[EvalSide<Us>::LIGHT])
        d = std::min(std::max(f, 7 - r), std::max(7 - f, r));  // a8 or h1
    else
        d = std::min(std::max(f, r), std::max(7 - f, 7 - r));  // a1 or h8
    const int e = std::min({f, 7 - f, r, 7 - r});
    return MATE_CORNER_WEIGHT * d + MATE_EDGE_WEIGHT * e;
}

inline int Phase(const PlyState* ply) { return std::min<int>(ply->material & 0xff, 32); }

void StoreEval(const PlyState* ply, int eval, bool exact) {
    const u64 word = (ply->key & EVAL_HASH_KEY_BITS) | (exact ? EVAL_HASH_EXACT : 0) | static_cast<u16>(eval);
    eval_hash[(ply->key ^ EVAL_HASH_SALT) & eval_hash_mask].word.store(word, std::memory_order_relaxed);
}

// A zero word is an empty slot: every stored word has a value other than 0 or the exact flag.
bool ProbeEval(const PlyState* ply, int* value, bool* exact) {
    const u64 word = eval_hash[(ply->key ^ EVAL_HASH_SALT) & eval_hash_mask].word.load(std::memory_order_relaxed);
    if (!word || ((word ^ ply->key) & EVAL_HASH_KEY_BITS)) return false;
    *value = static_cast<i16>(word & 0xFFFF);
    *exact = (word & EVAL_HASH_EXACT) != 0;
    return true;
}

// A copy of the pawn-hash slot; valid when its check word equals the pawn key.
bool LoadPawnEntry(u64 pawn_key, PawnHashEntry* entry) {
    u64 words[4];
    memcpy(words, &pawn_hash[pawn_key & (pawn_hash_size - 1)], sizeof(words));
    words[0] ^= words[1] ^ words[2] ^ words[3];
    memcpy(entry, words, sizeof(words));
    return words[0] == pawn_key;
}

// The table's counts of one side are within its radix.
bool WithinTable(const Position* pos, int base) {
    const u64* bb = pos->bitboards + base;
    return Popcount(bb[W_QUEEN]) <= MAX_TABLE_QUEENS && Popcount(bb[W_ROOK]) <= MAX_TABLE_ROOKS &&
           Popcount(bb[W_LIGHT]) <= MAX_TABLE_BISHOPS && Popcount(bb[W_DARK]) <= MAX_TABLE_BISHOPS &&
           Popcount(bb[W_KNIGHT]) <= MAX_TABLE_KNIGHTS;
}

bool HasPiece(const Position* pos, int base) {
    const u64* bb = pos->bitboards + base;
    return (bb[W_QUEEN] | bb[W_ROOK] | bb[W_LIGHT] | bb[W_DARK] | bb[W_KNIGHT]) != 0;
}

}  // namespace

int MaterialByCount(const Position* pos) {
    static constexpr int VALUE[8] = {0, 100, 345, 0, 365, 365, 500, 950};
    static constexpr int PAIR = 45;
    const u64* bb = pos->bitboards;
    int v = 0;
    for (int code = W_PAWN; code <= W_QUEEN; code++) v += (Popcount(bb[code]) - Popcount(bb[code + 8])) * VALUE[code];
    if (bb[W_LIGHT] && bb[W_DARK]) v += PAIR;
    if (bb[B_LIGHT] && bb[B_DARK]) v -= PAIR;
    const i64 p = static_cast<i64>(v) * material_weighting;
    return static_cast<int>(p >= 0 ? p / 1024 : -((-p + 1023) / 1024));
}

u64 EvalNoiseRandom(int thread) {
    u64& s = eval_noise_state[thread].s;
    s = s * 0x07913CC52088A6CFULL + 0x99F2E6BB0313CA0DULL;
    return s >> 18;
}

void SeedEvalNoise(u64 x) {
    for (int i = 0; i < MAX_THREADS; i++) {
        x = x * 0xB18EC564FF729005ULL + 0x86EE25701B5E244FULL;
        eval_noise_state[i].s = x;
    }
}

void UpdatePositionalGain(Position* pos, Move move) {
    const PlyState* ply = pos->ply;
    const PlyState* parent = ply - 1;
    if (ply->captured) return;
    // The mover's change of the positional part: White to move means Black made the move.
    int g = pos->white_to_move ? parent->positional - ply->positional : ply->positional - parent->positional;
    g = std::clamp(g, -32767, 32767);
    const int q = pos->board[MoveTo(move)];
    i16& gain = *PositionalGain(pos, q, move);
    if (g >= gain)
        gain = static_cast<i16>(g);
    else if (gain > -32768)
        gain = static_cast<i16>(gain - 1);
}

int EvalWeightingChanged(int) {
    ClearEvalHash();
    return 0;
}

int PawnsWeightingChanged(int) {
    ClearPawnsHash();
    ClearEvalHash();
    return 0;
}

void Evaluate(Position* pos, int lower, int upper, Move move, int depth) {
    PlyState* ply = pos->ply;
    const PlyState* parent = ply - 1;
    const bool wtm = pos->white_to_move != 0;
    const int phase = Phase(ply);

    // Material. An index past the table (some count beyond its radix) is never read.
    int material, scale;
    u8 flags;
    const u32 index = (ply->material >> 8) & 0x7FFFF;
    bool usable = (ply->material & MATERIAL_UNUSABLE) == 0 && index < MATERIAL_ENTRIES;
    if (!usable && index < MATERIAL_ENTRIES && WithinTable(pos, WHITE_MEN) && WithinTable(pos, BLACK_MEN)) {
        usable = true;
        ply->material &= ~MATERIAL_UNUSABLE;
    }
    if (usable) {
        const MaterialEntry entry = material_table[index];
        material = entry.value;
        scale = entry.scale;
        flags = entry.flags;
    } else {
        material = MaterialByCount(pos);
        scale = 128;
        flags = (HasPiece(pos, WHITE_MEN) ? MATERIAL_WHITE_PIECES : 0) |
                (HasPiece(pos, BLACK_MEN) ? MATERIAL_BLACK_PIECES : 0);
    }
    ply->material_flags = flags;
    ply->eval_exact = 0;

    // Eval hash. A tablebase result is served as a fresh probe.
    int v;
    bool exact;
    if (ProbeEval(ply, &v, &exact)) {
        AttackInfo(pos);
        ply->eval = v;
        if (exact) {
            ply->eval_exact = 1;
            ply->lazy_count = 1;
            ply->positional = 0;
            return;
        }
        ply->lazy_count = 0;
        ply->positional = (wtm ? v : -v) - material;
        if (move && parent->lazy_count == 0) UpdatePositionalGain(pos, move);
        return;
    }

    // Triple bases.
    if (triple_bases_loaded && triple_probe_in_eval && depth >= triple_weak_probe_depth) {
        const u64* bb = pos->bitboards;
        const int men = Popcount(bb[ALL_MEN] ^ (bb[W_PAWN] & (bb[B_PAWN] >> 8)));
        if (men <= triple_max_pieces) {
            AttackInfo(pos);
            const int weak = depth < triple_definite_probe_depth && pos->height > triple_definite_probe_height;
            int result;
            if (TripleProbeSearch(pos, &result, weak, 0)) {
                int eval = 0;
                if (result != 0) {
                    const int d = TB_WIN - TB_PLY * pos->height - TB_MAN * Popcount(bb[ALL_MEN]);
                    eval = (result > 0 ? d : -d) + (wtm ? material : -material);
                }
                ply->eval = eval;
                ply->lazy_count = 1;
                ply->positional = 0;
                StoreEval(ply, eval, true);
                ply->eval_exact = 1;
                return;
            }
        }
    }

    // Pawn entry, made valid on demand.
    PawnHashEntry pawns;
    bool pawns_valid = LoadPawnEntry(ply->pawn_key, &pawns);
    auto NeedPawns = [&]() {
        if (!pawns_valid) {
            PawnEval(pos, &pawns);
            pawns_valid = true;
        }
    };

    // Kings and pawns only.
    if (phase == 0) {
        if (wtm)
            PawnEndingWhite(pos, material, scale, &pawns);
        else
            PawnEndingBlack(pos, material, scale, &pawns);
        ply->lazy_count = 1;
        ply->positional = 0;
        if (ply->eval == 0) ply->eval = 1;
        StoreEval(ply, ply->eval, false);
        return;
    }

    // Lazy exit: the parent's positional part plus the moved man's piece-square change.
    if (flags & (MATERIAL_WHITE_LONE_MINOR | MATERIAL_BLACK_LONE_MINOR)) NeedPawns();
    const bool lazy_barred = ((flags & MATERIAL_WHITE_LONE_MINOR) && pawns.white_pawn_files < 2) ||
                             ((flags & MATERIAL_BLACK_LONE_MINOR) && pawns.black_pawn_files < 2) ||
                             (flags & MATERIAL_BISHOP_KNIGHT);
    if (!lazy_barred) {
        const int to = MoveTo(move), from = MoveFrom(move);
        const int p = pos->board[to], c = ply->captured;
        i32 delta = PstValue(p, to) - PstValue(p, from);
        if (c) delta -= PstValue(c, to);
        const int step = Interpolate(delta, phase);
        const i64 est = i64(material) + parent->positional + step;
        const i64 margin = i64(LAZY_MARGIN) * parent->lazy_count;
        const bool exit = wtm ? (est < -i64(upper) - margin || est > -i64(lower) + margin)
                              : (est < i64(lower) - margin || est > i64(upper) + margin);
        if (exit) {
            ply->lazy_count = static_cast<u8>(std::min(parent->lazy_count + 1, 255));
            ply->eval = static_cast<int>(wtm ? est : -est);
            ply->positional = parent->positional + step;
            AttackInfo(pos);
            return;
        }
    }

    // Full evaluation.
    NeedPawns();
    const i32 accumulator = FullEvaluation(pos, &pawns);

    // Final value, White's view.
    int w = scale * (material + Interpolate(accumulator, phase)) / 128;

    // Few pawn files: a drawish advantage shrinks.
    if (w > 0)
        w -= std::min(w, 100) * pawns.white_draw_reduction / 64;
    else
        w += std::min(-w, 100) * pawns.black_draw_reduction / 64;

    if (flags & MATERIAL_BISHOP_KNIGHT) {
        if (w > 0)
            w -= MateCornerDrive<White>(pos);
        else
            w += MateCornerDrive<Black>(pos);
    }

    // 50-move rule; the count is clamped so the factor never turns negative.
    const int rule50 = std::min<int>(ply->rule50, RULE50_CLAMP);
    if (rule50 > RULE50_START) w = (RULE50_CLAMP - rule50) * w / 64;

    // Stalemate of the side behind, and the lone-minor draws of the side ahead.
    if (w > 0) {
        if (!wtm && !(flags & MATERIAL_BLACK_PIECES) && StalemateLikely<Black>(pos)) w = 0;
        if ((flags & MATERIAL_WHITE_LONE_MINOR) && LoneMinorDraw<White>(pos)) w = 0;
    } else {
        if (wtm && !(flags & MATERIAL_WHITE_PIECES) && StalemateLikely<White>(pos)) w = 0;
        if ((flags & MATERIAL_BLACK_LONE_MINOR) && LoneMinorDraw<Black>(pos)) w = 0;
    }

    // Noise: RandomCount steps of up to 2^RandomBits - 1 each, signs from the generator.
    if (random_count > 0) {
        const u32 mask = (1u << random_bits) - 1;
        u32 r = static_cast<u32>(EvalNoiseRandom(pos->thread_index));
        for (int i = 0; i < random_count; i++) {
            const int m = static_cast<int>(r & mask);
            r >>= random_bits;
            w += (r & 1) ? m : -m;
            r >>= 1;
        }
    }

    // A stored 0 means a tablebase draw, so an evaluated 0 becomes 1.
    if (w == 0) w = 1;
    ply->eval = wtm ? w : -w;
    ply->positional = w - material;
    ply->lazy_count = 0;
    StoreEval(ply, ply->eval, false);
    if (move && parent->lazy_count == 0) UpdatePositionalGain(pos, move);
}
