// Fixed-depth search of the MonteCarlo games: root list, triple-base filter, iterative deepening and
// the root loop. The nodes below the root are the normal search's.
#ifdef MODE_ANALYSIS
#include "search/fixed_depth.h"

#include "board/make.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "board/twins.h"
#include "search/hash.h"
#include "search/nodes.h"
#include "search/root_moves.h"
#include "search/state.h"
#include "tablebases/tablebases.h"

namespace {

constexpr int WIDE = 30000;
constexpr int ASPIRATION_FROM = 14;  // half-plies: shallower iterations search the full window
constexpr int ASPIRATION_EDGE = 25000;
constexpr int ASPIRATION_DELTA = 8;
constexpr int NO_TRIPLE_VALUE = NO_SCORE;  // the bar when the root is not in the triple bases

// Capture values of the root ordering by piece code (king 0, both colours alike).
constexpr int ROOT_CAPTURE_VALUE[16] = {0, 1, 3, 0, 3, 3, 5, 9, 0, 1, 3, 0, 3, 3, 5, 9};

bool Halted(const Position* pos) { return montecarlo_stop.load(std::memory_order_relaxed) || Stopped(pos); }

// Keeps a move of triple value v (mover's view) against the bar.
bool Kept(int bar, int v) {
    if (bar > 0) return v > 0;
    if (bar == 0) return v >= 0;
    return true;
}

// Triple value of the position after the move, from the mover's view.
bool ProbeAfter(Position* pos, u32 move, int* v) {
    Make(pos, move);
    AttackInfo(pos);
    int value = 0;
    const bool ok = TripleProbeSearch(pos, &value, 0, 1);
    Undo(pos, move);
    *v = -value;
    return ok;
}

// Legal moves of the side to move, filtered by the triple bases (all of them when the filter keeps none);
// returns their number.
template <Color Us> int BuildRootList(Position* pos, RootMove* list, bool in_check) {
    using T = SideTraits<Us>;
    MoveList moves;
    u32* end;
    if (in_check)
        end = GenEvasionsOf<Us>(pos, moves, ~0ULL);
    else
        end = GenQuietOf<Us>(pos, GenCapturesOf<Us>(pos, moves, pos->bitboards[T::ENEMY]));
    *end = 0;

    // Root value: the bar the moves are held to
    int bar = NO_TRIPLE_VALUE;
    const u64 men = pos->bitboards[ALL_MEN] ^ (pos->bitboards[W_PAWN] & (pos->bitboards[B_PAWN] >> 8));
    int w = 0;
    const bool filter = triple_bases_loaded && Popcount(men) <= triple_max_pieces && TripleProbeSearch(pos, &w, 0, 1);
    if (filter) bar = w;

    // First pass: legal moves, raising the bar as better ones appear
    u32 legal[MAX_ROOT_MOVES];
    int legal_count = 0, n = 0;
    for (u32* p = moves; *p && legal_count < MAX_ROOT_MOVES; p++) {
        const u32 move = *p & ENTRY_MOVE_BITS;
        Make(pos, move);
        AttackInfo(pos);
        const bool illegal = MoverKingAttacked(pos);
        Undo(pos, move);
        if (illegal) continue;
        legal[legal_count++] = move;
        int v;
        if (filter && ProbeAfter(pos, move, &v)) {
            if (!Kept(bar, v)) continue;
            if (v > 0)
                bar = 1;
            else if (v == 0 && bar < 0)
                bar = 0;
        }
        list[n++] = RootMove{move, 0, 0};
    }
    list[n].move = 0;

    // Second pass with the final bar: moves kept before a better one was found drop out
    if (filter) {
        int k = 0;
        for (int i = 0; i < n; i++) {
            int v;
            if (ProbeAfter(pos, list[i].move, &v) && !Kept(bar, v)) continue;
            list[k++] = list[i];
        }
        n = k;
    }
    // Bases that contradict themselves keep no move: the legal list is searched unfiltered.
    if (n == 0)
        for (; n < legal_count; n++) list[n] = RootMove{legal[n], 0, 0};
    list[n].move = 0;
    return n;
}

// Ordering keys: the hash move first, captures by victim then attacker, quiet moves after them.
void OrderRootList(const Position* pos, RootMove* list, int n, u32 hash_move) {
    for (int i = 0; i < n; i++) {
        u32 word = list[i].move;
        const int to = word & 63, from = (word >> 6) & 63;
        if (pos->board[to]) {
            const int key = 16 * ROOT_CAPTURE_VALUE[pos->board[to]] - ROOT_CAPTURE_VALUE[pos->board[from]] - 256;
            word |= static_cast<u32>(key & 0xFFFF) << 16;
        }
        if (word == hash_move) word |= HASH_MOVE_KEY;  // a capturing hash move keeps its capture key
        list[i].move = word;
    }
    for (int i = 1; i < n; i++) {
        const RootMove r = list[i];
        int j = i;
        for (; j > 0 && list[j - 1].move < r.move; j--) list[j] = list[j - 1];
        list[j] = r;
    }
}

template <Color Us> int RootLoop(Position* pos, RootMove* list, int alpha, int beta, int depth) {
    constexpr Color Them = SideTraits<Us>::Them;
    if (alpha < -WIDE) alpha = -WIDE;
    if (beta > WIDE) beta = WIDE;
    const int alpha0 = alpha;
    for (RootMove* r = list; r->move; r++) r->move &= ENTRY_MOVE_BITS;
    const u64 key = pos->ply->key;
    int best = NO_SCORE;
    u32 best_move = 0;

    for (int i = 0; list[i].move; i++) {
        RootMove* record = &list[i];
        const u32 move = record->move;
        const u64 nodes_before = pos->nodes;
        const RootChild c = PrepareRootMove<Us>(pos, move, depth);
        const int r = c.ext ? 0 : RootReduction(i, depth);
        const int n = depth + c.ext - r - 2;
        int v;
        if (best == NO_SCORE || depth <= 2) {
            v = -PVNode<Them>(pos, -beta, -alpha, n, c.check);
        } else {
            // Scout, then the PV search without the reduction, then with the full window
            v = -ZeroWindow<Them>(pos, -alpha, n, c.check);
            if (v > alpha && !Stopped(pos)) {
                v = -PVNode<Them>(pos, -alpha - 1, -alpha, depth + c.ext - 2, c.check);
                if (v > alpha && !Stopped(pos)) v = -PVNode<Them>(pos, -beta, -alpha, depth + c.ext - 2, c.check);
            }
            if (v < alpha) v = alpha;
        }
        UndoMove<Us>(pos, move);
        if (Stopped(pos)) return 0;

        record->score = v > alpha ? v : alpha0;
        record->nodes = pos->nodes - nodes_before;
        if (v > best) {
            best = v;
            if (v > alpha || v == NO_SCORE) {
                HashLower(key, move, depth, v, HASH_PV_LOWER, pos->height, pos->ply->age);
                best_move = move;
            }
        }
        if (v > alpha) alpha = v;
        if (v >= beta) break;
    }

    // Order for the next iteration; the result into the hash
    SortRootByScore(list, 0);
    SortRootByNodes(list, 1);
    if (best <= alpha0)
        HashUpper(key, depth, alpha0, HASH_PV_UPPER, pos->height, pos->ply->age);
    else if (best < beta)
        HashExact(key, best_move, depth, best, HASH_EXACT, pos->height, pos->ply->age);
    (pos->ply + 1)->move = static_cast<u16>(best_move);
    return best;
}

template <Color Us> int Iterate(Position* pos, int plies) {
    // Root list, ordered
    AttackInfo(pos);
    const bool in_check = InCheck(pos);
    const u32 hash_move = static_cast<u32>(HashMoveOf(pos->ply->key));
    RootMove list[MAX_ROOT_MOVES + 1];
    const int n = BuildRootList<Us>(pos, list, in_check);
    AttackInfo(pos);  // the root's maps again after the probes
    OrderRootList(pos, list, n, hash_move);
    if (n == 0) {
        (pos->ply + 1)->move = 0;
        return in_check ? -WIDE : 0;
    }

    // Depths 2, 4, ... 2 x plies
    if (plies > FIXED_DEPTH_MAX_PLIES) plies = FIXED_DEPTH_MAX_PLIES;
    (pos->ply + 1)->move = 0;
    int score = 0;
    for (int d = 2; d <= 2 * plies; d += 2) {
        if (d < ASPIRATION_FROM || score > ASPIRATION_EDGE || score < -ASPIRATION_EDGE) {
            score = RootLoop<Us>(pos, list, -WIDE, WIDE, d);
        } else {
            int alpha = score - ASPIRATION_DELTA < -ASPIRATION_EDGE ? -WIDE : score - ASPIRATION_DELTA;
            int beta = score + ASPIRATION_DELTA > ASPIRATION_EDGE ? WIDE : score + ASPIRATION_DELTA;
            int delta = ASPIRATION_DELTA;
            for (;;) {
                score = RootLoop<Us>(pos, list, alpha, beta, d);
                if (Halted(pos)) return 0;
                if (score <= alpha)
                    alpha -= delta;
                else if (score >= beta)
                    beta += delta;
                else
                    break;
                delta += delta / 2;
            }
        }
        if (Halted(pos)) return 0;
    }
    return score;
}

}  // namespace

int FixedDepthWhite(Position* pos, int plies) { return Iterate<White>(pos, plies); }
int FixedDepthBlack(Position* pos, int plies) { return Iterate<Black>(pos, plies); }
int FixedDepth(Position* pos, int plies) {
    return pos->white_to_move ? FixedDepthWhite(pos, plies) : FixedDepthBlack(pos, plies);
}
int RootFixedDepthWhite(Position* pos, RootMove* list, int alpha, int beta, int depth) {
    return RootLoop<White>(pos, list, alpha, beta, depth);
}
int RootFixedDepthBlack(Position* pos, RootMove* list, int alpha, int beta, int depth) {
    return RootLoop<Black>(pos, list, alpha, beta, depth);
}
#endif
