// Exclusion search: does any move but the excluded one reach the bound? Its probes and stores use a
// key of their own, so its bounds never mix with the position's ordinary entries.
#include "search/node_common.h"

// Mixes two king terms, picked by the excluded move's from and to squares, into the position's
// key. Only the squares enter, so moves that share both share a key.
template <Color Us> u64 ExclusionKey(const Position* pos, u32 excluded) {
    using S = NodeTraits<Us>;
    return pos->ply->key ^ zobrist_piece[S::KING][MoveFrom(excluded)] ^ zobrist_piece[S::ENEMY_KING][MoveTo(excluded)];
}
template u64 ExclusionKey<White>(const Position*, u32);
template u64 ExclusionKey<Black>(const Position*, u32);

// Zero-window search: a result of at least bound means another move reaches it, bound - 1 that
// none did. After a stop it returns 0, which is no score, so callers must test Stopped first.
// Depth is in half-plies; an ordinary child gets depth - 2.
template <Color Us> int Exclusion(Position* pos, int bound, int depth, u32 excluded) {
    using S = NodeTraits<Us>;
    constexpr Color Them = S::Them;
    PlyState* ply = pos->ply;

    // Entry tests
    int decided;
    if (EntryDecides<false>(pos, bound, &decided)) return decided;

    const u64 key = ExclusionKey<Us>(pos, excluded);
    u32 hash_move = 0;
    int value;
    if (ProbeFullWidth(pos, key, bound, depth, ply->material_flags & S::PIECE_FLAG,
                       {NO_MOVES_IGNORED, true, false, false}, &hash_move, &value))
        return value;

    const int eval = ply->eval;

    // Null move; verified by a shallower exclusion search only from depth 8
    if (NullMoveAllowed() && eval >= bound && (ply->material_flags & S::PIECE_FLAG)) {
        int r = NullReduction(eval, bound);
        NullMake(pos);
        // The child's window is the negated one: for bound 30 it is asked about -29, and its
        // answer of -30 or less comes back as 30 or more.
        int v = -SearchChild<Them, false>(pos, 1 - bound, depth - r - 8);
        NullUndo(pos);
        if (Stopped(pos)) return 0;
        // Two less than the null search got: depth 24 with r = 4 gives 12 there and 10 here.
        int vd = depth - r - 10;
        if (verify_null_move && v >= bound && vd >= 8) {
            u8 flags = ply->material_flags;
            // The nested search runs on this same ply record, so the two low flag bits are cleared
            // only for its duration and put back before the stop test can return.
            ply->material_flags &= ~3;
            v = Exclusion<Us>(pos, bound, vd, excluded);
            ply->material_flags = flags;
            if (Stopped(pos)) return 0;
        }
        if (v >= bound) {
            if (!hash_move) HashLower(key, 0, depth, v, 0, pos->height, ply->age);
            return v;
        }
    }

    // Picker set-up
    MovePicker picker;
    StartPicker(&picker, hash_move, pos->bitboards[S::ENEMY], excluded);
    int n = 0;
    // Far below the bound the picker starts at another stage. At depth 10 this begins when eval is
    // 288 short, and from 384 short enemy pawns are no longer targets either. Starting n at 1
    // makes the count-based tests below apply one move sooner.
    if (depth < 20 && bound - eval >= 48 * depth - 192) {
        picker.stage = STAGE_CC_HASH;
        n = 1;
        if (bound - eval >= 48 * depth - 96) picker.targets &= ~pos->bitboards[S::ENEMY_PAWN];
    }
    const bool shallow = depth < 20;
    // The margins double with each half-ply above 6: 2 and 6 up to depth 6, 32 and 96 at depth 10.
    // From depth 20 they are 0, but the tests that use them are off there.
    const int shift = depth > 6 ? depth - 6 : 0;
    const int f_margin = shallow ? 2 << shift : 0;
    const int g_margin = shallow ? 6 << shift : 0;

    for (;;) {
        u32 entry = NextMoveOf<Us>(pos, &picker);
        if (!entry) break;
        u32 m = entry & ENTRY_MOVE_BITS;
        if (m == excluded) continue;
        int from = MoveFrom(m);
        bool quiet_stage = picker.stage == STAGE_QUIET;

        // Such a move is taken as worth 0, which cannot reach a positive bound; it is skipped
        // unsearched but still counted.
        if (bound > 0 && IsMoveBack(pos, m)) {
            n++;
            continue;
        }
        // Gain pruning
        if (n > 5 && quiet_stage && !(entry & PRUNE_EXEMPT_BITS) &&
            !(SideTraits<Us>::OwnBlockers(ply) & square_bit[from]) && shallow &&
            eval + g_margin + GainOf(pos, m) < bound + 2 * n + 30) {
            // At depth 8 g_margin is 24, so with bound 50 and n = 6 the move goes when eval plus
            // its gain is below 68. Each move counted raises that limit by 2.
            n++;
            continue;
        }
        // Exchange pruning of quiet moves
        if (shallow && eval + f_margin < bound + 125 && quiet_stage && from != S::OwnKing(pos) &&
            !(SideTraits<Us>::OwnBlockers(ply) & square_bit[from]) && !(entry & ENTRY_CHECK_FLAG) &&
            !SeeOf<Us>(pos, m)) {
            n++;
            continue;
        }

        PlyState* child = MakeLegalChild<Us>(pos, m, bound - CHILD_EVAL_MARGIN, bound + CHILD_EVAL_MARGIN, depth);
        if (!child) continue;

        int to = MoveTo(m);
        // Read after the move is made, so board[to] is the piece that arrived. A far advanced pawn
        // with no enemy pawn in its passed mask gets one half-ply more.
        int e = pos->board[to] == S::PAWN && S::PawnFar(to, S::PAWN_EXT_FROM) &&
                        !(SideTraits<Us>::PassedMask()[to] & pos->bitboards[S::ENEMY_PAWN])
                    ? 1
                    : 0;
        int v;
        if (child->eval_exact) {
            v = -child->eval;
        } else if (SideTraits<Us>::EnemyCheckers(child)) {
            v = -CutNodeInCheck<Them>(pos, 1 - bound, depth - 1);
        } else {
            // The child's eval is the opponent's view, hence the minus sign. The move is already
            // on the board here, so this pruning must undo it, unlike those above.
            if (n > 5 && shallow && child->captured == 0 && f_margin - child->eval < bound + n - 15) {
                UndoMove<Us>(pos, m);
                n++;
                continue;
            }
            // Starting at bound sends unreduced moves straight to the full-depth search; a reduced
            // one gets there only if its shallower search reaches the bound.
            v = bound;
            if (quiet_stage && n >= 3) v = -SearchChild<Them, false>(pos, 1 - bound, AllReducedDepth(depth, e, n));
            if (v >= bound) v = -SearchChild<Them, false>(pos, 1 - bound, depth + e - 2);
        }

        UndoMove<Us>(pos, m);
        // Tested after the undo, so the board is restored, and before any store, so an aborted
        // value reaches neither hash nor history.
        if (Stopped(pos)) return 0;
        n++;

        bool quiet = IsQuietResult(child, m);
        if (v >= bound) {
            if (quiet) {
                HistoryBonus(pos, m, depth);
                UpdateKillers(ply, m);
            }
            HashLower(key, m, depth, v, 0, pos->height, ply->age);
            return v;
        }
        if (quiet && eval > bound - 50) HistoryMalus(pos, m, depth);
    }

    // No stalemate test: the excluded move alone is singular.
    HashUpper(key, depth, bound - 1, 0, pos->height, ply->age);
    // Also the result when every other move was pruned, so it is a limit and not the best score
    // found.
    return bound - 1;
}

// The in-check twin has no null move and no margin pruning, and returns the best value found. If
// the excluded move is the only legal evasion, that is the mated score.
template <Color Us> int ExclusionInCheck(Position* pos, int bound, int depth, u32 excluded) {
    using S = NodeTraits<Us>;
    constexpr Color Them = S::Them;
    PlyState* ply = pos->ply;
    const int x = extra_extend_in_check ? 1 : 0;

    int decided;
    if (EntryDecides<true>(pos, bound, &decided)) return decided;

    const u64 key = ExclusionKey<Us>(pos, excluded);
    u32 hash_move = 0;
    int value;
    if (ProbeFullWidth(pos, key, bound, depth, false, {NO_MOVES_IGNORED, false, false, false}, &hash_move, &value))
        return value;
    if (hash_move && !PseudoLegalOf<Us>(pos, hash_move)) hash_move = 0;

    int best = MatedScore(pos);
    int n = 0;
    EvasionWalk<Us> walk(pos, hash_move, false);
    while (u32 entry = walk.Next()) {
        u32 m = entry & ENTRY_MOVE_BITS;
        if (m == excluded) continue;
        if (bound > 0 && IsMoveBack(pos, m)) {
            // The skipped move still guarantees 0, so the result must not stay below it.
            if (best < 0) best = 0;
            n++;
            continue;
        }
        PlyState* child = MakeLegalChild<Us>(pos, m, bound - CHILD_EVAL_MARGIN, bound + CHILD_EVAL_MARGIN, depth);
        if (!child) continue;
        int v;
        if (child->eval_exact) {
            v = -child->eval;
        } else if (SideTraits<Us>::EnemyCheckers(child)) {
            int d = depth - 1;
            v = d <= 9 ? -LowDepthInCheck<Them>(pos, 1 - bound, d) : -CutNodeInCheck<Them>(pos, 1 - bound, d);
        } else {
            v = bound;
            // With depth 10 and x = 0 the first evasion is searched at 8, the second tried at 7
            // and later ones at 6; those that reach the bound are repeated at 8.
            if (n > 0) v = -SearchChild<Them, false>(pos, 1 - bound, x + depth - (n < 2 ? n : 2) - 2);
            if (v >= bound) v = -SearchChild<Them, false>(pos, 1 - bound, x + depth - 2);
        }
        UndoMove<Us>(pos, m);
        if (Stopped(pos)) return 0;
        if (v > best) best = v;
        if (v >= bound) {
            // Depths below 1 are stored as 1.
            HashLower(key, m, depth > 1 ? depth : 1, v, 0, pos->height, ply->age);
            return v;
        }
        n++;
    }
    HashUpper(key, depth > 1 ? depth : 1, best, 0, pos->height, ply->age);
    return best;
}

template int Exclusion<White>(Position*, int, int, u32);
template int Exclusion<Black>(Position*, int, int, u32);
template int ExclusionInCheck<White>(Position*, int, int, u32);
template int ExclusionInCheck<Black>(Position*, int, int, u32);

int ExclusionWhite(Position* pos, int bound, int depth, u32 excluded) {
    return Exclusion<White>(pos, bound, depth, excluded);
}
int ExclusionBlack(Position* pos, int bound, int depth, u32 excluded) {
    return Exclusion<Black>(pos, bound, depth, excluded);
}
int ExclusionInCheckWhite(Position* pos, int bound, int depth, u32 excluded) {
    return ExclusionInCheck<White>(pos, bound, depth, excluded);
}
int ExclusionInCheckBlack(Position* pos, int bound, int depth, u32 excluded) {
    return ExclusionInCheck<Black>(pos, bound, depth, excluded);
}
