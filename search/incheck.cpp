// ALL and CUT nodes of a side in check: every evasion, hash move first, fail-soft.
#include "search/node_common.h"

namespace {

// One body serves both node kinds. The window is beta - 1 to beta, so children get 1 - beta and
// their scores are negated.
template <Color Us, bool Cut> int InCheckNode(Position* pos, int beta, int depth) {
    using S = NodeTraits<Us>;
    constexpr Color Them = S::Them;
    PlyState* ply = pos->ply;
    const int x = extra_extend_in_check ? 1 : 0;

    // Entry tests
    int decided;
    if (EntryDecides<true>(pos, beta, &decided)) return decided;

    // Hash probe
    u32 hash_move = 0;
    {
        const ProbeRules rules = {MatedScore(pos), false, Cut, !Cut};
        int value;
        if (ProbeFullWidth(pos, ply->key, beta, depth, false, rules, &hash_move, &value)) return value;
    }
    // A move that does not fit this position is dropped before the exclusion search or the walk
    // can use it.
    if (hash_move && !PseudoLegalOf<Us>(pos, hash_move)) hash_move = 0;

    // Singular extension of the hash move
    int singular = 0;
    // With depth 16, beta 100 and height 4, the other evasions must stay below 84 to give singular
    // 2, then below 68 to add 1, making 3.
    if (Cut && depth >= 16 && hash_move) {
        int sd = SingularDepth(depth);
        int x1 = ExclusionInCheck<Us>(pos, beta - depth, sd, hash_move & ENTRY_MOVE_BITS);
        if (Stopped(pos)) return 0;
        if (x1 < beta - depth) {
            singular = depth >= 4 * pos->height ? 2 : 1;
            int x2 = ExclusionInCheck<Us>(pos, beta - 2 * depth, sd, hash_move & ENTRY_MOVE_BITS);
            if (Stopped(pos)) return 0;
            if (x2 < beta - 2 * depth) singular += depth >= 8 * pos->height ? 2 : 1;
        }
    }

    // Stays the result if no evasion is legal, so mate needs no separate test.
    int best = MatedScore(pos);
    int n = 0;

    EvasionWalk<Us> walk(pos, hash_move, false);
    while (u32 entry = walk.Next()) {
        u32 m = entry & ENTRY_MOVE_BITS;
        // The extension belongs to the hash move alone.
        if (Cut && m != hash_move) singular = 0;

        // Move straight back counts as a draw
        if (beta > 0 && IsMoveBack(pos, m)) {
            if (best < 0) best = 0;
            n++;
            continue;
        }

        PlyState* child = MakeLegalChild<Us>(pos, m, beta - CHILD_EVAL_MARGIN, beta + CHILD_EVAL_MARGIN, depth);
        // Illegal evasions are not counted in n, so they do not deepen later reductions.
        if (!child) continue;

        int v;
        if (child->eval_exact) {
            v = -child->eval;
        } else if (SideTraits<Us>::EnemyCheckers(child)) {
            // A checking evasion is searched one deeper than a plain one, unless the singular
            // extension sets the depth.
            int d = Cut && singular > 0 ? depth + singular - 2 : depth - 1;
            if (d <= 9)
                v = -LowDepthInCheck<Them>(pos, 1 - beta, d);
            else
                v = Cut ? -AllNodeInCheck<Them>(pos, 1 - beta, d) : -CutNodeInCheck<Them>(pos, 1 - beta, d);
        } else {
            int full = Cut ? depth + singular - 2 + (singular == 0 ? x : 0) : x + depth - 2;
            // Starting at beta sends the first move straight to the full-depth search. Later moves
            // get there only if their reduced search reaches beta. In an ALL node with depth 12
            // and x 0, full is 10 and the reduced depths are 9, then 8.
            v = beta;
            if (n > 0) {
                int reduced = Cut ? CutInCheckReducedDepth(depth, n, x) : x + depth - (n < 2 ? n : 2) - 2;
                v = -SearchChild<Them, Cut>(pos, 1 - beta, reduced);
            }
            if (v >= beta) v = -SearchChild<Them, Cut>(pos, 1 - beta, full);
        }

        UndoMove<Us>(pos, m);
        // The move is already undone here, and a stopped search's score must reach neither best
        // nor the hash.
        if (Stopped(pos)) return 0;
        if (v > best) best = v;
        if (v >= beta) {
            // Depth is raised to at least 1 because a stored depth of 0 means no bound.
            if (Cut)
                HashLower(ply->key, m, depth > 1 ? depth : 1, v, 0, pos->height, ply->age);
            else
                HashLowerAll(ply->key, m, depth > 1 ? depth : 1, v, pos->height, ply->age);
            return v;
        }
        n++;
    }

    // No evasion reached beta, so best is an upper bound and no move is stored with it.
    if (Cut)
        HashUpperCut(ply->key, depth > 1 ? depth : 1, best, pos->height, ply->age);
    else
        HashUpper(ply->key, depth > 1 ? depth : 1, best, 0, pos->height, ply->age);
    return best;
}

}  // namespace

template <Color Us> int AllNodeInCheck(Position* pos, int beta, int depth) {
    return InCheckNode<Us, false>(pos, beta, depth);
}
template <Color Us> int CutNodeInCheck(Position* pos, int beta, int depth) {
    return InCheckNode<Us, true>(pos, beta, depth);
}
// The template bodies are visible only here, so both colours are instantiated for callers
// elsewhere.
template int AllNodeInCheck<White>(Position*, int, int);
template int AllNodeInCheck<Black>(Position*, int, int);
template int CutNodeInCheck<White>(Position*, int, int);
template int CutNodeInCheck<Black>(Position*, int, int);

int AllNodeInCheckWhite(Position* pos, int beta, int depth) { return AllNodeInCheck<White>(pos, beta, depth); }
int AllNodeInCheckBlack(Position* pos, int beta, int depth) { return AllNodeInCheck<Black>(pos, beta, depth); }
int CutNodeInCheckWhite(Position* pos, int beta, int depth) { return CutNodeInCheck<White>(pos, beta, depth); }
int CutNodeInCheckBlack(Position* pos, int beta, int depth) { return CutNodeInCheck<Black>(pos, beta, depth); }
