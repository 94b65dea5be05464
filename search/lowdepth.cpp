// Low-depth nodes (2 to 9 half-plies): static cut, fail-soft bound from the evaluation and heavy
// pruning before and after making a move.
#include "search/node_common.h"

namespace {

// The probe step of both nodes: entries in bucket order, cuts without refreshing the entry's age, and
// the hash move (the move of the entry with the deepest lower bound). The node in check answers a
// no-move entry with the mated score, takes only bounds of a non-zero depth and leaves the child slot
// alone; the other writes a lower-bound cut's move there.
template <bool InCheck> bool ProbeDecides(Position* pos, int beta, int depth, int* result, u32* hash_move) {
    PlyState* ply = pos->ply;
    int best_depth = 0;
    *result = 0;
    return WalkBucket(ply->key, [&](const HashEntry& e, HashEntry*) {
        if (e.flags & HASH_NO_MOVES) {
            *result = InCheck ? MatedScore(pos) : 0;
            return true;
        }
        // An entry without a lower bound has lower_depth 0. The node in check can be reached with
        // depth 0 or less, where such an entry would pass the depth test, hence the extra
        // condition. The result may be written without a cut and counts only when true is
        // returned.
        if ((!InCheck || e.lower_depth) && e.lower_depth >= depth) {
            *result = HashValue(e.lower_value, pos->height);
            if (*result >= beta) {
                if (!InCheck) (ply + 1)->move = e.move;
                return true;
            }
        }
        if ((!InCheck || e.upper_depth) && e.upper_depth >= depth) {
            *result = HashValue(e.upper_value, pos->height);
            if (*result < beta) return true;
        }
        // Reached only when the entry did not cut, so the hash move is gathered from the entries
        // already passed over.
        if (e.move && e.lower_depth > best_depth) {
            best_depth = e.lower_depth;
            *hash_move = e.move;
        }
        return false;
    });
}

}  // namespace

// Zero-window search that returns a value at or above beta, or an upper bound below it. The caller
// must have evaluated the position, since the eval and attack data of the current ply are read at
// once. A stopped search returns 0, which callers must discard.
template <Color Us> int LowDepth(Position* pos, int beta, int depth) {
    using S = NodeTraits<Us>;
    constexpr Color Them = S::Them;
    PlyState* ply = pos->ply;

    // Entry tests
    int decided;
    if (EntryDecides<false>(pos, beta, &decided)) return decided;

    // Hash probe
    u32 hash_move = 0;
    int hashed;
    if (ProbeDecides<false>(pos, beta, depth, &hashed, &hash_move)) return hashed;

    const int eval = ply->eval;

    // Static cut
    if (beta <= eval - 10 * depth - 70 && beta >= -10000) return eval;
    // Starts below beta in every case: with beta 31, an eval of 50 gives 30 and an eval of 10
    // gives 10.
    int best = beta - 1 < eval ? beta - 1 : eval;

    // Null move, verified by the own quiescence search
    if (NullMoveAllowed() && eval >= beta && (ply->material_flags & S::PIECE_FLAG)) {
        int r = NullReduction(eval, beta);
        NullMake(pos);
        // At depth 9 this is 1 - r, so any reduction of 0 or more leads straight to quiescence.
        int d = depth - r - 8;
        int v = d > 1 ? -LowDepth<Them>(pos, 1 - beta, d) : -NodeTraits<Them>::QSearch(pos, 1 - beta);
        NullUndo(pos);
        // The null move is undone before the stop test, so the position is intact on every return.
        if (Stopped(pos)) return 0;
        if (verify_null_move && v >= beta) {
            v = S::QSearch(pos, beta);
            if (Stopped(pos)) return 0;
        }
        if (v >= beta) {
            // Stored with no move, and only when the probe found no hash move.
            if (!hash_move) HashLower(ply->key, 0, depth, v, 0, pos->height, ply->age);
            return v;
        }
    }

    // Picker set-up: captures and checks only, with raised bounds for what is left out
    MovePicker picker;
    StartPicker(&picker, hash_move, pos->bitboards[S::ENEMY]);
    // With depth 3 and eval 0, beta above 74 leaves captures and checks, from 171 pawns are no
    // longer targets, from 496 minor pieces, and from 696 rooks. Each step adds to best what a
    // skipped capture might have won, so the returned bound stays honest. The additions total at
    // most 625, which keeps best below beta.
    if (beta > eval + 8 * depth + 50) {
        picker.stage = STAGE_CC_HASH;
        if (beta >= eval + 32 * depth + 75) {
            picker.targets &= ~pos->bitboards[S::ENEMY_PAWN];
            if (SideTraits<Us>::OwnAttacks(ply) & pos->bitboards[S::ENEMY_PAWN]) best += 125;
            if (depth <= 3 && beta >= eval + 32 * depth + 400) {
                picker.targets &=
                    ~(pos->bitboards[S::ENEMY_KNIGHT] | pos->bitboards[S::ENEMY_LIGHT] | pos->bitboards[S::ENEMY_DARK]);
                best += 300;
                if (beta >= eval + 32 * depth + 600) {
                    picker.targets &= ~pos->bitboards[S::ENEMY_ROOK];
                    best += 200;
                }
            }
        }
    } else if (depth <= 3 && beta > eval + 4 * depth) {
        picker.stage = STAGE_CCG_HASH;
        // With depth 3 and beta 20 above eval the threshold is 37.
        picker.gain_threshold = beta + 4 * depth - eval + 5;
    }

    const bool has_piece = SideTraits<Us>::HasPieces(pos);
    // Counts pruned moves as well as searched ones, but not moves found illegal after being made.
    // The late-move tests below grow stricter with it.
    int n = 0;
    for (;;) {
        u32 entry = NextMoveOf<Us>(pos, &picker);
        if (!entry) break;
        u32 m = entry & ENTRY_MOVE_BITS;
        int from = MoveFrom(m), to = MoveTo(m);
        bool blocker = (SideTraits<Us>::OwnBlockers(ply) & square_bit[from]) != 0;

        if (beta > 0 && IsMoveBack(pos, m)) {
            // Going straight back heads for a repetition, so the move is worth at least a draw
            // without being made. As beta is above 0, this cannot cause a cut.
            if (best < 0) best = 0;
            n++;
            continue;
        }
        // Gain pruning
        if (n >= depth && picker.stage == STAGE_QUIET && !(entry & PRUNE_EXEMPT_BITS) && !blocker && has_piece &&
            eval + 2 * depth + GainOf(pos, m) < beta + 2 * n + 40) {
            // With depth 4, n 4, eval 50 and beta 100, a quiet move is skipped when its expected
            // gain is below 90.
            n++;
            continue;
        }
        // Only safe-looking moves are made
        bool make = from == S::OwnKing(pos) || (pos->board[to] && (depth > 5 || (entry & 0x300000))) || blocker ||
                    MoveKind(m) == KIND_EP || m == (hash_move & ENTRY_MOVE_BITS) || SeeOf<Us>(pos, m);
        // The exchange test stands last in the condition above, so it runs only for moves that no
        // cheaper test has accepted.
        if (!make) {
            n++;
            continue;
        }

        MakeMove<Us>(pos, m);
        Evaluate(pos, beta - LOW_DEPTH_EVAL_MARGIN, beta + LOW_DEPTH_EVAL_MARGIN, m, depth);
        PlyState* child = pos->ply;
        // Legality is known only after Evaluate has filled in the child's checkers. An illegal
        // move is undone without being counted, and so is a checking move in the STAGE_CCG_GAINS
        // stage.
        if (SideTraits<Us>::OwnCheckers(child) ||
            (picker.stage == STAGE_CCG_GAINS && SideTraits<Us>::EnemyCheckers(child))) {
            UndoMove<Us>(pos, m);
            continue;
        }

        int v;
        // An exact evaluation is final, so no search is needed.
        if (child->eval_exact) {
            v = -child->eval;
        } else if (SideTraits<Us>::EnemyCheckers(child)) {
            // Giving check costs one half-ply instead of two, so forcing lines are seen deeper.
            v = -LowDepthInCheck<Them>(pos, 1 - beta, depth - 1);
        } else if (n >= depth && 2 * depth - child->eval < beta + n) {
            UndoMove<Us>(pos, m);
            n++;
            continue;
        } else {
            v = depth - 2 > 1 ? -LowDepth<Them>(pos, 1 - beta, depth - 2) : -NodeTraits<Them>::QSearch(pos, 1 - beta);
        }

        // Undo comes first because the history rows are looked up in the position before the move.
        // The child slot still holds its data until the next move is made, so it can be read
        // below.
        UndoMove<Us>(pos, m);
        if (Stopped(pos)) return 0;
        n++;

        bool quiet = IsQuietResult(child, m);
        if (v >= beta) {
            if (quiet) {
                HistoryBonus(pos, m, depth);
                UpdateKillers(ply, m);
            }
            HashLower(ply->key, m, depth, v, 0, pos->height, ply->age);
            return v;
        }
        if (v > best) best = v;
        // The move is blamed only when the evaluation was within 50 of beta or above it, where a
        // good quiet move could have been expected to hold the bound.
        if (quiet && eval > beta - 50) HistoryMalus(pos, m, depth);
    }

    // Nothing to play while not in check is stalemate. In a later stage moves were left out on
    // purpose, so an empty walk proves nothing.
    if (n == 0 && picker.stage <= STAGE_CC_HASH) return 0;
    HashUpper(ply->key, depth, best, 0, pos->height, ply->age);
    return best;
}

// Searches the evasions of a side in check. Depth may fall to 0 or below along a run of checks,
// and the evasions are still searched. As in LowDepth, 0 is returned on a stop and nothing is
// stored.
template <Color Us> int LowDepthInCheck(Position* pos, int beta, int depth) {
    using S = NodeTraits<Us>;
    constexpr Color Them = S::Them;
    PlyState* ply = pos->ply;
    // At depth 4 a quiet child gets depth 2, or 3 with the extension; a checking reply gets 3 or
    // 4.
    const int x = extra_extend_in_check ? 1 : 0;

    // Entry tests; this node leaves the child slot alone
    int decided;
    if (EntryDecides<true, false>(pos, beta, &decided)) return decided;

    // Hash probe
    u32 hash_move = 0;
    int hashed;
    if (ProbeDecides<true>(pos, beta, depth, &hashed, &hash_move)) return hashed;
    // The walk hands out the hash move before generating anything, so a move from another position
    // must be caught here.
    if (hash_move && !PseudoLegalOf<Us>(pos, hash_move)) hash_move = 0;

    // With no legal evasion this value survives the loop and is the mate score of the node.
    int best = MatedScore(pos);
    int pruned = 0;
    EvasionWalk<Us> walk(pos, hash_move, true);
    while (u32 entry = walk.Next()) {
        u32 m = entry & ENTRY_MOVE_BITS;
        if (beta > 0 && IsMoveBack(pos, m)) {
            if (best < 0) best = 0;
            continue;
        }
        // Interpositions that lose material are left out
        if ((entry & ENTRY_INTERPOSITION_FLAG) && m != hash_move && beta > -15000 && !SeeOf<Us>(pos, m)) {
            // Remembered because a mate score is no longer proven once a legal defence may have
            // been skipped.
            pruned++;
            continue;
        }
        PlyState* child = MakeLegalChild<Us>(pos, m, beta - LOW_DEPTH_EVAL_MARGIN, beta + LOW_DEPTH_EVAL_MARGIN, depth);
        // No undo follows a null child, so the helper must already have restored the position.
        if (!child) continue;
        int v;
        if (child->eval_exact)
            v = -child->eval;
        else if (SideTraits<Us>::EnemyCheckers(child))
            v = -LowDepthInCheck<Them>(pos, 1 - beta, x + depth - 1);
        else
            v = x + depth - 2 > 1 ? -LowDepth<Them>(pos, 1 - beta, x + depth - 2)
                                  : -NodeTraits<Them>::QSearch(pos, 1 - beta);
        UndoMove<Us>(pos, m);
        if (Stopped(pos)) return 0;
        if (v > best) {
            best = v;
            if (v >= beta) {
                // The stored depth is at least 1, since a depth of 0 in an entry means that it has
                // no bound.
                HashLower(ply->key, m, depth > 1 ? depth : 1, v, 0, pos->height, ply->age);
                return v;
            }
        }
    }
    // A mate cannot be claimed when evasions were left out.
    if (pruned && best < -15000) best = beta - 1;
    HashUpper(ply->key, depth > 1 ? depth : 1, best, 0, pos->height, ply->age);
    return best;
}

// The template bodies live in this source file, so these instantiations are what callers such as
// SearchChild link to.
template int LowDepth<White>(Position*, int, int);
template int LowDepth<Black>(Position*, int, int);
template int LowDepthInCheck<White>(Position*, int, int);
template int LowDepthInCheck<Black>(Position*, int, int);

int LowDepthWhite(Position* pos, int beta, int depth) { return LowDepth<White>(pos, beta, depth); }
int LowDepthBlack(Position* pos, int beta, int depth) { return LowDepth<Black>(pos, beta, depth); }
int LowDepthInCheckWhite(Position* pos, int beta, int depth) { return LowDepthInCheck<White>(pos, beta, depth); }
int LowDepthInCheckBlack(Position* pos, int beta, int depth) { return LowDepthInCheck<Black>(pos, beta, depth); }
