// Material table: balance, draw scale, evaluation scale and ending flags for every combination of counts.
#include "eval/material.h"

#include <algorithm>

#include "eval/evaluate.h"

MaterialEntry* material_table;
PieceValues piece_values[2];

namespace {

// Per-phase rows, phases 32, 24, 8 and 0. Each piece row is scaled by the piece's value over its base.
constexpr int QUEEN_ROW[4] = {800, 875, 1025, 1150};  // base 950
constexpr int ROOK_ROW[4] = {405, 450, 550, 610};     // base 500
constexpr int BISHOP_ROW[4] = {280, 295, 325, 360};   // base 310
constexpr int KNIGHT_ROW[4] = {265, 280, 320, 355};   // base 300
constexpr int PAWN_ROW[4] = {80, 90, 110, 125};       // base 100
constexpr int PAIR_ROW[4] = {35, 40, 50, 55};         // base 45
constexpr int TWO_ROOKS[4] = {-16, -20, -28, -32};
constexpr int HEAVY_PAIR[4] = {-8, -10, -14, -16};  // queens plus rooks at least 2
constexpr int MORE_MINORS[4] = {20, 15, 10, 5};
constexpr int KNIGHT_PAWNS[4] = {0, 2, 4, 5};   // per knight, times (own pawns - 5)
constexpr int ROOK_PAWNS[4] = {-5, -4, -2, 0};  // per rook, times (own pawns - 5)
constexpr int PAIR_PAWNS[4] = {0, -1, -2, -3};  // bishop pair, times (own pawns - 5)
constexpr int PAIR_NO_MINORS = 5;               // bishop pair against no minor piece

int Minors(const SideMaterial& s) { return s.knights + s.bishops; }
bool NoPieces(const SideMaterial& s) { return s.knights + s.bishops + s.rooks + s.queens == 0; }
bool Only(const SideMaterial& s, int n, int b, int r, int q) {
    return s.knights == n && s.bishops == b && s.rooks == r && s.queens == q;
}

// One side's four phase values with its own piece values.
void SideValue(const SideMaterial& us, const SideMaterial& them, const PieceValues& pv, int out[4]) {
    const bool pair = us.bishops >= 2;
    for (int i = 0; i < 4; i++) {
        int v = us.queens * (pv.queen * QUEEN_ROW[i] / 950) + us.rooks * (pv.rook * ROOK_ROW[i] / 500) +
                us.light * (pv.light_bishop * BISHOP_ROW[i] / 310) + us.dark * (pv.dark_bishop * BISHOP_ROW[i] / 310) +
                us.knights * (pv.knight * KNIGHT_ROW[i] / 300) + us.pawns * (pv.pawn * PAWN_ROW[i] / 100);
        if (pair) v += pv.bishop_pair * PAIR_ROW[i] / 45;
        if (us.rooks == 2) v += TWO_ROOKS[i];
        if (us.queens + us.rooks >= 2) v += HEAVY_PAIR[i];
        if (Minors(us) > Minors(them)) v += MORE_MINORS[i];
        v += us.knights * (us.pawns - 5) * KNIGHT_PAWNS[i];
        v += us.rooks * (us.pawns - 5) * ROOK_PAWNS[i];
        if (pair) v += (us.pawns - 5) * PAIR_PAWNS[i];
        if (pair && Minors(them) == 0) v += PAIR_NO_MINORS;
        out[i] = v;
    }
}

// Draw scale in tenths for the stronger side S against the weaker W. The colours differ in one case only:
// two knights against a king with pawns.
int DrawScale(const SideMaterial& S, const SideMaterial& W, bool black_stronger) {
    const int u = 4 * S.queens + 2 * S.rooks + S.knights + S.bishops;
    const int v = 4 * W.queens + 2 * W.rooks + W.knights + W.bishops;
    const int m = W.knights + W.bishops;
    const int sm = S.knights + S.bishops;
    const bool w_rook = W.rooks == 1 && W.queens == 0 && m == 0;  // W's only piece a rook

    if (S.pawns >= 2) return 10;

    if (S.pawns == 1) {
        if (v == 1) {
            if (u == 1) return 3;
            if (u == 2) {
                if (S.rooks == 1) return 7;
                if (S.knights == 2) return W.pawns > 0 ? 5 : 3;
            }
            return 10;
        }
        if (v == 2) {
            if (W.rooks == 1) return (S.rooks == 1 && u == 2) ? 8 : 10;
            if (m == 2) return u == 2 ? 4 : 10;
            return 10;
        }
        if (v >= 3 && u == v) {
            if (W.queens == 1 && W.rooks == 0 && m == 0) return 7;
            return m == 0 ? 5 : 3;
        }
        return 10;
    }

    // S has no pawn.
    switch (u) {
    case 1: return 0;
    case 2:
        if (v == 0) {
            if (S.knights == 2) return W.pawns == 0 ? 0 : (black_stronger ? 0 : 3);
            return 10;
        }
        if (v == 1) {
            if (S.rooks == 1) return W.knights == 1 ? 2 : 1;
            if (S.bishops == 2) return W.knights == 1 ? 8 : 1;
            return 1;  // bishop and knight, or two knights
        }
        if (v == 2) return 1;
        return 10;
    case 3:
        if (S.rooks == 1) {  // a rook and a minor piece
            if (v == 2 && w_rook) return 1;
            if (v == 2 && m == 2) {
                if (S.bishops == 1 && W.knights == 2) return 6;
                if (S.bishops == 1 && W.knights == 1 && W.bishops == 1 &&
                    ((S.light == 1 && W.dark == 1) || (S.dark == 1 && W.light == 1)))
                    return 7;
                return 2;
            }
            if (v == 3) return 2;
            return 10;
        }
        // three minor pieces
        if (v == 3) return 2;
        if (v == 2 && w_rook) {
            if (S.bishops == 2) return 7;
            if (S.knights == 2) return 2;
            return 10;
        }
        if (v == 2 && m == 2) return (S.bishops == 2 && W.knights == 2) ? 4 : 2;
        return 10;
    case 4:
        if (S.queens == 1) {
            if (v == 2) {
                if (W.knights == 2) return 2;
                if (W.knights == 1 && W.bishops == 1) return 8;
                return 7;  // a rook or two bishops
            }
            if (v == 3 || v == 4) return 1;
            return 10;
        }
        if (S.rooks == 2) {
            if (v == 2) return w_rook ? 10 : 7;
            if (v == 3) return 2;
            if (v == 4) return 1;
            return 10;
        }
        if (S.rooks == 1) {  // a rook and two minor pieces
            if (v == 3) return W.rooks == 1 ? 3 : 2;
            if (v == 4) return 2;
            return 10;
        }
        // two bishops and two knights
        if (v == 3) return W.rooks == 1 ? 4 : 2;
        if (v == 4) return W.queens == 1 ? 8 : 1;
        return 10;
    case 5:
        if (S.queens == 1) {  // a queen and a minor piece
            if (v == 4) {
                if (W.rooks == 2) return S.bishops == 1 ? 7 : 3;
                return 2;
            }
            if (v == 5) return 1;
            return 10;
        }
        if (S.rooks == 1) {  // a rook and three minor pieces
            if (v == 4) {
                if (W.rooks == 2) return 7;
                if (W.rooks == 1) return 3;
                if (W.queens == 1) return 9;
                return 1;
            }
            if (v == 5) return 2;
            return 10;
        }
        // two rooks and a minor piece
        if (v == 4) {
            if (W.rooks == 2) return 3;
            if (W.rooks == 1) return 2;
            if (W.queens == 1) return S.knights == 1 ? 7 : 8;
            return 1;
        }
        if (v == 5) return 1;
        return 10;
    case 6:
        if (S.queens == 1 && S.rooks == 1) {
            if (v == 4) {
                if (m == 4) return 2;
                if (W.rooks == 1) return 6;
                if (W.rooks == 2) return 3;
                return 10;  // a queen
            }
            if (v == 5 || v == 6) return 1;
            return 10;
        }
        if (S.queens == 1) {  // a queen and two minor pieces
            if (v == 4) return m == 4 ? 5 : 10;
            if (v == 5) {
                if (W.rooks == 2) return 2;
                if (W.rooks == 1) return 1;
                return 2;  // a queen and a minor
            }
            if (v == 6) return 1;
            return 10;
        }
        if (S.rooks == 1) {  // a rook and four minor pieces
            if (v == 5) {
                if (W.rooks == 2) return 3;
                if (W.rooks == 1) return 2;
                return 9;  // a queen and a minor
            }
            if (v == 6) {
                if (W.queens == 0) return 1;
                if (W.rooks == 1) return 4;
                return 2;  // a queen and two minors
            }
            return 10;
        }
        // two rooks and two minor pieces
        if (v == 5) {
            if (W.rooks == 1) return 1;
            if (W.rooks == 2) return 2;
            return 7;  // a queen and a minor
        }
        if (v == 6) return 1;
        return 10;
    default: break;
    }
    if (u >= 7) {
        const int s = 3 * sm + 5 * S.rooks + 9 * S.queens;
        const int t = 3 * m + 5 * W.rooks + 9 * W.queens;
        if (s < t + 2) return 1;
        if (s == t + 2) return 2;
        if (s == t + 3) return 4;
        if (s == t + 4) return 7;
        return 9;
    }
    return 10;
}

// Floor of x * weight / 1024, rounding toward minus infinity.
int WeightFloor(int x, int weight) {
    const i64 p = static_cast<i64>(x) * weight;
    return static_cast<int>(p >= 0 ? p / 1024 : -((-p + 1023) / 1024));
}

}  // namespace

void SetPieceValues() {
    // White's light-square and Black's dark-square bishops (the f1 and f8 bishops) are the better ones.
    piece_values[White] = {950, 500, 315, 310, 300, 100, 45};
    piece_values[Black] = {950, 500, 310, 315, 300, 100, 45};
}

int MaterialIndex(const SideMaterial& w, const SideMaterial& b) {
    return w.queens * MATERIAL_WEIGHT_WQ + b.queens * MATERIAL_WEIGHT_BQ + w.rooks * MATERIAL_WEIGHT_WR +
           b.rooks * MATERIAL_WEIGHT_BR + w.light * MATERIAL_WEIGHT_WL + w.dark * MATERIAL_WEIGHT_WD +
           b.light * MATERIAL_WEIGHT_BL + b.dark * MATERIAL_WEIGHT_BD + w.knights * MATERIAL_WEIGHT_WN +
           b.knights * MATERIAL_WEIGHT_BN + w.pawns * MATERIAL_WEIGHT_WP + b.pawns * MATERIAL_WEIGHT_BP;
}

void DecodeMaterialIndex(int index, SideMaterial* w, SideMaterial* b) {
    int i = index;
    w->queens = i % 2;
    i /= 2;
    b->queens = i % 2;
    i /= 2;
    w->rooks = i % 3;
    i /= 3;
    b->rooks = i % 3;
    i /= 3;
    w->light = i % 2;
    i /= 2;
    w->dark = i % 2;
    i /= 2;
    b->light = i % 2;
    i /= 2;
    b->dark = i % 2;
    i /= 2;
    w->knights = i % 3;
    i /= 3;
    b->knights = i % 3;
    i /= 3;
    w->pawns = i % 9;
    i /= 9;
    b->pawns = i;
    w->bishops = w->light + w->dark;
    b->bishops = b->light + b->dark;
}

void MaterialValue(const SideMaterial& w, const SideMaterial& b, int values[4]) {
    int vw[4], vb[4];
    SideValue(w, b, piece_values[White], vw);
    SideValue(b, w, piece_values[Black], vb);
    for (int i = 0; i < 4; i++) values[i] = vw[i] - vb[i];
}

int DrawScaleWhite(const SideMaterial& w, const SideMaterial& b) { return DrawScale(w, b, false); }
int DrawScaleBlack(const SideMaterial& w, const SideMaterial& b) { return DrawScale(b, w, true); }

int MaterialScale(const SideMaterial& w, const SideMaterial& b) {
    const int m = std::max(w.pawns, b.pawns);
    const bool opposite = (w.light == 1 && b.dark == 1) || (w.dark == 1 && b.light == 1);
    if (NoPieces(w) && NoPieces(b)) return 192 - 8 * m;
    if (Only(w, 1, 0, 0, 0) && Only(b, 1, 0, 0, 0)) return 128 + m;
    if (Only(w, 0, 0, 0, 1) && Only(b, 0, 0, 0, 1)) return 112 + m;
    if (Only(w, 0, 0, 1, 0) && Only(b, 0, 0, 1, 0)) return 96 + 2 * m;
    if (Only(w, 0, 1, 1, 0) && Only(b, 0, 1, 1, 0) && opposite) return 112 + m;
    if (Only(w, 0, 1, 0, 0) && Only(b, 0, 1, 0, 0)) return opposite ? 48 + 4 * m : 120 + 2 * m;
    return 128;
}

int MaterialFlags(const SideMaterial& w, const SideMaterial& b) {
    int flags = 0;
    const bool few_pawns = w.pawns <= 4 && b.pawns <= 4;
    const bool w_lone_minor = Only(w, 1, 0, 0, 0) || Only(w, 0, 1, 0, 0);
    const bool b_lone_minor = Only(b, 1, 0, 0, 0) || Only(b, 0, 1, 0, 0);
    if (!NoPieces(w) && !(w_lone_minor && few_pawns)) flags |= MATERIAL_WHITE_PIECES;
    if (!NoPieces(b) && !(b_lone_minor && few_pawns)) flags |= MATERIAL_BLACK_PIECES;
    if (Only(w, 0, 0, 0, 1) && Only(b, 0, 0, 0, 1)) flags |= ENDING_QUEENS;
    if (Only(w, 0, 0, 1, 0) && Only(b, 0, 0, 1, 0)) flags |= ENDING_ROOKS;
    if (NoPieces(w) && NoPieces(b) && w.pawns + b.pawns == 1) flags |= ENDING_SINGLE_PAWN;
    if (w_lone_minor) flags |= MATERIAL_WHITE_LONE_MINOR;
    if (b_lone_minor) flags |= MATERIAL_BLACK_LONE_MINOR;
    const bool w_bn = Only(w, 1, 1, 0, 0) && w.pawns == 0;
    const bool b_bn = Only(b, 1, 1, 0, 0) && b.pawns == 0;
    const bool w_bare = NoPieces(w) && w.pawns == 0;
    const bool b_bare = NoPieces(b) && b.pawns == 0;
    if ((w_bn && b_bare) || (b_bn && w_bare)) flags |= MATERIAL_BISHOP_KNIGHT;
    return flags;
}

void ComputeMaterialEntry(int index) {
    SideMaterial w, b;
    DecodeMaterialIndex(index, &w, &b);

    // Phase and the balance interpolated between the four phase points.
    const int phase =
        3 * (w.rooks + b.rooks) + 6 * (w.queens + b.queens) + w.knights + b.knights + w.bishops + b.bishops;
    int v[4];
    MaterialValue(w, b, v);
    int x;
    if (phase >= 24)
        x = ((phase - 24) * v[0] + (32 - phase) * v[1]) / 8;
    else if (phase >= 8)
        x = ((phase - 8) * v[1] + (24 - phase) * v[2]) / 16;
    else
        x = (phase * v[2] + (8 - phase) * v[3]) / 8;

    // Reduction for drawish material, then the weighting.
    const int draw = x > 0 ? DrawScaleWhite(w, b) : DrawScaleBlack(w, b);
    MaterialEntry& e = material_table[index];
    e.value = static_cast<i16>(WeightFloor(x * draw / 10, material_weighting));
    e.scale = static_cast<u8>(MaterialScale(w, b));
    e.flags = static_cast<u8>(MaterialFlags(w, b));
}

void InitMaterial() {
    for (int i = 0; i < MATERIAL_ENTRIES; i++) ComputeMaterialEntry(i);
    ClearEvalHash();
}
