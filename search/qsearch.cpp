// Quiescence search: zero-window and PV forms, each with its in-check form.
#include "board/twins.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/nodes.h"

namespace {

// Resolves captures, checks and evasions until a position is quiet enough for its static
// evaluation. The zero-window forms answer whether a value reaches a bound, and the PV forms work
// inside a window; for both, a side in check has its own form that may not stand pat. Each form
// makes a move, evaluates the child, recurses for the other colour with the negated window and
// undoes the move. Results go to the shared hash at depth 1. The falling depth limits checks and
// losing captures. A raised stop flag makes returned values meaningless, so it is tested after
// each child and before anything is stored.
constexpr u32 HASH_KEY_CAPTURE = 0xFFFF0000;
constexpr u32 HASH_KEY_EVASION = 0xFFF00000;
// Half-width of the evaluation window around the bound in the zero-window forms.
constexpr int LAZY_MARGIN = 150;
// Scores beyond this in either direction are treated as mates by the evasion pruning.
constexpr int MATE_ZONE = 15000;
// This is MATE - MATE_PLY, the score of a mate one ply from the root.
constexpr int QS_BOUND_LIMIT = 29936;
constexpr int BAD_CAPTURES_MAX = 256;

// Moves the highest remaining entry to the cursor and returns it.
inline u32 SelectBest(u32* list, u32* end, u32* cursor) {
    u32* best = cursor;
    // One step of a selection sort. Sorting as the list is consumed saves work when an early move
    // cuts. On equal words the earlier one is kept.
    for (u32* p = cursor + 1; p < end; p++)
        if (*p > *best) best = p;
    u32 word = *best;
    *best = *cursor;
    *cursor = word;
    return word;
}

inline void MarkHashMove(u32* list, u32* end, u32 hash_move, u32 key) {
    // 0 means there is no hash move.
    if (!hash_move) return;
    // Setting the high bits lifts the move to the front of the selection. If it is not in the
    // list, because its target was pruned for example, nothing changes.
    for (u32* p = list; p < end; p++)
        if ((*p & ENTRY_MOVE_BITS) == hash_move) *p |= key;
}

// An evaluation of 20 with a low material byte of 40 gives 20 + 10 + 4 = 34.
inline int StandPat(const PlyState* ply) { return ply->eval + (ply->material & 0xFF) / 4 + 4; }

// Result of the common entry probe.
struct Probe {
    bool done;
    // Holds a result only when done is set; otherwise the probe is useful for hash_move alone.
    int value;
    u32 hash_move;
};

// Entry probe of every form; no depth test and no age refresh.
template <bool PV, bool IN_CHECK> inline Probe ProbeQ(const Position* pos, int alpha, int beta) {
    const PlyState* ply = pos->ply;
    Probe probe{false, 0, 0};
    int best_depth = 0;
    const bool decided = WalkBucket(ply->key, [&](const HashEntry& entry, HashEntry*) {
        // Holds for any window: mated when in check, a stalemate otherwise.
        if (entry.flags & HASH_NO_MOVES) {
            probe.value = IN_CHECK ? MatedScore(pos) : 0;
            return true;
        }
        // An exact value ends a PV node even when it lies outside the window.
        if (PV && (entry.flags & HASH_EXACT)) {
            probe.value = ScoreFromHash(entry.lower_value, pos->height);
            return true;
        }
        // A depth of 0 means the entry has no bound of this kind. Any other depth is enough,
        // because quiescence itself stores at depth 1.
        if (entry.lower_depth) {
            probe.value = ScoreFromHash(entry.lower_value, pos->height);
            if (probe.value >= beta) return true;
        }
        if (entry.upper_depth) {
            probe.value = ScoreFromHash(entry.upper_value, pos->height);
            // The zero-window callers pass alpha = b - 1, so for them failing low means a value
            // below b.
            if (PV ? probe.value <= alpha : probe.value < beta) return true;
        }
        // Reached when the entry did not decide. The move with the deepest lower bound is kept for
        // ordering.
        if (entry.move && entry.lower_depth > best_depth) {
            best_depth = entry.lower_depth;
            probe.hash_move = entry.move;
        }
        return false;
    });
    if (decided) return {true, probe.value, 0};
    // Clears a bound that was read but did not decide.
    probe.value = 0;
    return probe;
}

// A move's value in the PV forms that store each move beating alpha as a lower bound; true when the
// value reached beta.
inline bool RaiseAndStore(const Position* pos, u64 key, u32 move, int v, int* best, int* alpha, int beta,
                          u32* best_move) {
    // A value that improves best without beating alpha is remembered but not stored.
    if (v <= *best) return false;
    *best = v;
    if (v <= *alpha) return false;
    // Stored before the beta test, so a move that raises alpha is in the table even if a later one
    // cuts.
    HashLower(key, move, 1, v, 0, pos->height, pos->ply->age);
    *best_move = move;
    *alpha = v;
    return v >= beta;
}

// The end of a PV quiescence node: an exact entry when a move beat alpha, else an upper bound.
inline int StorePVResult(const Position* pos, u64 key, int best, u32 best_move) {
    // best_move is set only by a value above alpha, and values reaching beta have returned
    // earlier, so a move here means an exact score.
    if (best_move)
        HashExact(key, best_move, 1, best, HASH_EXACT, pos->height, pos->ply->age);
    else
        HashUpper(key, 1, best, 0, pos->height, pos->ply->age);
    return best;
}

// The forms call one another for the opposite colour, so they are declared before the first body.
template <Color Us> int QSearch(Position* pos, int b, int d);
template <Color Us> int QSearchInCheck(Position* pos, int b, int d);
template <Color Us> int PVQSearch(Position* pos, int alpha, int beta, int d);
template <Color Us> int PVQSearchInCheck(Position* pos, int alpha, int beta, int d);

template <Color Us> inline int QSearchChild(Position* pos, int bound, int d, bool check) {
    constexpr Color Them = SideTraits<Us>::Them;
    // The bound and depth must already be in the child's terms. The check flag matters because the
    // plain form could stand pat.
    return check ? QSearchInCheck<Them>(pos, bound, d) : QSearch<Them>(pos, bound, d);
}

// Zero-window form; fails high when the value is at least b.
template <Color Us> int QSearch(Position* pos, int b, int d) {
    using T = SideTraits<Us>;
    // A bound outside the reachable mate scores is answered by the limit itself.
    if (b < -QS_BOUND_LIMIT) return -QS_BOUND_LIMIT;
    if (b > QS_BOUND_LIMIT) return QS_BOUND_LIMIT;
    if (Stopped(pos)) return 0;
    PlyState* ply = pos->ply;
    if (pos->height >= MAX_HEIGHT) return ply->eval;
    // Both draw tests come before the probe, because a stored score does not reflect the moves
    // that led here.
    if (ply->rule50 >= 100) return 0;
    if (Repetition(pos)) return 0;
    Probe probe = ProbeQ<false, false>(pos, b - 1, b);
    if (probe.done) return probe.value;

    // Stand pat
    const int s = StandPat(ply);
    // The side to move may decline to capture, so its static value already refutes the bound.
    if (s >= b) return s;
    int best = s;
    u64 targets = pos->bitboards[T::ENEMY];

    // Delta pruning: leave out captures that cannot reach the bound
    if (s < b - 160 && SideTraits<Us>::HasPieces(pos)) {
        // With b = 100, pawns are left out when s is below -60, the minor pieces below -400 and
        // rooks below -700. The rule is off for a side without pieces.
        targets &= ~pos->bitboards[T::ENEMY_PAWN];
        // A pawn that could have been taken was skipped, so the returned bound allows for it. As s
        // + 160 is still below b, the node keeps failing low.
        if (pos->bitboards[T::ENEMY_PAWN] & SideTraits<Us>::OwnAttacks(ply)) best = s + 160;
        if (s < b - 500)
            targets &=
                ~(pos->bitboards[T::ENEMY_KNIGHT] | pos->bitboards[T::ENEMY_LIGHT] | pos->bitboards[T::ENEMY_DARK]);
        if (s < b - 800) targets &= ~pos->bitboards[T::ENEMY_ROOK];
    }

    // Captures, best first
    u32 list[MOVE_LIST_SIZE];
    u32* end = GenCapturesOf<Us>(pos, list, targets);
    MarkHashMove(list, end, probe.hash_move, HASH_KEY_CAPTURE);
    const u64 key = ply->key;
    for (u32* cursor = list; cursor < end; cursor++) {
        const u32 word = SelectBest(list, end, cursor);
        const u32 move = word & ENTRY_MOVE_BITS;
        // A capture is skipped when it has no class bits, is not the hash move, does not start
        // from a blocker square and loses the exchange. The cheap tests come first so that the
        // exchange is computed last.
        if (!(word & CAPTURE_CLASS_MASK) && move != probe.hash_move &&
            !(SideTraits<Us>::OwnBlockers(ply) & square_bit[(move >> 6) & 63]) && !SeeOf<Us>(pos, move))
            continue;
        // Only values near b matter here, so the evaluation gets a window of 150 on each side.
        PlyState* child = MakeLegalChild<Us>(pos, move, b - LAZY_MARGIN, b + LAZY_MARGIN, d);
        if (!child) continue;
        // The move reaches b exactly when the child fails to reach 1 - b. With b = 50 the child's
        // bound is -49: a child value of -50 gives 50 and cuts, while -49 gives 49 and does not.
        int v = child->eval_exact ? -child->eval
                                  : -QSearchChild<Us>(pos, 1 - b, d - 1, SideTraits<Us>::EnemyCheckers(child) != 0);
        // Must come before the store, which needs this node's height.
        UndoMove<Us>(pos, move);
        if (Stopped(pos)) return 0;
        if (v > best) {
            best = v;
            if (v >= b) {
                HashLower(key, move, 1, v, 0, pos->height, ply->age);
                return v;
            }
        }
    }

    // Checks in the first plies
    if (d >= -1 && ply->eval >= b - 100 - (12 << (d + 4))) {
        // The margin shrinks with depth: the evaluation may be 484 below b at d = 1, 292 at d = 0
        // and 196 at d = -1. The test on d also keeps the shift count from going negative. The
        // captures are finished, so their list is reused.
        end = GenChecksOf<Us>(pos, list, targets);
        for (u32* p = list; p < end; p++) {
            const u32 move = *p & ENTRY_MOVE_BITS;
            PlyState* child = MakeLegalChild<Us>(pos, move, b - LAZY_MARGIN, b + LAZY_MARGIN, d);
            if (!child) continue;
            // The generator yields checking moves, so the child goes straight to the in-check
            // form.
            int v = child->eval_exact ? -child->eval : -QSearchInCheck<T::Them>(pos, 1 - b, d - 1);
            UndoMove<Us>(pos, move);
            if (Stopped(pos)) return 0;
            if (v > best) {
                best = v;
                if (v >= b) {
                    HashLower(key, move, 1, v, 0, pos->height, ply->age);
                    return v;
                }
            }
        }
    }
    // Nothing reached b, so best is stored as an upper bound, without a move.
    HashUpper(key, 1, best, 0, pos->height, ply->age);
    return best;
}

// Narrows the evasions to captures when the static evaluation is far below the bound.
template <Color Us> inline u64 EvasionTargets(const Position* pos, int b, int* best) {
    using T = SideTraits<Us>;
    const int eval = pos->ply->eval;
    // All squares are allowed unless the evaluation is too low, so by default quiet evasions are
    // generated too.
    u64 targets = ~0ULL;
    if (eval + 10 < b && SideTraits<Us>::HasPieces(pos)) {
        // Each narrowing also raises *best to an estimate of what the omitted evasions could
        // bring. This replaces the mated score, which would be a false claim once moves are left
        // out. With b = 0, an evaluation of -300 drops quiet moves and pawn captures and sets -90;
        // one of -750 drops the minor pieces too and sets -540.
        targets = pos->bitboards[T::ENEMY];
        *best = eval + 10;
        if (eval + 10 < b - 200) {
            targets &= ~pos->bitboards[T::ENEMY_PAWN];
            *best = eval + 210;
            if (eval + 210 < b - 500)
                targets &=
                    ~(pos->bitboards[T::ENEMY_KNIGHT] | pos->bitboards[T::ENEMY_LIGHT] | pos->bitboards[T::ENEMY_DARK]);
        }
    }
    return targets;
}

// Zero-window form in check.
template <Color Us> int QSearchInCheck(Position* pos, int b, int d) {
    if (b < -QS_BOUND_LIMIT) return -QS_BOUND_LIMIT;
    if (b > QS_BOUND_LIMIT) return QS_BOUND_LIMIT;
    if (Stopped(pos)) return 0;
    PlyState* ply = pos->ply;
    if (pos->height >= MAX_HEIGHT) return ply->eval;
    // Mate on the hundredth reversible ply is decided before the draw, so this count is handled
    // apart from higher ones.
    if (ply->rule50 == 100) return CheckmateScore(pos);
    if (ply->rule50 > 100) return 0;
    if (Repetition(pos)) return 0;
    Probe probe = ProbeQ<false, true>(pos, b - 1, b);
    if (probe.done) return probe.value;

    // Stays the result if no evasion proves legal and none was left out.
    int best = MatedScore(pos);
    const u64 targets = EvasionTargets<Us>(pos, b, &best);
    u32 list[MOVE_LIST_SIZE];
    u32* end = GenEvasionsOf<Us>(pos, list, targets);
    // A single evasion is forced, so it costs no depth. The count is of generated moves, before
    // their legality is known.
    const int child_depth = end - list > 1 ? d - 1 : d;
    MarkHashMove(list, end, probe.hash_move, HASH_KEY_EVASION);
    const u64 key = ply->key;
    const bool pieces = SideTraits<Us>::HasPieces(pos);
    int pruned = 0;
    for (u32* cursor = list; cursor < end; cursor++) {
        const u32 word = SelectBest(list, end, cursor);
        const u32 move = word & ENTRY_MOVE_BITS;
        // Pruning of hopeless interpositions and quiet evasions
        if (move != probe.hash_move && b > -MATE_ZONE) {
            // Pruning is off for the hash move, and also when b is deep in the mated range, where
            // escaping mate is the question and each evasion matters. An interposition that loses
            // the exchange is dropped here.
            if ((word & ENTRY_INTERPOSITION_FLAG) && !SeeOf<Us>(pos, move)) {
                pruned++;
                continue;
            }
            // A quiet evasion is dropped when the evaluation plus its expected gain stays below b
            // + 25. At b = 100, an evaluation of 80 needs a gain of at least 45.
            if (IsQuietMove(pos, move) && pieces && ply->eval + GainOf(pos, move) < b + 25) {
                pruned++;
                continue;
            }
        }
        PlyState* child = MakeLegalChild<Us>(pos, move, b - LAZY_MARGIN, b + LAZY_MARGIN, d);
        if (!child) continue;
        int v = child->eval_exact
                    ? -child->eval
                    : -QSearchChild<Us>(pos, 1 - b, child_depth, SideTraits<Us>::EnemyCheckers(child) != 0);
        UndoMove<Us>(pos, move);
        if (Stopped(pos)) return 0;
        if (v > best) {
            best = v;
            if (v >= b) {
                HashLower(key, move, 1, v, 0, pos->height, ply->age);
                return v;
            }
        }
    }
    // With evasions pruned, a mated score is not proved. The value becomes b - 1, which still
    // fails low without claiming a mate.
    if (pruned && best < -MATE_ZONE) best = b - 1;
    HashUpper(key, 1, best, 0, pos->height, ply->age);
    return best;
}

// One move of a PV quiescence node: the child's value, or a flag that the move was illegal.
template <Color Us>
inline bool PVQChild(Position* pos, u32 move, int alpha, int beta, int d, int child_depth, bool force_check_form,
                     int* value) {
    constexpr Color Them = SideTraits<Us>::Them;
    // The PV forms need true scores, so the child is evaluated with the full window.
    PlyState* child = MakeLegalChild<Us>(pos, move, EVAL_FULL_LOWER, EVAL_FULL_UPPER, d);
    // The move is already undone, and *value is left unset.
    if (!child) return false;
    if (child->eval_exact)
        *value = -child->eval;
    else if (force_check_form || SideTraits<Us>::EnemyCheckers(child))
        *value = -PVQSearchInCheck<Them>(pos, -beta, -alpha, child_depth);
    else
        *value = -PVQSearch<Them>(pos, -beta, -alpha, child_depth);
    // Undone even when the search was stopped. *value is then meaningless, so callers test the
    // flag before using it.
    UndoMove<Us>(pos, move);
    return true;
}

// PV form.
template <Color Us> int PVQSearch(Position* pos, int alpha, int beta, int d) {
    using T = SideTraits<Us>;
    if (Stopped(pos)) return 0;
    PlyState* ply = pos->ply;
    if (pos->height >= MAX_HEIGHT) return ply->eval;
    if (ply->rule50 >= 100) return 0;
    if (Repetition(pos)) return 0;
    if (beta < -MATE) return -MATE;
    if (alpha > MATE) return MATE;
    Probe probe = ProbeQ<true, false>(pos, alpha, beta);
    if (probe.done) return probe.value;

    // Stand pat
    const int s = StandPat(ply);
    // Returned without a store, as in the zero-window form.
    if (s >= beta) return s;
    int best = s;
    u32 best_move = 0;
    u64 targets = pos->bitboards[T::ENEMY];
    // Standing pat can raise alpha without a best move. If no move then beats it, the result is
    // stored as an upper bound.
    if (s > alpha)
        alpha = s;
    else if (s < alpha - 160 && SideTraits<Us>::HasPieces(pos)) {
        // The margins are those of the zero-window form, measured from alpha. At alpha = 100,
        // pawns go below -60, minor pieces below -400 and rooks below -700.
        targets &= ~pos->bitboards[T::ENEMY_PAWN];
        if (s < alpha - 500)
            targets &=
                ~(pos->bitboards[T::ENEMY_KNIGHT] | pos->bitboards[T::ENEMY_LIGHT] | pos->bitboards[T::ENEMY_DARK]);
        if (s < alpha - 800) targets &= ~pos->bitboards[T::ENEMY_ROOK];
        // Covers the captures left out, and is still below alpha.
        best = s + 160;
    }
    const u64 key = ply->key;
    const int eval = ply->eval;

    // A move's value against the window; true when it cut.
    auto take = [&](u32 move, int v) {
        // Unlike RaiseAndStore, this writes to the hash only on a cut. A move that merely raises
        // alpha is stored at the end of the node.
        if (v > best) {
            best = v;
            if (v > alpha) {
                best_move = move;
                alpha = v;
                if (v >= beta) {
                    HashLower(key, move, 1, v, 0, pos->height, ply->age);
                    return true;
                }
            }
        }
        return false;
    };

    // Captures, the losing ones set aside
    u32 list[MOVE_LIST_SIZE];
    u32 bad[BAD_CAPTURES_MAX];
    int bad_count = 0;
    u32* end = GenCapturesOf<Us>(pos, list, targets);
    MarkHashMove(list, end, probe.hash_move, HASH_KEY_CAPTURE);
    for (u32* cursor = list; cursor < end; cursor++) {
        const u32 word = SelectBest(list, end, cursor);
        const u32 move = word & ENTRY_MOVE_BITS;
        // A losing capture is kept for later instead of being dropped, as the window is open. The
        // hash move is exempt.
        if (!(word & CAPTURE_CLASS_MASK) && move != probe.hash_move && !SeeOf<Us>(pos, move)) {
            bad[bad_count++] = move;
            continue;
        }
        int v;
        // alpha is captured by reference in take, so each move is searched with the window as
        // raised by the ones before it.
        if (!PVQChild<Us>(pos, move, alpha, beta, d, d - 1, false, &v)) continue;
        if (Stopped(pos)) return 0;
        if (take(move, v)) return v;
    }
    // PVSearch enters with d = 1 and children normally get d - 1, so losing captures are tried
    // near the top and not further down.
    if (d > 0)
        for (int i = 0; i < bad_count; i++) {
            int v;
            if (!PVQChild<Us>(pos, bad[i], alpha, beta, d, d - 1, false, &v)) continue;
            if (Stopped(pos)) return 0;
            if (take(bad[i], v)) return v;
        }

    // Checks, then moves of high positional gain
    if (d >= -5 && eval >= alpha - (16 << (d + 5))) {
        // The allowed gap to the current alpha halves with each step of d: 1024 at d = 1, 512 at d
        // = 0, down to 16 at d = -5. The lower limit on d keeps the shift valid.
        end = GenChecksOf<Us>(pos, list, targets);
        for (u32* p = list; p < end; p++) {
            const u32 move = *p & ENTRY_MOVE_BITS;
            int v;
            if (!PVQChild<Us>(pos, move, alpha, beta, d, d - 1, true, &v)) continue;
            if (Stopped(pos)) return 0;
            if (take(move, v)) return v;
        }
        if (d >= -4 && eval >= alpha - (2 << (d + 4))) {
            // The threshold is the gain needed to pass alpha by 5. With alpha 100 and an
            // evaluation of 90 it is 15. The outer margin is narrow: 64 at d = 1, 32 at d = 0 and
            // 2 at d = -4.
            end = GenGainOf<Us>(pos, list, alpha - eval + 5);
            for (u32* p = list; p < end; p++) {
                const u32 move = *p & ENTRY_MOVE_BITS;
                MakeMove<Us>(pos, move);
                Evaluate(pos, EVAL_FULL_LOWER, EVAL_FULL_UPPER, move, d);
                PlyState* child = pos->ply;
                // MakeLegalChild is not used because more than legality is tested. A move whose
                // gain did not lift the evaluation to alpha is dropped, and so is a checking move,
                // which belongs to the loop above and would need the in-check form.
                if (-child->eval < alpha || SideTraits<Us>::OwnCheckers(child) ||
                    SideTraits<Us>::EnemyCheckers(child)) {
                    UndoMove<Us>(pos, move);
                    continue;
                }
                // Checks were filtered out, so the plain form is right for the child.
                int v = child->eval_exact ? -child->eval : -PVQSearch<T::Them>(pos, -beta, -alpha, d - 1);
                UndoMove<Us>(pos, move);
                if (Stopped(pos)) return 0;
                // These moves are stored as soon as they beat alpha, unlike those that went
                // through take.
                if (RaiseAndStore(pos, key, move, v, &best, &alpha, beta, &best_move)) return v;
            }
        }
    }
    return StorePVResult(pos, key, best, best_move);
}

// PV form in check.
template <Color Us> int PVQSearchInCheck(Position* pos, int alpha, int beta, int d) {
    if (Stopped(pos)) return 0;
    PlyState* ply = pos->ply;
    if (pos->height >= MAX_HEIGHT) return ply->eval;
    if (ply->rule50 == 100) return CheckmateScore(pos);
    if (ply->rule50 > 100) return 0;
    if (Repetition(pos)) return 0;
    if (beta < -MATE) return -MATE;
    if (alpha > MATE) return MATE;
    Probe probe = ProbeQ<true, true>(pos, alpha, beta);
    if (probe.done) return probe.value;

    // There is no standing pat in check, so the node starts from being mated.
    int best = MatedScore(pos);
    u32 best_move = 0;
    // Alpha takes the place of the bound: evasions are narrowed when the evaluation is too far
    // below it.
    const u64 targets = EvasionTargets<Us>(pos, alpha, &best);
    u32 list[MOVE_LIST_SIZE];
    u32* end = GenEvasionsOf<Us>(pos, list, targets);
    // A forced reply keeps the depth.
    const int child_depth = end - list == 1 ? d : d - 1;
    MarkHashMove(list, end, probe.hash_move, HASH_KEY_EVASION);
    const u64 key = ply->key;
    for (u32* cursor = list; cursor < end; cursor++) {
        const u32 move = SelectBest(list, end, cursor) & ENTRY_MOVE_BITS;
        int v;
        // No generated evasion is pruned here, unlike in the zero-window form; just the illegal
        // ones are passed over.
        if (!PVQChild<Us>(pos, move, alpha, beta, d, child_depth, false, &v)) continue;
        if (Stopped(pos)) return 0;
        if (RaiseAndStore(pos, key, move, v, &best, &alpha, beta, &best_move)) return v;
    }
    return StorePVResult(pos, key, best, best_move);
}

}  // namespace

// These plain functions give other files access to the templates, which are local to this one.
int QSearchWhite(Position* pos, int bound, int depth) { return QSearch<White>(pos, bound, depth); }
int QSearchBlack(Position* pos, int bound, int depth) { return QSearch<Black>(pos, bound, depth); }
int QSearchInCheckWhite(Position* pos, int bound, int depth) { return QSearchInCheck<White>(pos, bound, depth); }
int QSearchInCheckBlack(Position* pos, int bound, int depth) { return QSearchInCheck<Black>(pos, bound, depth); }
int PVQSearchWhite(Position* pos, int alpha, int beta, int depth) { return PVQSearch<White>(pos, alpha, beta, depth); }
int PVQSearchBlack(Position* pos, int alpha, int beta, int depth) { return PVQSearch<Black>(pos, alpha, beta, depth); }
int PVQSearchInCheckWhite(Position* pos, int alpha, int beta, int depth) {
    return PVQSearchInCheck<White>(pos, alpha, beta, depth);
}
int PVQSearchInCheckBlack(Position* pos, int alpha, int beta, int depth) {
    return PVQSearchInCheck<Black>(pos, alpha, beta, depth);
}
