// ALL and CUT nodes of a side not in check, depth 10 half-plies and more (8 from split loops).
#include "search/node_common.h"
#include "search/smp/split.h"

namespace {

// Searches a zero window for a side not in check, as an ALL or a CUT node by the Cut parameter,
// and returns the score on a fail high but exactly beta - 1 on a fail low. Hash, null move,
// internal deepening and the singular test come first; then the picker's moves are pruned,
// extended, reduced and searched, or handed to Split. Children take the opposite node type through
// SearchChild, which switches to LowDepth or quiescence as depth runs out. Bounds are stored with
// their node type, which the probes of later visits use to refuse some of them. Each made move is
// undone before a stop returns.
template <Color Us, bool Cut> int ZeroWindowNode(Position* pos, int beta, int depth) {
    using S = NodeTraits<Us>;
    constexpr Color Them = S::Them;
    constexpr int NODE_TYPE = Cut ? 3 : 2;
    PlyState* ply = pos->ply;

    // Entry tests
    int decided;
    if (EntryDecides<false>(pos, beta, &decided)) return decided;

    // Hash probe
    u32 hash_move = 0;
    {
        // The last two rules make a CUT node refuse lower bounds from ALL nodes and an ALL node
        // refuse upper bounds from CUT nodes.
        const ProbeRules rules = {0, true, Cut, !Cut};
        int value;
        if (ProbeFullWidth(pos, ply->key, beta, depth, ply->material_flags & S::PIECE_FLAG, rules, &hash_move, &value))
            return value;
    }

    const int eval = ply->eval;

    // Null move
    if (NullMoveAllowed() && eval >= beta && (ply->material_flags & S::PIECE_FLAG)) {
        int r = NullReduction(eval, beta);
        NullMake(pos);
        int v = -SearchChild<Them, Cut>(pos, 1 - beta, depth - r - 8);
        NullUndo(pos);
        if (Stopped(pos)) return 0;
        if (verify_null_move && v >= beta) {
            // The verification searches the same side with its piece flags cleared, so that the
            // node below cannot repeat the null move. The flags are restored before the stop test,
            // as this ply is still in use. With depth 24 and r = 2 the null search runs at 14 and
            // the verification at 12.
            int vd = depth - r - 10;
            u8 flags = ply->material_flags;
            ply->material_flags &= ~3;
            v = SearchChild<Us, !Cut>(pos, beta, vd);
            ply->material_flags = flags;
            if (Stopped(pos)) return 0;
        }
        if (v >= beta) {
            if (!hash_move) {
                if (Cut)
                    HashLower(ply->key, 0, depth, v, 0, pos->height, ply->age);
                else
                    HashLowerAll(ply->key, 0, depth, v, pos->height, ply->age);
            }
            return v;
        }
    }

    // Internal iterative deepening
    if (Cut && !hash_move && depth >= 6) {
        // A CUT node without a hash move finds one by a search 4 half-plies shallower: depth 12
        // goes to LowDepth at 8, depth 14 to CutNode at 10. The move is read from the child slot,
        // and only after a fail high.
        int v = depth - 4 <= 9 ? LowDepth<Us>(pos, beta, depth - 4) : CutNode<Us>(pos, beta, depth - 4);
        if (Stopped(pos)) return 0;
        if (v >= beta) hash_move = (ply + 1)->move;
    }

    // Singular extension of the hash move
    int singular = 0;
    if (Cut && depth >= 16 && hash_move && PseudoLegalOf<Us>(pos, hash_move)) {
        int sd = SingularDepth(depth);
        int x1 = Exclusion<Us>(pos, beta - depth, sd, hash_move & ENTRY_MOVE_BITS);
        if (Stopped(pos)) return 0;
        // If the search without the hash move stays below even a lowered bound, that move stands
        // alone and is extended. At depth 20 and height 4 the first test gives 2, and the second,
        // with its margin doubled to 40, adds 1.
        if (x1 < beta - depth) {
            singular = depth >= 4 * pos->height ? 2 : 1;
            int x2 = Exclusion<Us>(pos, beta - 2 * depth, sd, hash_move & ENTRY_MOVE_BITS);
            if (Stopped(pos)) return 0;
            if (x2 < beta - 2 * depth) singular += depth >= 8 * pos->height ? 2 : 1;
        }
    }

    // Picker set-up
    MovePicker picker;
    StartPicker(&picker, hash_move, pos->bitboards[S::ENEMY]);
    int n = 0;
    constexpr int K = Cut ? 240 : 192;
    if (depth < 20 && beta - eval >= 48 * depth - K) {
        picker.stage = STAGE_CC_HASH;
        // Starting at 1 keeps the stalemate test at the end from firing when quiet moves were
        // merely left out. At depth 12 this needs beta - eval of at least 336 in a CUT node and
        // 384 in an ALL node.
        n = 1;
        if (beta - eval >= 48 * depth - 96) picker.targets &= ~pos->bitboards[S::ENEMY_PAWN];
    }

    // Margins of the shallow prunings, only used below depth 20.
    const bool shallow = depth < 20;
    // The margins double with each half-ply: at depth 10 f_margin is 32, and g_margin is 16 for
    // CUT and 80 for ALL. The shift needs a depth of at least 6.
    const int f_margin = shallow ? 2 << (depth - 6) : 0;
    const int g_margin = shallow ? (Cut ? 1 : 5) << (depth - 6) : 0;
    bool split_offered = false;

    for (;;) {
        // Split offer
        SMP_STAT(if (titanic_mode && !split_offered && n >= 1) {
            // These tests repeat the conditions of the offer below to count the reason for a
            // refusal, so both must be changed together.
            const bool deep = Cut ? split_at_cut && depth >= split_depth_cut : depth >= split_depth_all;
            const bool stage_ok = picker.stage >= STAGE_GEN_CAPTURES && picker.stage <= STAGE_QUIET;
            if (!idle_mask) {
                if (deep && stage_ok) SmpStatsRefuse(REFUSE_IDLE_MASK);
            } else if (!deep) {
                SmpStatsRefuse(REFUSE_DEPTH);
            } else if (!stage_ok) {
                SmpStatsRefuse(REFUSE_STAGE);
            }
        });
        if (titanic_mode && idle_mask && !split_offered && n >= 1 && picker.stage >= STAGE_GEN_CAPTURES &&
            picker.stage <= STAGE_QUIET &&
            (Cut ? split_at_cut && depth >= split_depth_cut : depth >= split_depth_all)) {
            // Set before the call, so a node offers itself at most once even when Split declines.
            // If Split took the node, its value is the result; otherwise the loop continues with
            // the same picker.
            split_offered = true;
            int value;
            int made = Split(pos, &picker, depth, beta, beta, NODE_TYPE, &value);
            if (!Cut && Stopped(pos)) return 0;
            if (made) return value;
        }

        u32 entry = NextMoveOf<Us>(pos, &picker);
        if (!entry) break;
        u32 m = entry & ENTRY_MOVE_BITS;
        int from = MoveFrom(m);
        // Read after NextMoveOf, because fetching a move can advance the stage.
        bool quiet_stage = picker.stage == STAGE_QUIET;

        // Move straight back
        if (beta > 0 && IsMoveBack(pos, m)) {
            n++;
            continue;
        }
        // Gain pruning
        if (n > 5 && quiet_stage && !(entry & PRUNE_EXEMPT_BITS) &&
            !(SideTraits<Us>::OwnBlockers(ply) & square_bit[from]) && shallow &&
            eval + g_margin + GainOf(pos, m) < beta + 2 * n + 35) {
            // In a CUT node at depth 10 with n = 8, the move is skipped when eval plus gain is
            // below beta + 35; in an ALL node the limit is beta - 29.
            n++;
            continue;
        }
        // Exchange pruning of quiet moves
        if (!Cut && shallow && eval + f_margin < beta + 125 && quiet_stage && from != S::OwnKing(pos) &&
            !(SideTraits<Us>::OwnBlockers(ply) & square_bit[from]) && !(entry & ENTRY_CHECK_FLAG) &&
            !SeeOf<Us>(pos, m)) {
            // At depth 10 a losing quiet move is dropped only while eval is below beta + 93.
            n++;
            continue;
        }

        PlyState* child = MakeLegalChild<Us>(pos, m, beta - CHILD_EVAL_MARGIN, beta + CHILD_EVAL_MARGIN, depth);
        if (!child) continue;

        // Extension
        int to = MoveTo(m);
        int e = 0;
        bool is_hash = Cut && m == (hash_move & ENTRY_MOVE_BITS);
        // The move is already made, so the board shows the man on its target square and a pawn
        // that promoted no longer counts as one.
        if (pos->board[to] == S::PAWN && S::PawnFar(to, is_hash ? S::PAWN_EXT_FROM_HASH : S::PAWN_EXT_FROM) &&
            !(SideTraits<Us>::PassedMask()[to] & pos->bitboards[S::ENEMY_PAWN]))
            e = 1;
        if (is_hash) {
            if (to == MoveTo(ply->move) && ply->captured) e++;
            // A singular result replaces the smaller extension instead of adding to it; 4 would
            // search the move two half-plies deeper than this node.
            if (singular > e) e = singular;
        }

        int v;
        if (child->eval_exact) {
            v = -child->eval;
        } else if (SideTraits<Us>::EnemyCheckers(child)) {
            v = Cut ? -AllNodeInCheck<Them>(pos, 1 - beta, depth + (e > 1 ? e : 1) - 2)
                    : -CutNodeInCheck<Them>(pos, 1 - beta, depth - 1);
        } else if (!Cut) {
            // At depth 10 with n = 8, beta 40 and child->eval 10, 32 - 10 is below 33, so the
            // reply is not searched.
            if (n > 5 && quiet_stage && shallow && f_margin - child->eval < beta + n - 15) {
                UndoMove<Us>(pos, m);
                n++;
                continue;
            }
            // Starting from beta makes the full search run when no reduced one was tried. A
            // reduced search only decides alone when it fails low.
            v = beta;
            if (quiet_stage && n >= 3) v = -SearchChild<Them, false>(pos, 1 - beta, AllReducedDepth(depth, e, n));
            if (v >= beta) v = -SearchChild<Them, false>(pos, 1 - beta, depth + e - 2);
        } else {
            v = beta;
            // Here a quiet move without extension is reduced from the first one on, while the ALL
            // branch waits until n is 3.
            if (quiet_stage && e == 0) {
                if (n > 2 && shallow && f_margin - child->eval < beta + n - 15) {
                    UndoMove<Us>(pos, m);
                    n++;
                    continue;
                }
                v = -SearchChild<Them, true>(pos, 1 - beta, CutReducedDepth(depth, n));
            }
            if (v >= beta) v = -SearchChild<Them, true>(pos, 1 - beta, depth + e - 2);
        }

        UndoMove<Us>(pos, m);
        if (Stopped(pos)) return 0;
        n++;

        bool quiet = IsQuietResult(child, m);
        if (v >= beta) {
            if (quiet) {
                HistoryBonus(pos, m, depth);
                UpdateKillers(ply, m);
            }
            // The ALL variant marks the bound so that a CUT probe can recognise and refuse it.
            if (Cut)
                HashLower(ply->key, m, depth, v, 0, pos->height, ply->age);
            else
                HashLowerAll(ply->key, m, depth, v, pos->height, ply->age);
            return v;
        }
        // A quiet move that failed is marked down only when the evaluation was above beta - 50,
        // not in positions already far behind.
        if (quiet && eval > beta - 50) HistoryMalus(pos, m, depth);
    }

    // End of the moves
    if (n == 0 && picker.stage <= STAGE_CC_HASH) return 0;
    // The CUT variant marks the upper bound, which an ALL probe then refuses.
    if (Cut)
        HashUpperCut(ply->key, depth, beta - 1, pos->height, ply->age);
    else
        HashUpper(ply->key, depth, beta - 1, 0, pos->height, ply->age);
    return beta - 1;
}

}  // namespace

template <Color Us> int AllNode(Position* pos, int beta, int depth) {
    return ZeroWindowNode<Us, false>(pos, beta, depth);
}
template <Color Us> int CutNode(Position* pos, int beta, int depth) {
    return ZeroWindowNode<Us, true>(pos, beta, depth);
}
template int AllNode<White>(Position*, int, int);
template int AllNode<Black>(Position*, int, int);
template int CutNode<White>(Position*, int, int);
template int CutNode<Black>(Position*, int, int);

int AllNodeWhite(Position* pos, int beta, int depth) { return AllNode<White>(pos, beta, depth); }
int AllNodeBlack(Position* pos, int beta, int depth) { return AllNode<Black>(pos, beta, depth); }
int CutNodeWhite(Position* pos, int beta, int depth) { return CutNode<White>(pos, beta, depth); }
int CutNodeBlack(Position* pos, int beta, int depth) { return CutNode<Black>(pos, beta, depth); }
