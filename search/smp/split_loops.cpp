// Move loops of the workers at a split point: they take moves from the shared picker and search them.
#include "search/node_common.h"
#include "search/smp/smp_stats.h"
#include "search/smp/split.h"

namespace {

enum LoopType { LOOP_PV, LOOP_ALL, LOOP_CUT };

constexpr int FULL_WINDOW = 0x7FFF0000;

// Takes the next move under the split point's lock; 0 when the split is done.
template <Color Us> u32 TakeMove(Position* slot, SplitPoint* sp, int* stage, u32* cursor, int* a, int* b) {
    // One lock covers the cutoff test, the bounds and the picker, so no two workers get the same
    // move, and stage and cursor belong to the move returned. After a cutoff the outputs stay
    // unset, so the caller must test for 0 first.
    SmpLockEnter(&sp->lock, SPLIT_LOCK);
    if (sp->cutoff) {
        SmpLockLeave(&sp->lock, SPLIT_LOCK);
        return 0;
    }
    *a = sp->alpha;
    *b = sp->beta;
    u32 entry = NextMoveOf<Us>(slot, sp->picker);
    if (!entry) sp->picker->stage = STAGE_DONE;  // exhausted for every worker
    *stage = sp->picker->stage;
    *cursor = sp->picker->cursor;
    SmpLockLeave(&sp->lock, SPLIT_LOCK);
    return entry;
}

template <Color Us, LoopType Type> void SplitLoop(Position* slot) {
    using S = NodeTraits<Us>;
    constexpr Color Them = S::Them;
    SplitPoint* sp = slot->split_point;
    const int d = sp->depth;
    PlyState* ply = slot->ply;
    SMP_STAT(bool first = true);

    for (;;) {
        int stage, a, b;
        u32 cursor;
        u32 entry = TakeMove<Us>(slot, sp, &stage, &cursor, &a, &b);
        SMP_STAT(if (first) SmpStatsFirstMove(sp->stats_start, slot->parent->thread_index == slot->thread_index));
        SMP_STAT(first = false);
        if (!entry) return;
        u32 m = entry & ENTRY_MOVE_BITS;
        // Read before the move is made: afterwards the target square holds the moved piece.
        bool quiet = slot->board[MoveTo(m)] == EMPTY && !(m & 0x6000);

        PlyState* child = MakeLegalChild<Us>(slot, m, -FULL_WINDOW, FULL_WINDOW, d);
        if (!child) continue;
        const bool check = S::EnemyCheckers(child) != 0;
        const int to = MoveTo(m);
        const bool passed = slot->board[to] == S::PAWN && !(S::PassedMask()[to] & slot->bitboards[S::ENEMY_PAWN]);
        const bool sixth = passed && S::PawnFar(to, S::PAWN_EXT_FROM);

        int v;
        bool failed_first = true;  // the first (zero-window) search did not beat the bound
        if (Type == LOOP_PV) {
            int ext = sixth                                                  ? 2
                      : (child->captured || MoveKind(m) == KIND_EP || check) ? 1
                      : (passed && S::PawnFar(to, S::PAWN_EXT_FROM_HASH))    ? 1
                                                                             : 0;
            // With d = 20 this gives 20 for ext 2, 19 for ext 1 and 18 without extension.
            int cd = d + ext - 2;
            v = check ? -CutNodeInCheck<Them>(slot, -a, cd) : -CutNode<Them>(slot, -a, cd);
            if (v > a) {
                failed_first = false;
                // The move is undone before leaving, because SplitWork goes on to read the slot as
                // the split's node.
                if (sp->cutoff || Stopped(slot)) {
                    UndoMove<Us>(slot, m);
                    return;
                }
                v = -PVNode<Them>(slot, -b, -a, cd, check);
                if (Stopped(slot)) {
                    UndoMove<Us>(slot, m);
                    return;
                }
                if (v > a) {
                    SmpLockEnter(&sp->lock, SPLIT_LOCK);
                    // After a cutoff best_value is beta; writing v over it could hide the
                    // fail-high from SplitRefutation.
                    if (sp->cutoff) {
                        SmpLockLeave(&sp->lock, SPLIT_LOCK);
                        UndoMove<Us>(slot, m);
                        return;
                    }
                    // Other workers may have raised alpha since this move was taken. With a = 20
                    // and alpha now 35, v = 30 beats a but changes nothing here.
                    if (v > sp->alpha) {
                        sp->alpha = v;
                        sp->best_value = v;
                        sp->best_move = m;
                    }
                    SmpLockLeave(&sp->lock, SPLIT_LOCK);
                    HashLower(ply->key, m, d, v, 0, slot->height, ply->age);
                }
            }
        } else {
            const int beta = b;
            // A checking move gets d - 1, one more than the plain d - 2, and is never reduced. The
            // bound is zero-window: for beta 50 the child is asked about -49.
            if (check) {
                v = Type == LOOP_ALL ? -CutNodeInCheck<Them>(slot, 1 - beta, d - 1)
                                     : -AllNodeInCheck<Them>(slot, 1 - beta, d - 1);
            } else {
                int ext = sixth ? 1 : 0;
                bool reduced = stage == STAGE_QUIET && ext == 0;
                int cd;
                if (reduced) {
                    // With d = 20 and cursor 6 an ALL node gets 20 - 2 - 3 = 15, a CUT node 20 - 4
                    // - 3 = 13. The result is held at 8 or more: d = 12 would give 7 and 5.
                    int r = Type == LOOP_ALL ? d - 2 - FloorLog2(cursor + 2) : d - 4 - FloorLog2(cursor + 5);
                    cd = r > 8 ? r : 8;
                } else {
                    cd = d + ext - 2;
                }
                v = Type == LOOP_ALL ? -CutNode<Them>(slot, 1 - beta, cd) : -AllNode<Them>(slot, 1 - beta, cd);
                // A reduced search that reaches beta must confirm it at the unreduced d - 2 before
                // it may cut off.
                if (reduced && v >= beta && !Stopped(slot))
                    v = Type == LOOP_ALL ? -CutNode<Them>(slot, 1 - beta, d - 2)
                                         : -AllNode<Them>(slot, 1 - beta, d - 2);
            }
        }

        UndoMove<Us>(slot, m);
        if (Stopped(slot)) return;
        // Beta stays fixed while the split lives, so the copy in b still holds. If several workers
        // get here, SplitCutoff lets only the first one count.
        if (v >= b) {
            SplitCutoff(sp, slot, m);
            return;
        }
        // History malus
        if (quiet && (Type != LOOP_PV || failed_first)) {
            SmpLockEnter(&sp->lock, SPLIT_LOCK);
            int alpha = sp->alpha;
            SmpLockLeave(&sp->lock, SPLIT_LOCK);
            // With alpha 100 an eval of 51 brings the malus, 50 does not. The move is already
            // undone, so its from-square holds the moving piece again.
            if (ply->eval > alpha - 50) HistoryMalus(HistoryCounter(slot, slot->board[MoveFrom(m)], MoveTo(m)), d);
        }
    }
}

}  // namespace

void SplitPVWhite(Position* slot) { SplitLoop<White, LOOP_PV>(slot); }
void SplitPVBlack(Position* slot) { SplitLoop<Black, LOOP_PV>(slot); }
void SplitAllWhite(Position* slot) { SplitLoop<White, LOOP_ALL>(slot); }
void SplitAllBlack(Position* slot) { SplitLoop<Black, LOOP_ALL>(slot); }
void SplitCutWhite(Position* slot) { SplitLoop<White, LOOP_CUT>(slot); }
void SplitCutBlack(Position* slot) { SplitLoop<Black, LOOP_CUT>(slot); }
