// Retrograde solver for endings of up to four men.
//
// Each material is one dense table over its positions up to the board symmetries (all eight without
// pawns, the file mirror with pawns), both sides to move, plus (with a pawn a side) the positions
// right after a double step where the capture en passant is open. Moves that keep the material stay
// in the table; captures and promotions read the already solved table of the material they reach.
// Both metrics are found by the same level-by-level pass: a position is decided at distance d + 1
// when a child lost at d appears, or when its last undecided child turns out won at d.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tests/tbmaker/maker.h"
#include "tests/tbmaker/material.h"

namespace tbmaker {
namespace {

constexpr u8 UNDECIDED = 255;  // draw once solving is done
constexpr int MAX_MEN = 4;
constexpr int MAX_PLIES = 255;
constexpr u32 NO_NODE = 0xffffffffu;
constexpr int MAX_WORKERS = 4;            // threads of one solve (the machine is shared)
constexpr size_t PARALLEL_MIN = 1 << 18;  // smaller loops run on one thread
constexpr u64 PAWN_FORBIDDEN = 0xff000000000000ffULL;

// Square transforms: bit 0 mirrors files, bit 1 mirrors ranks, bit 2 then swaps file and rank.
struct Symmetry {
    u8 map[8][64];
    i8 triangle_slot[64];  // a1-d1-d4 triangle squares numbered 0..9, else -1
    u8 triangle_square[10];
    u8 to_triangle[64];  // a transform bringing a king into the triangle
    bool diagonal[64];
    Symmetry() {
        int slot = 0;
        for (int s = 0; s < 64; s++) {
            triangle_slot[s] = -1;
            diagonal[s] = File(s) == Rank(s);
        }
        for (int s = 0; s < 64; s++)
            if (File(s) <= 3 && Rank(s) <= File(s)) {
                triangle_square[slot] = static_cast<u8>(s);
                triangle_slot[s] = static_cast<i8>(slot++);
            }
        for (int t = 0; t < 8; t++)
            for (int s = 0; s < 64; s++) {
                int f = File(s), r = Rank(s);
                if (t & 1) f = 7 - f;
                if (t & 2) r = 7 - r;
                if (t & 4) std::swap(f, r);
                map[t][s] = static_cast<u8>(r * 8 + f);
            }
        for (int s = 0; s < 64; s++)
            for (int t = 7; t >= 0; t--)
                if (triangle_slot[map[t][s]] >= 0) to_triangle[s] = static_cast<u8>(t);
    }
};
const Symmetry symmetry;

// Men of a material in table order: the kings, then White's men and Black's, strongest first.
struct MenSet {
    int n = 0;
    int colour[8];
    int kind[8];
};

u64 Attacks(const MenSet& m, int i, int square, u64 occ) { return ManAttacks(m.colour[i], m.kind[i], square, occ); }

// Is square attacked by the men of colour by (skipping man skip), with occupancy occ?
bool Attacked(const MenSet& m, const int* sq, int target, int by, u64 occ, int skip) {
    for (int i = 0; i < m.n; i++)
        if (i != skip && m.colour[i] == by && (Attacks(m, i, sq[i], occ) >> target & 1)) return true;
    return false;
}

// A legal move: man to square; captured man or -1; promotion kind or -1.
struct MoveRec {
    int man;
    int to;
    int captured;
    int promotion;
    bool double_step;
};

constexpr int PROMOTION_KINDS[4] = {QUEEN, ROOK, BISHOP, KNIGHT};

// Legal moves of the side to move. ep_square: the square a capture en passant may go to, or 0.
int GenerateMoves(const MenSet& m, const int* sq, int side, int ep_square, MoveRec* out) {
    u64 occ = 0, own = 0;
    for (int i = 0; i < m.n; i++) {
        occ |= 1ULL << sq[i];
        if (m.colour[i] == side) own |= 1ULL << sq[i];
    }
    int at[64];
    for (int i = 0; i < m.n; i++) at[sq[i]] = i;
    const int king = side;  // men 0 and 1 are the kings
    int count = 0;
    int after[8];
    auto add = [&](int i, int to, int captured, int promotion, bool double_step) {
        // Legal when our king is not attacked afterwards.
        for (int j = 0; j < m.n; j++) after[j] = sq[j];
        after[i] = to;
        u64 occ_after = (occ & ~(1ULL << sq[i])) | (1ULL << to);
        if (captured >= 0 && sq[captured] != to) occ_after &= ~(1ULL << sq[captured]);
        if (Attacked(m, after, after[king], side ^ 1, occ_after, captured)) return;
        out[count++] = {i, to, captured, promotion, double_step};
    };
    for (int i = 0; i < m.n; i++) {
        if (m.colour[i] != side) continue;
        const int from = sq[i];
        if (m.kind[i] != PAWN) {
            for (u64 b = Attacks(m, i, from, occ) & ~own; b;) {
                const int to = PopLowest(&b);
                add(i, to, (occ >> to & 1) ? at[to] : -1, -1, false);
            }
            continue;
        }
        const int up = side == White ? 8 : -8;
        const int last_rank = side == White ? 7 : 0;
        const int start_rank = side == White ? 1 : 6;
        auto pawn_move = [&](int to, int captured) {
            if (Rank(to) == last_rank) {
                for (int k : PROMOTION_KINDS) add(i, to, captured, k, false);
            } else {
                add(i, to, captured, -1, false);
            }
        };
        const int push = from + up;
        if (!(occ >> push & 1)) {
            pawn_move(push, -1);
            if (Rank(from) == start_rank && !(occ >> (push + up) & 1)) add(i, push + up, -1, -1, true);
        }
        const u64 hits = side == White ? pawn_attacks_white[from] : pawn_attacks_black[from];
        for (u64 b = hits & occ & ~own; b;) {
            const int to = PopLowest(&b);
            pawn_move(to, at[to]);
        }
        if (ep_square && (hits >> ep_square & 1)) {
            const int victim = ep_square - up;
            if ((occ >> victim & 1) && m.colour[at[victim]] != side && m.kind[at[victim]] == PAWN)
                add(i, ep_square, at[victim], -1, false);
        }
    }
    return count;
}

// The capture en passant open to the side to move after the other side's double step to square
// landed: its target square, or 0 when no legal one exists.
int EpSquareAfter(const MenSet& m, const int* sq, int side, int landed) {
    const int ep = side == White ? landed + 8 : landed - 8;
    MoveRec moves[256];
    const int count = GenerateMoves(m, sq, side, ep, moves);
    for (int k = 0; k < count; k++)
        if (moves[k].to == ep && m.kind[moves[k].man] == PAWN && moves[k].captured >= 0 &&
            sq[moves[k].captured] == landed)
            return ep;
    return 0;
}

// Workers of the solver's parallel loops.
int WorkerCount() {
    static const int count = std::max(1, std::min(MAX_WORKERS, static_cast<int>(std::thread::hardware_concurrency())));
    return count;
}

// Calls fn(first, last, worker) on slices of [0, count), one worker each (or all on this thread).
void ParallelFor(size_t count, const std::function<void(size_t, size_t, int)>& fn, bool serial = false) {
    const int workers = WorkerCount();
    if (serial || workers == 1 || count < PARALLEL_MIN) {
        fn(0, count, 0);
        return;
    }
    std::vector<std::thread> threads;
    const size_t slice = (count + workers - 1) / workers;
    for (int w = 1; w < workers; w++) {
        const size_t first = std::min(count, w * slice), last = std::min(count, first + slice);
        threads.emplace_back([&fn, first, last, w] { fn(first, last, w); });
    }
    fn(0, std::min(count, slice), 0);
    for (std::thread& t : threads) t.join();
}

struct Table;
Table* GetTable(const std::string& name);

// Where a capture or promotion leads: the table, whether colours flip, each man's slot there.
struct Plan {
    const Table* table = nullptr;
    bool flip = false;
    int slot[MAX_MEN];  // by man of the source table; -1 for the captured man
};

struct Table {
    std::string name;
    MenSet men;
    bool pawns = false;
    bool en_passant = false;  // a pawn a side: positions after a double step are extra nodes
    u32 range[MAX_MEN], offset[MAX_MEN], stride[MAX_MEN];
    u32 states = 0;  // normal positions; en-passant nodes follow
    u32 nodes = 0;
    std::vector<u8> dtm, dtc;  // plies, UNDECIDED for draws (and for unused entries)
    std::vector<u32> ep_base;  // en-passant node -> its normal position, NO_NODE when unused
    // Plans by captured man + 1, promoting man + 1, promotion kind index + 1.
    Plan plans[MAX_MEN + 1][MAX_MEN + 1][5];
    int longest_win = 0;
    u32 key = 0;  // CanonicalKey of the material
    bool like_men = false;

    // Moving man i > 0 keeps the symmetry choice unless the king sits on a diagonal (without pawns)
    // or the man has a twin: then the index is the parent's shifted by the man's stride.
    bool Shiftable(const int* sq, int i) const { return i > 0 && !like_men && (pawns || !symmetry.diagonal[sq[0]]); }
    // Two different moves (or moves back) can reach one symmetry class only through a reflection
    // that holds all men but the one or two that move: a diagonal (the file mirror holds no
    // square), or through twins trading places.
    bool MayRepeat(const int* sq) const {
        if (like_men || men.n <= 2) return true;
        if (pawns) return false;
        int on_main = 0, on_anti = 0;
        for (int i = 0; i < men.n; i++) {
            on_main += File(sq[i]) == Rank(sq[i]);
            on_anti += File(sq[i]) + Rank(sq[i]) == 7;
        }
        return on_main >= men.n - 2 || on_anti >= men.n - 2;
    }

    void SortLike(int* sq) const {
        for (int i = 3; i < men.n; i++)
            if (men.colour[i] == men.colour[i - 1] && men.kind[i] == men.kind[i - 1])
                for (int j = i;
                     j > 2 && men.colour[j] == men.colour[j - 1] && men.kind[j] == men.kind[j - 1] && sq[j] < sq[j - 1];
                     j--)
                    std::swap(sq[j], sq[j - 1]);
    }
    u32 Raw(const int* sq, int side) const {
        u32 index =
            pawns ? static_cast<u32>(Rank(sq[0]) * 4 + File(sq[0])) : static_cast<u32>(symmetry.triangle_slot[sq[0]]);
        index *= stride[0];
        for (int i = 1; i < men.n; i++) index += (sq[i] - offset[i]) * stride[i];
        return index * 2 + side;
    }
    // Canonical index of a legal position of this material (men in table order).
    u32 Index(const int* from, int side) const {
        int sq[MAX_MEN] = {};
        if (pawns) {
            const int t = File(from[0]) >= 4 ? 1 : 0;
            for (int i = 0; i < men.n; i++) sq[i] = symmetry.map[t][from[i]];
            SortLike(sq);
            return Raw(sq, side);
        }
        const int t = symmetry.to_triangle[from[0]];
        for (int i = 0; i < men.n; i++) sq[i] = symmetry.map[t][from[i]];
        SortLike(sq);
        u32 index = Raw(sq, side);
        if (symmetry.diagonal[sq[0]]) {
            for (int i = 0; i < men.n; i++) sq[i] = symmetry.map[4][sq[i]];
            SortLike(sq);
            index = std::min(index, Raw(sq, side));
        }
        return index;
    }
    void Decode(u32 index, int* sq, int* side) const {
        *side = index & 1;
        index >>= 1;
        const u32 king_slot = index / stride[0];
        index %= stride[0];
        if (pawns) {
            sq[0] = static_cast<int>((king_slot / 4) * 8 + king_slot % 4);
        } else {
            sq[0] = symmetry.triangle_square[king_slot];
        }
        for (int i = men.n - 1; i >= 1; i--) {
            sq[i] = static_cast<int>(index / stride[i] + offset[i]);
            index %= stride[i];
        }
    }
    // The en-passant node of a position (any symmetry image) that may have arisen from a double
    // step of the side not to move, with the capture open; else NO_NODE.
    u32 EpNode(const int* from, int side) const {
        if (!en_passant) return NO_NODE;
        const int taker_man = side == White ? 2 : 3, landed_man = side == White ? 3 : 2;
        const int landing_rank = side == White ? 4 : 3;
        if (Rank(from[landed_man]) != landing_rank || Rank(from[taker_man]) != landing_rank ||
            std::abs(File(from[landed_man]) - File(from[taker_man])) != 1)
            return NO_NODE;
        int sq[MAX_MEN], s;
        Decode(Index(from, side), sq, &s);
        const int landed = sq[landed_man], taker = sq[taker_man];
        const int behind = side == White ? landed + 8 : landed - 8;
        for (int i = 0; i < men.n; i++)
            if (sq[i] == behind) return NO_NODE;
        if (!EpSquareAfter(men, sq, side, landed)) return NO_NODE;
        const u32 dir = File(taker) > File(landed);
        return states + ((((side * 8 + File(landed)) * 2 + dir) * 64 + sq[0]) * 64 + sq[1]);
    }
    // A legal position: men apart on the board, pawns off the end ranks, kings apart, the side
    // not to move not in check.
    bool Legal(const int* sq, int side) const {
        u64 occ = 0;
        for (int i = 0; i < men.n; i++) {
            if (sq[i] < 0 || sq[i] > 63 || (occ >> sq[i] & 1)) return false;
            if (men.kind[i] == PAWN && (PAWN_FORBIDDEN >> sq[i] & 1)) return false;
            occ |= 1ULL << sq[i];
        }
        if (king_attacks[sq[0]] >> sq[1] & 1) return false;
        return !Attacked(men, sq, sq[side ^ 1], side, occ, -1);
    }
    // Is the decoded entry a legal position in its canonical form?
    bool Valid(const int* sq, int side) const { return Legal(sq, side) && Index(sq, side) == Raw(sq, side); }
    Result ResultAt(u32 node) const {
        const int m = dtm[node], c = dtc[node];
        if (m == UNDECIDED) return {0, 0, 0};
        return {(m & 1) ? 1 : -1, (m + 1) / 2, (c + 1) / 2};
    }
    // The value of the child a capture or promotion reaches, for the side that moved into it:
    // (mate plies, conversion plies of the child) with the child's side to move.
    u32 ExternalNode(const MoveRec& mv, const int* sq, int side, const Table** target) const;

    void Solve();
};

u32 Table::ExternalNode(const MoveRec& mv, const int* sq, int side, const Table** target) const {
    const int kind_index =
        mv.promotion < 0
            ? 0
            : 1 + static_cast<int>(std::find(PROMOTION_KINDS, PROMOTION_KINDS + 4, mv.promotion) - PROMOTION_KINDS);
    const Plan& plan = plans[mv.captured + 1][mv.promotion < 0 ? 0 : mv.man + 1][kind_index];
    int out[MAX_MEN];
    for (int i = 0; i < men.n; i++) {
        if (plan.slot[i] < 0) continue;
        const int s = i == mv.man ? mv.to : sq[i];
        out[plan.slot[i]] = plan.flip ? s ^ 56 : s;
    }
    *target = plan.table;
    return plan.table->Index(out, plan.flip ? side : side ^ 1);
}

// Material names: kings first, each side's men strongest first; the colour form kept is the one
// whose White men are at least as strong as Black's.
std::string NameOf(const std::vector<int>& white, const std::vector<int>& black) {
    static const char LETTER[] = "KQRBNP";
    std::string name = "K";
    for (int k : white) name += LETTER[k];
    name += 'K';
    for (int k : black) name += LETTER[k];
    return name;
}
bool Stronger(const std::vector<int>& a, const std::vector<int>& b) {
    if (a.size() != b.size()) return a.size() > b.size();
    return a < b;  // lower kind index is the stronger man
}
// Canonical name of a men list, and whether colours flip to reach it.
std::string CanonicalName(const MenSet& m, bool* flip) {
    std::vector<int> side_kinds[2];
    for (int i = 2; i < m.n; i++) side_kinds[m.colour[i]].push_back(m.kind[i]);
    for (auto& v : side_kinds) std::sort(v.begin(), v.end());
    *flip = Stronger(side_kinds[Black], side_kinds[White]);
    return *flip ? NameOf(side_kinds[Black], side_kinds[White]) : NameOf(side_kinds[White], side_kinds[Black]);
}

// The same choice as a number, for probes: each side's kinds packed, the stronger side first.
u32 CanonicalKey(const MenSet& m, bool* flip) {
    int kinds[2][8], count[2] = {0, 0};
    for (int i = 2; i < m.n; i++) {
        int* list = kinds[m.colour[i]];
        int j = count[m.colour[i]]++;
        for (; j > 0 && list[j - 1] > m.kind[i]; j--) list[j] = list[j - 1];
        list[j] = m.kind[i];
    }
    auto pack = [&](int side) {
        u32 v = static_cast<u32>(count[side]);
        for (int i = 0; i < count[side]; i++) v = v * 8 + static_cast<u32>(kinds[side][i]);
        return v;
    };
    const bool black_stronger = count[Black] != count[White]
                                    ? count[Black] > count[White]
                                    : std::lexicographical_compare(kinds[Black], kinds[Black] + count[Black],
                                                                   kinds[White], kinds[White] + count[White]);
    *flip = black_stronger;
    return black_stronger ? pack(Black) << 16 | pack(White) : pack(White) << 16 | pack(Black);
}

MenSet MenOfName(const std::string& name) {
    const std::vector<MaterialMan> parsed = ParseMaterial(name);
    MenSet m;
    m.n = static_cast<int>(parsed.size());
    for (int i = 0; i < m.n; i++) m.colour[i] = parsed[i].colour, m.kind[i] = parsed[i].kind;
    return m;
}

void Table::Solve() {
    men = MenOfName(name);
    bool flip;
    key = CanonicalKey(men, &flip);
    if (men.n > MAX_MEN) throw std::invalid_argument("more than four men: " + name);
    int pawn_count[2] = {0, 0};
    for (int i = 3; i < men.n; i++) like_men |= men.colour[i] == men.colour[i - 1] && men.kind[i] == men.kind[i - 1];
    for (int i = 0; i < men.n; i++)
        if (men.kind[i] == PAWN) pawns = true, pawn_count[men.colour[i]]++;
    if (pawn_count[White] && pawn_count[Black]) {
        if (name != "KPKP") throw std::invalid_argument("pawns on both sides only in KPKP: " + name);
        en_passant = true;
    }

    // Index layout.
    range[0] = pawns ? 32 : 10;
    for (int i = 1; i < men.n; i++) {
        range[i] = men.kind[i] == PAWN ? 48 : 64;
        offset[i] = men.kind[i] == PAWN ? 8 : 0;
    }
    offset[0] = 0;
    // Man i > 0 counts in units of the ranges below it; the king slot above them all.
    u32 unit = 1;
    for (int i = 1; i < men.n; i++) stride[i] = unit, unit *= range[i];
    stride[0] = unit;
    states = stride[0] * range[0] * 2;
    nodes = states + (en_passant ? 2 * 8 * 2 * 64 * 64 : 0);

    // Plans of every capture and promotion, solving the materials they reach.
    for (int cap = -1; cap < men.n; cap++) {
        if (cap == 0 || cap == 1) continue;
        for (int pro = -1; pro < men.n; pro++) {
            if (pro >= 0 && (men.kind[pro] != PAWN || pro == cap)) continue;
            if (pro >= 0 && cap >= 0 && men.colour[cap] == men.colour[pro]) continue;
            if (cap < 0 && pro < 0) continue;
            for (int k = pro < 0 ? 0 : 1; k < (pro < 0 ? 1 : 5); k++) {
                MenSet after;
                int source[MAX_MEN];
                for (int i = 0; i < men.n; i++) {
                    if (i == cap) continue;
                    source[after.n] = i;
                    after.colour[after.n] = men.colour[i];
                    after.kind[after.n] = i == pro ? PROMOTION_KINDS[k - 1] : men.kind[i];
                    after.n++;
                }
                Plan& plan = plans[cap + 1][pro + 1][k];
                const std::string target = CanonicalName(after, &plan.flip);
                plan.table = GetTable(target);
                for (int& s : plan.slot) s = -1;
                bool used[MAX_MEN] = {};
                for (int a = 0; a < after.n; a++) {
                    const int colour = after.colour[a] ^ (plan.flip ? 1 : 0);
                    for (int t = 0; t < plan.table->men.n; t++)
                        if (!used[t] && plan.table->men.colour[t] == colour &&
                            plan.table->men.kind[t] == after.kind[a]) {
                            used[t] = true;
                            plan.slot[source[a]] = t;
                            break;
                        }
                }
            }
        }
    }

    // Forward pass: each node's legal moves.
    std::vector<u8> open(nodes, 0);  // undecided internal children, +1 for a drawn or won outside child
    std::vector<u8> ext_win(nodes, UNDECIDED), ext_loss(nodes, UNDECIDED);  // best outside child (mate plies)
    std::vector<u8> valid(nodes, 0);
    ep_base.assign(nodes - states, NO_NODE);
    auto expand = [&](u32 node, const int* sq, int side, int ep_square, std::vector<u32>* mated) {
        valid[node] = 1;
        MoveRec moves[256];
        u32 children[256];
        const u32 base = Raw(sq, 0) >> 1;  // the index without the side
        const int count = GenerateMoves(men, sq, side, ep_square, moves);
        if (count == 0) {
            u64 occ = 0;
            for (int i = 0; i < men.n; i++) occ |= 1ULL << sq[i];
            if (Attacked(men, sq, sq[side], side ^ 1, occ, -1)) mated->push_back(node);
            return;
        }
        int internal = 0;
        bool blocked = false;  // a drawn or won outside child: never lost
        for (int k = 0; k < count; k++) {
            const MoveRec& mv = moves[k];
            if (mv.captured >= 0 || mv.promotion >= 0) {
                const Table* target;
                const u32 child = ExternalNode(mv, sq, side, &target);
                const u8 v = target->dtm[child];
                if (v == UNDECIDED) {
                    blocked = true;
                } else if (v & 1) {  // the opponent wins there
                    if (ext_loss[node] == UNDECIDED || v > ext_loss[node]) ext_loss[node] = v;
                } else {
                    blocked = true;
                    if (v < ext_win[node]) ext_win[node] = v;
                }
                continue;
            }
            int after[MAX_MEN];
            for (int i = 0; i < men.n; i++) after[i] = sq[i];
            after[mv.man] = mv.to;
            u32 child = NO_NODE;
            if (mv.double_step) child = EpNode(after, side ^ 1);
            if (child == NO_NODE)
                child = Shiftable(sq, mv.man) ? (base + (mv.to - sq[mv.man]) * stride[mv.man]) * 2 + (side ^ 1)
                                              : Index(after, side ^ 1);
            children[internal++] = child;
        }
        int distinct = internal;
        if (MayRepeat(sq)) {
            std::sort(children, children + internal);
            distinct = static_cast<int>(std::unique(children, children + internal) - children);
        }
        open[node] = static_cast<u8>(distinct + (blocked ? 1 : 0));
    };
    std::vector<std::vector<u32>> mated_by_thread(WorkerCount());
    ParallelFor(states, [&](size_t first, size_t last, int worker) {
        for (u32 node = static_cast<u32>(first); node < last; node++) {
            int sq[MAX_MEN] = {}, side = 0;
            Decode(node, sq, &side);
            if (!Valid(sq, side)) continue;
            expand(node, sq, side, 0, &mated_by_thread[worker]);
            const u32 ep = EpNode(sq, side);
            if (ep != NO_NODE) {
                ep_base[ep - states] = node;
                const int landed = sq[side == White ? 3 : 2];
                expand(ep, sq, side, side == White ? landed + 8 : landed - 8, &mated_by_thread[worker]);
            }
        }
    });
    std::vector<u32> mated;
    for (const auto& list : mated_by_thread) mated.insert(mated.end(), list.begin(), list.end());

    // Predecessors of a decided node: distinct normal positions and their en-passant twins.
    auto predecessors = [&](u32 node, u32* found) {
        const bool is_ep = node >= states;
        const u32 base = is_ep ? ep_base[node - states] : node;
        int sq[MAX_MEN] = {}, side = 0;
        Decode(base, sq, &side);
        const int mover = side ^ 1;
        const bool has_ep = !is_ep && EpNode(sq, side) != NO_NODE;
        u64 occ = 0;
        for (int i = 0; i < men.n; i++) occ |= 1ULL << sq[i];
        const u32 base_index = base >> 1;
        int count = 0;
        auto try_origin = [&](int i, int origin) {
            int before[MAX_MEN];
            for (int j = 0; j < men.n; j++) before[j] = sq[j];
            before[i] = origin;
            const u64 occ_before = (occ & ~(1ULL << sq[i])) | (1ULL << origin);
            if (Attacked(men, before, before[side], mover, occ_before, -1)) return;
            found[count++] =
                Shiftable(sq, i) ? (base_index + (origin - sq[i]) * stride[i]) * 2 + mover : Index(before, mover);
            // Its en-passant twin shares its moves (tables with en passant never repeat a class).
            if (en_passant) {
                const u32 ep = EpNode(before, mover);
                if (ep != NO_NODE) found[count++] = ep;
            }
        };
        for (int i = 0; i < men.n; i++) {
            if (men.colour[i] != mover) continue;
            const int s = sq[i];
            if (men.kind[i] != PAWN) {
                if (is_ep) continue;
                for (u64 b = Attacks(men, i, s, occ) & ~occ; b;) try_origin(i, PopLowest(&b));
                continue;
            }
            const int back = mover == White ? -8 : 8;
            const int first_rank = mover == White ? 0 : 7, landing_rank = mover == White ? 3 : 4;
            const int one = s + back;
            if (occ >> one & 1) continue;
            if (!is_ep && Rank(one) != first_rank) try_origin(i, one);
            // A double step lands in the en-passant node when the capture is open.
            if (Rank(s) == landing_rank && !(occ >> (one + back) & 1) && (is_ep || !has_ep)) try_origin(i, one + back);
        }
        if (MayRepeat(sq)) {
            std::sort(found, found + count);
            count = static_cast<int>(std::unique(found, found + count) - found);
        }
        return count;
    };

    // Level passes, the mate metric first; the conversion metric reuses its outcomes. Each level
    // is found by a scan in index order, which keeps the predecessors' reads close together.
    // Workers share a level: a node is claimed by compare-and-swap, its last open child by the
    // decrement that reaches zero, so the values do not depend on the order.
    auto pass = [&](std::vector<u8>& value, bool mate_metric) {
        value.assign(nodes, UNDECIDED);
        std::vector<u8> remaining = open;
        std::vector<std::vector<u32>> pending(MAX_PLIES + 1);
        pending[0] = mated;
        for (u32 node = 0; node < nodes; node++) {
            if (!valid[node]) continue;
            if (ext_win[node] != UNDECIDED) pending[mate_metric ? ext_win[node] + 1 : 1].push_back(node);
            if (remaining[node] == 0 && ext_loss[node] != UNDECIDED)
                pending[mate_metric ? ext_loss[node] + 1 : 1].push_back(node);
        }
        const int workers = WorkerCount();
        std::vector<std::vector<std::pair<int, u32>>> later(workers);
        std::vector<u8> found_next(workers);
        std::atomic<bool> overflow{false};
        bool any_next = false;
        for (int d = 0; d < MAX_PLIES; d++) {
            bool any = any_next;
            for (u32 node : pending[d])
                if (value[node] == UNDECIDED) value[node] = static_cast<u8>(d), any = true;
            std::vector<u32>().swap(pending[d]);
            if (!any) {
                bool more = false;
                for (int e = d + 1; e <= MAX_PLIES; e++) more |= !pending[e].empty();
                if (!more) break;
                continue;
            }
            if (d + 1 >= MAX_PLIES) throw std::runtime_error("distance beyond the table range: " + name);
            for (u8& f : found_next) f = 0;
            ParallelFor(nodes, [&](size_t first, size_t last, int worker) {
                u32 preds[512];
                const u8* level = value.data();
                for (size_t k = first; k < last; k++) {
                    if (__atomic_load_n(&level[k], __ATOMIC_RELAXED) != d) continue;
                    const u32 node = static_cast<u32>(k);
                    const bool child_lost = mate_metric ? (d & 1) == 0 : (dtm[node] & 1) == 0;
                    const int n_preds = predecessors(node, preds);
                    for (int j = 0; j < n_preds; j++) {
                        const u32 p = preds[j];
                        if (__atomic_load_n(&value[p], __ATOMIC_RELAXED) != UNDECIDED) continue;
                        if (child_lost) {
                            u8 expected = UNDECIDED;
                            if (__atomic_compare_exchange_n(&value[p], &expected, static_cast<u8>(d + 1), false,
                                                            __ATOMIC_RELAXED, __ATOMIC_RELAXED))
                                found_next[worker] = 1;
                        } else if (__atomic_sub_fetch(&remaining[p], 1, __ATOMIC_RELAXED) == 0) {
                            const int outside = mate_metric && ext_loss[p] != UNDECIDED ? ext_loss[p] : 0;
                            const int dist = std::max(d, outside) + 1;
                            if (dist >= MAX_PLIES) {
                                overflow = true;
                            } else if (dist == d + 1) {
                                __atomic_store_n(&value[p], static_cast<u8>(dist), __ATOMIC_RELAXED);
                                found_next[worker] = 1;
                            } else {
                                later[worker].push_back({dist, p});
                            }
                        }
                    }
                }
            });
            if (overflow) throw std::runtime_error("distance beyond the table range: " + name);
            any_next = false;
            for (int w = 0; w < workers; w++) {
                any_next |= found_next[w] != 0;
                for (const auto& entry : later[w]) pending[entry.first].push_back(entry.second);
                later[w].clear();
            }
        }
    };
    pass(dtm, true);
    pass(dtc, false);
    for (u32 node = 0; node < states; node++)
        if (dtm[node] != UNDECIDED && (dtm[node] & 1)) longest_win = std::max(longest_win, (dtm[node] + 1) / 2);
}

std::mutex cache_lock;
std::map<std::string, std::unique_ptr<Table>>& Cache() {
    static std::map<std::string, std::unique_ptr<Table>> cache;
    return cache;
}

// The solved table of a canonical name (the lock is held by Solve).
Table* GetTable(const std::string& name) {
    auto& cache = Cache();
    auto it = cache.find(name);
    if (it != cache.end()) return it->second.get();
    auto table = std::make_unique<Table>();
    table->name = name;
    table->Solve();
    Table* raw = table.get();
    cache[name] = std::move(table);
    return raw;
}

void CollectMaterials(const Table* t, std::vector<const Table*>* out) {
    if (std::find(out->begin(), out->end(), t) != out->end()) return;
    out->push_back(t);
    for (const auto& a : t->plans)
        for (const auto& b : a)
            for (const Plan& p : b)
                if (p.table) CollectMaterials(p.table, out);
}

class TableSolution : public Solution {
  public:
    explicit TableSolution(const Table* main) : main_(main) { CollectMaterials(main, &tables_); }

    Result Probe(const Placement& p) const override { return ProbeEp(p, 0); }

    Result ProbeEp(const Placement& p, int ep_square) const override {
        const Table* t;
        const u32 node = NodeOf(p, ep_square, &t);
        return t->ResultAt(node);
    }

    Plies ProbePlies(const Placement& p, int ep_square) const override {
        const Table* t;
        const u32 node = NodeOf(p, ep_square, &t);
        const int m = t->dtm[node], c = t->dtc[node];
        if (m == UNDECIDED) return {0, 0, 0};
        return {(m & 1) ? 1 : -1, m, c};
    }

    // The table and node of a placement (checked legal) of a material reached here.
    u32 NodeOf(const Placement& p, int ep_square, const Table** table) const {
        MenSet m;
        int sq[8];
        if (p.count < 2 || p.count > MAX_MEN) throw std::invalid_argument("placement size");
        // Kings first, then the others in any order: the index sorts like men.
        int placed = 2;
        for (int i = 0; i < p.count; i++) {
            const int code = p.men[i].piece;
            static const int KIND_OF[8] = {-1, PAWN, KNIGHT, KING, BISHOP, BISHOP, ROOK, QUEEN};
            const int kind = KIND_OF[code & 7];
            const int colour = code >> 3 & 1;
            if (kind < 0 || code > 15) throw std::invalid_argument("placement piece code");
            const int at = kind == KING ? colour : placed++;
            if (at >= p.count) throw std::invalid_argument("placement kings");
            m.colour[at] = colour, m.kind[at] = kind, sq[at] = p.men[i].square;
        }
        m.n = p.count;
        bool flip;
        const u32 key = CanonicalKey(m, &flip);
        const Table* t = nullptr;
        for (const Table* candidate : tables_)
            if (candidate->key == key) t = candidate;
        if (!t) throw std::invalid_argument("material not solved here: " + CanonicalName(m, &flip));
        // Into the table's order and colours.
        int out[MAX_MEN];
        bool used[MAX_MEN] = {};
        for (int i = 0; i < m.n; i++) {
            const int colour = m.colour[i] ^ (flip ? 1 : 0);
            for (int s = 0; s < t->men.n; s++)
                if (!used[s] && t->men.colour[s] == colour && t->men.kind[s] == m.kind[i]) {
                    used[s] = true;
                    out[s] = flip ? sq[i] ^ 56 : sq[i];
                    break;
                }
        }
        const int side = p.side ^ (flip ? 1 : 0);
        if (!t->Legal(out, side)) throw std::invalid_argument("illegal placement");
        *table = t;
        if (ep_square > 0 && ep_square < 64 && t->en_passant) {
            // The en-passant node when the square lies behind the pawn that has just stepped.
            const int ep = flip ? ep_square ^ 56 : ep_square;
            const int landed = out[side == White ? 3 : 2];
            if (landed == (side == White ? ep - 8 : ep + 8)) {
                const u32 node = t->EpNode(out, side);
                if (node != NO_NODE) return node;
            }
        }
        return t->Index(out, side);
    }

    Result ProbeFen(const std::string& fen) const override {
        Placement p{};
        size_t at = 0;
        int rank = 7, file = 0;
        static const std::string LETTERS = "PNKBRQpnkbrq";
        static const int KINDS[6] = {PAWN, KNIGHT, KING, BISHOP, ROOK, QUEEN};
        for (; at < fen.size() && fen[at] != ' '; at++) {
            const char c = fen[at];
            if (c == '/') {
                rank--, file = 0;
            } else if (c >= '1' && c <= '8') {
                file += c - '0';
            } else {
                const size_t letter = LETTERS.find(c);
                if (letter == std::string::npos || p.count >= 8 || rank < 0 || file > 7)
                    throw std::invalid_argument("bad FEN: " + fen);
                const int square = rank * 8 + file++;
                p.men[p.count++] = {PieceCode(letter >= 6 ? Black : White, KINDS[letter % 6], square), square};
            }
        }
        if (at + 1 >= fen.size()) throw std::invalid_argument("bad FEN: " + fen);
        p.side = fen[at + 1] == 'b' ? Black : White;
        // Castling field, then en passant.
        size_t field = fen.find(' ', at + 1);
        field = field == std::string::npos ? field : fen.find(' ', field + 1);
        int ep_square = 0;
        if (field != std::string::npos && field + 2 < fen.size() && fen[field + 1] >= 'a' && fen[field + 1] <= 'h')
            ep_square = (fen[field + 1] - 'a') + 8 * (fen[field + 2] - '1');
        return ProbeEp(p, ep_square);
    }

    int LongestWin() const override { return main_->longest_win; }

    std::vector<std::string> Materials() const override {
        std::vector<std::string> names;
        for (const Table* t : tables_) names.push_back(t->name);
        return names;
    }

    void ForEachSolved(const std::function<void(const Placement&, const Result&)>& fn) const override {
        const Table* t = main_;
        Placement p{};
        p.count = t->men.n;
        for (u32 node = 0; node < t->states; node++) {
            int sq[MAX_MEN] = {}, side = 0;
            t->Decode(node, sq, &side);
            if (!t->Valid(sq, side)) continue;
            for (int i = 0; i < t->men.n; i++) p.men[i] = {PieceCode(t->men.colour[i], t->men.kind[i], sq[i]), sq[i]};
            p.side = side;
            fn(p, t->ResultAt(node));
        }
    }

  private:
    const Table* main_;
    std::vector<const Table*> tables_;
};

}  // namespace

std::unique_ptr<Solution> Solve(const std::string& material) {
    MenSet m = MenOfName(material);
    if (m.n > MAX_MEN) throw std::invalid_argument("more than four men: " + material);
    bool flip;
    const std::string name = CanonicalName(m, &flip);
    std::lock_guard<std::mutex> hold(cache_lock);
    return std::make_unique<TableSolution>(GetTable(name));
}

void LegalChildren(const Placement& p, int ep_square, std::vector<Child>* out) {
    out->clear();
    MenSet m;
    int sq[8];
    m.n = p.count;
    static const int KIND_OF[8] = {-1, PAWN, KNIGHT, KING, BISHOP, BISHOP, ROOK, QUEEN};
    for (int i = 0; i < p.count; i++) {
        m.colour[i] = p.men[i].piece >> 3 & 1;
        m.kind[i] = KIND_OF[p.men[i].piece & 7];
        sq[i] = p.men[i].square;
    }
    if (p.count < 2 || m.kind[0] != KING || m.kind[1] != KING || m.colour[0] != White || m.colour[1] != Black)
        throw std::invalid_argument("placement must start with the White and the Black king");
    MoveRec moves[256];
    const int count = GenerateMoves(m, sq, p.side, ep_square, moves);
    for (int k = 0; k < count; k++) {
        const MoveRec& mv = moves[k];
        Child c{};
        c.from = sq[mv.man];
        c.to = mv.to;
        c.promotion = mv.promotion < 0 ? 0 : PieceCode(p.side, mv.promotion, mv.to);
        c.conversion = mv.captured >= 0 || mv.promotion >= 0;
        Placement& q = c.placement;
        q.side = p.side ^ 1;
        int after[8];
        for (int i = 0; i < p.count; i++) after[i] = sq[i];
        after[mv.man] = mv.to;
        for (int i = 0; i < p.count; i++) {
            if (i == mv.captured) continue;
            int code = p.men[i].piece;
            if (i == mv.man) code = mv.promotion >= 0 ? c.promotion : PieceCode(m.colour[i], m.kind[i], mv.to);
            q.men[q.count++] = {code, after[i]};
        }
        if (mv.double_step) c.ep_square = EpSquareAfter(m, after, p.side ^ 1, mv.to);
        out->push_back(c);
    }
}

}  // namespace tbmaker
