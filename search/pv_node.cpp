// The PV node: searches a position inside an open window and returns an exact score.
#include "board/twins.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/nodes.h"
#include "search/settings.h"
#include "search/smp/threads.h"

namespace {

// Searches a node by trying its moves in order and recursing for the other colour with the window
// negated and swapped. Draw rules and the hash table come first, then shallower searches to find a
// good first move, then a test whether that move stands alone and deserves more depth. Other moves
// mostly face a zero-window test and get the open window when they beat alpha. The best move is
// left in the next ply record, where internal deepening reads it. Depth falls by 2 per normal ply,
// and at 1 or less quiescence takes over. Once the stop flag is up returned values mean nothing,
// so it is tested after each search before a value is used.
constexpr int PV_NODE_TYPE = 1;

// Rounds down, so 4 to 7 give 2. x must not be 0, for which __builtin_clz is undefined.
inline int Log2(unsigned x) { return 31 - __builtin_clz(x); }

// Evasions ordered by hash move, killers and history.
template <Color Us> int PrepareEvasions(Position* pos, MovePicker* picker, u32 hash_move) {
    u32* list = picker->moves;
    u32* end = GenEvasionsOf<Us>(pos, list, ~0ULL);
    const PlyState* ply = pos->ply;
    for (u32* p = list; p < end; p++) {
        const u32 move = *p & ENTRY_MOVE_BITS;
        if (move == hash_move)
            *p |= HASH_MOVE_KEY;
        else if (*p <= EVASION_QUIET_MAX) {
            // Words above EVASION_QUIET_MAX keep the order the generator gave them. The keys are
            // added above the move bits, so comparing whole words sorts by key and the move can
            // still be masked out.
            if (move == ply->killer1)
                *p |= KILLER1_KEY;
            else if (move == ply->killer2)
                *p |= KILLER2_KEY;
            else
                *p |= static_cast<u32>(*MoveHistory(pos, move)) << HISTORY_KEY_SHIFT;
        }
    }
    // Insertion sort, largest first
    for (u32* p = list + 1; p < end; p++) {
        u32 word = *p;
        u32* q = p;
        // The strict comparison leaves equal words in generated order.
        for (; q > list && q[-1] < word; q--) *q = q[-1];
        *q = word;
    }
    // The list is complete, so the picker is set to hand it out from the start. The count returned
    // also tells the caller how forced the position is.
    picker->stage = STAGE_PREPARED;
    picker->cursor = 0;
    return static_cast<int>(end - list);
}

template <Color Us> int PVSearch(Position* pos, int alpha, int beta, int depth, int in_check) {
    using T = SideTraits<Us>;
    constexpr Color Them = T::Them;

    // No score lies beyond the mate values, so a window wholly outside them is answered without a
    // search.
    if (beta < -MATE) return -MATE;
    if (alpha > MATE) return MATE;
    // Quiescence is entered at depth 1, whatever is left here, because its own limits on losing
    // captures and checks count down from that value.
    if (depth <= 1)
        return in_check ? (Us == White ? PVQSearchInCheckWhite(pos, alpha, beta, 1)
                                       : PVQSearchInCheckBlack(pos, alpha, beta, 1))
                        : (Us == White ? PVQSearchWhite(pos, alpha, beta, 1) : PVQSearchBlack(pos, alpha, beta, 1));
    if (Stopped(pos)) return 0;
    PlyState* ply = pos->ply;
    PlyState* next = ply + 1;
    if (pos->height >= MAX_HEIGHT) return ply->eval;

    // 50-move rule and repetition
    if (in_check && ply->rule50 == 100) return CheckmateScore(pos);
    // The mate test for a side in check comes first: a mate given on the hundredth reversible ply
    // counts before the draw.
    if (ply->rule50 >= 100) return 0;
    // Must precede the hash probe, since a stored score knows nothing of the line that led here.
    if (Repetition(pos)) return 0;

    // Hash probe
    const u64 key = ply->key;
    u32 hash_move = 0;
    int hash_move_depth = 0;
    int deepest = 0;
    int hashed = 0;
    // Cleared so that a stale move from an earlier line is not taken for this node's best move.
    next->move = 0;
    const bool decided = WalkBucket(key, [&](const HashEntry& entry, HashEntry* slot) {
        // Having no legal move does not depend on depth, so such an entry decides at once: mated
        // when in check, otherwise a draw.
        if (entry.flags & HASH_NO_MOVES) {
            hashed = in_check ? MatedScore(pos) : 0;
            return true;
        }
        // Among the matching entries the move with the deepest lower bound wins. It is also
        // published in next->move.
        if (entry.move && entry.lower_depth > hash_move_depth) {
            hash_move_depth = entry.lower_depth;
            hash_move = entry.move;
            next->move = entry.move;
        }
        const int d = entry.upper_depth > entry.lower_depth ? entry.upper_depth : entry.lower_depth;
        if ((entry.flags & HASH_EXACT) && d >= depth) {
            HashTouchAge(slot, ply->age);
            // In untimed search with try_pv_in_analysis set, an exact entry refreshes its age but
            // does not end the node, so the line is searched out.
            if (!(untimed && try_pv_in_analysis)) {
                // Mate scores depend on the distance from the root, so the height is needed to
                // convert the stored value.
                hashed = ScoreFromHash(entry.lower_value, pos->height);
                return true;
            }
        }
        if (d > deepest) deepest = d;
        // The deeper of the two bounds is tested, with equal depths counted as an upper bound. It
        // cuts only when its PV flag is set, and the window edge is returned instead of the stored
        // value.
        if (entry.lower_depth > entry.upper_depth) {
            if ((entry.flags & HASH_PV_LOWER) && d >= depth && ScoreFromHash(entry.lower_value, pos->height) >= beta) {
                hashed = beta;
                return true;
            }
        } else if ((entry.flags & HASH_PV_UPPER) && d >= depth &&
                   ScoreFromHash(entry.upper_value, pos->height) <= alpha) {
            hashed = alpha;
            return true;
        }
        return false;
    });
    if (decided) return hashed;

    // Internal iterative deepening
    const int iid_low = alpha - depth;
    auto iid = [&](int d) {
        int v = PVSearch<Us>(pos, iid_low, beta + depth, d, in_check);
        // A search that failed low has no best move, so the old hash move is kept.
        if (v > iid_low) hash_move = next->move;
        return v;
    };
    if (!hash_move && depth >= 6) {
        int v = iid_low + 1;
        // From depth 10 there are two steps: depth 12 searches at 4 and then at 8, and skips the
        // second if the first failed low. Depth 8 searches once, at 4.
        if (depth >= 10) {
            v = iid(depth - 8);
            if (Stopped(pos)) return 0;
        }
        if (depth < 10 || v > iid_low) {
            iid(depth - 4);
            if (Stopped(pos)) return 0;
        }
    } else if (hash_move && depth >= 10 && depth > deepest + 8) {
        // A hash move from a much shallower entry is checked again. At depth 20 with the deepest
        // entry at 10, the steps are 12 and 16.
        int v = iid(depth - 8);
        if (Stopped(pos)) return 0;
        if (v > iid_low) {
            iid(depth - 4);
            if (Stopped(pos)) return 0;
        }
    }

    // Move list
    MovePicker picker;
    StartPicker(&picker, hash_move, pos->bitboards[T::ENEMY]);
    int r = 0;
    if (in_check) {
        const int n = PrepareEvasions<Us>(pos, &picker, hash_move);
        // r is the extension reserved for the hash move: 2 when there is at most one evasion, 1
        // when there are two.
        r = n <= 1 ? 2 : n == 2 ? 1 : 0;
    }

    // Singular test of the hash move
    if (depth >= 16 && hash_move && r < 2 && PseudoLegalOf<Us>(pos, hash_move)) {
        const int h = depth / 2;
        // Depth 20 gives h = 10 and a test at depth 10 with bound alpha - 10. Depth 30 gives h =
        // 15, but the cut is capped at 12, so the test runs at depth 18.
        const int sd = depth - (h < 12 ? h : 12);
        int v = Exclusion<Us>(pos, alpha - h, sd, in_check, hash_move);
        if (Stopped(pos)) return 0;
        // Without the hash move the node falls short of the lowered bound, so that move stands out
        // and earns 1. A second failure against the still lower alpha - depth earns 2.
        if (v < alpha - h) {
            v = Exclusion<Us>(pos, alpha - depth, sd, in_check, hash_move);
            if (Stopped(pos)) return 0;
            r = v < alpha - depth ? 2 : 1;
        }
    }

    // Move loop
    const int width = beta - alpha;
    int best = NO_SCORE;
    u32 best_move = 0;
    int move_count = 0;
    bool split_done = false;
    const u32 own_previous = (ply - 1)->move;  // the side to move's own last move
    for (;;) {
        // Split
        SMP_STAT(if (titanic_mode && !split_done && best > NO_SCORE) {
            const bool deep = depth >= split_depth_pv;
            if (!idle_mask) {
                if (deep && !in_check) SmpStatsRefuse(REFUSE_IDLE_MASK);
            } else if (!deep) {
                SmpStatsRefuse(REFUSE_DEPTH);
            } else if (in_check) {
                SmpStatsRefuse(REFUSE_CHECK);
            }
        });
        // Splitting waits until one move has a score, so the helpers have a useful bound, and is
        // tried once per node.
        if (titanic_mode && idle_mask && !in_check && depth >= split_depth_pv && !split_done && best > NO_SCORE) {
            split_done = true;
            int v;
            const int done = Split(pos, &picker, depth, beta, alpha, PV_NODE_TYPE, &v);
            if (Stopped(pos)) return 0;
            if (done) {
                // A result above alpha, or one with no earlier best move, is returned as it is.
                // Otherwise the move found before the split stands and the node is closed by the
                // code after the loop.
                if (v > alpha || !best_move) return v;
                best = v;
                break;
            }
        }
        const u32 word = NextMoveOf<Us>(pos, &picker);
        if (!word) break;
        const u32 move = word & ENTRY_MOVE_BITS;
        const int from = (move >> 6) & 63, to = move & 63;

        // Move back to where the own previous move came from
        if (alpha > 0 && ply->rule50 >= 2 && from == static_cast<int>(own_previous & 63) &&
            to == static_cast<int>((own_previous >> 6) & 63) && !pos->board[to]) {
            // Going back to the square just left invites a repetition, so the move is valued as a
            // draw without being searched. As alpha is above 0 it cannot raise alpha, but it lifts
            // best to at least 0 and counts as a move.
            if (best < 0) best = 0;
            move_count++;
            continue;
        }

        const int mover = pos->board[from];
        const int victim = pos->board[to];
        bool safe;
        // These moves skip the exchange test. It has to run before the move is made, as do the
        // reads of mover and victim.
        if (MoveKind(move) == KIND_EP || mover == T::KING || (victim && (word & CAPTURE_CLASS_MASK)))
            safe = true;
        else
            safe = SeeOf<Us>(pos, move) != 0;

        PlyState* child = MakeLegalChild<Us>(pos, move, EVAL_FULL_LOWER, EVAL_FULL_UPPER, depth);
        // An illegal move has already been taken back and is not counted.
        if (!child) continue;
        const int gives_check = SideTraits<Us>::EnemyCheckers(child) != 0;

        // Extensions
        int e = 0;
        if (in_check) e = 1;
        if (safe && (victim || gives_check) && e < 1) e = 1;
        if (safe && victim && victim != T::ENEMY_PAWN) e = 2;
        if (mover == T::PAWN && !IsPromotion(move) &&
            !(pos->bitboards[T::ENEMY_PAWN] & SideTraits<Us>::PassedMask()[to])) {
            // Squares run eight to a rank, so 24 to 39 are the two middle ranks, and far covers
            // the next two in the pawn's direction. The middle ranks need a safe move for 1, while
            // the far ones give 2 regardless.
            const bool middle = to >= 24 && to <= 39;
            const bool far = Us == White ? (to >= 40 && to <= 55) : (to >= 8 && to <= 23);
            if (middle && safe && e < 1) e = 1;
            if (far) e = e < 2 ? 2 : e;
        }
        // Replaces any smaller extension: the child is searched at depth + 6 - 2, deeper than this
        // node.
        if (victim && victim != T::ENEMY_PAWN && (child->material & 0xFF) == 0) e = 6;
        // From the first move other than the hash move onward, r is gone for good.
        if (move != hash_move) r = 0;

        // Reduction of late quiet moves in a narrow window
        int q = 0;
        // The reduction grows with the logarithm of the count: 1 from three earlier moves, 2 from
        // seven, 3 from fifteen.
        if (e == 0 && move_count >= 3 && picker.stage == STAGE_QUIET && width < 100 && depth >= 10)
            q = Log2(static_cast<unsigned>(move_count + 1)) - 1;
        // The larger extension counts, not the sum. At depth 12, a plain move with q = 1 goes to
        // 9, and a hash move with r = 2 stays at 12.
        const int nd = depth + (e > r ? e : r) - q - 2;

        int v;
        if (child->eval_exact)
            v = -child->eval;
        else if (move == hash_move || nd <= 1)
            v = -PVNode<Them>(pos, -beta, -alpha, nd, gives_check);
        else {
            // The child is asked only whether the move beats alpha. If so, the open-window search
            // gives back the reduction q.
            v = -ZeroWindow<Them>(pos, -alpha, nd, gives_check);
            if (v > alpha && !Stopped(pos)) v = -PVNode<Them>(pos, -beta, -alpha, nd + q, gives_check);
        }
        UndoMove<Us>(pos, move);
        move_count++;
        if (Stopped(pos)) return 0;

        const bool quiet = IsQuietMove(pos, move);
        // IsQuietMove reads the board, so the move must be undone first. The penalty is left out
        // when the static evaluation is 50 or more below alpha, where a failure says little about
        // the move.
        if (v <= alpha && quiet && ply->eval > alpha - 50) HistoryMalus(pos, move, depth);
        if (v > best) {
            best = v;
            if (v > alpha) {
                // Stored at each rise of alpha, so the move is in the table even if the rest of
                // the node is stopped.
                HashLower(key, move, depth, v, HASH_PV_LOWER, pos->height, ply->age);
                best_move = move;
                alpha = v;
                if (v >= beta) {
                    if (quiet) {
                        HistoryBonus(pos, move, depth);
                        UpdateKillers(ply, move);
                    }
                    next->move = static_cast<u16>(move);
                    return v;
                }
            }
        }
    }

    // End of the moves
    next->move = static_cast<u16>(best_move);
    if (best == NO_SCORE) {
        const int v = in_check ? MatedScore(pos) : 0;
        // The no-moves flag lets later probes accept this entry at any depth.
        HashExact(key, 0, depth, v, HASH_EXACT | HASH_NO_MOVES, pos->height, ply->age);
        return v;
    }
    if (!best_move) {
        // No move beat alpha, so best is an upper bound and there is no move worth storing.
        HashUpper(key, depth, best, HASH_PV_UPPER, pos->height, ply->age);
        return best;
    }
    if (IsQuietMove(pos, best_move)) {
        HistoryBonus(pos, best_move, depth);
        UpdateKillers(ply, best_move);
    }
    // The value lies inside the window: a move raised alpha and none reached beta.
    HashExact(key, best_move, depth, best, HASH_EXACT, pos->height, ply->age);
    return best;
}

}  // namespace

// The templates are local to this file, so other files reach them through these two functions.
int PVNodeWhite(Position* pos, int alpha, int beta, int depth, int in_check) {
    return PVSearch<White>(pos, alpha, beta, depth, in_check);
}
int PVNodeBlack(Position* pos, int alpha, int beta, int depth, int in_check) {
    return PVSearch<Black>(pos, alpha, beta, depth, in_check);
}
