// Iterative deepening: the root list, the instant move from the hash and the depth loop.
#include "board/make.h"
#include "board/setup.h"
#include "board/twins.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/nodes.h"
#include "search/root.h"
#include "search/settings.h"
#include "search/state.h"
#include "tablebases/tablebases.h"

namespace {

constexpr int MAX_ITERATION_DEPTH = 250;  // half-plies
// Below this depth each iteration searches the full window, since the scores of the first
// iterations are a poor centre for a narrow one.
constexpr int ASPIRATION_FROM = 14;
// A score beyond this edge gets no narrow window, and a window side that would cross it opens to
// WIDE.
constexpr int ASPIRATION_EDGE = 25000;
constexpr int WIDE = 30000;
// Capture values of the root ordering by piece code.
constexpr int ROOT_CAPTURE_VALUE[16] = {0, 1, 3, 0, 3, 3, 5, 9, 0, 1, 3, 0, 3, 3, 5, 9};

// Root tablebase rule: keep a move of value v (mover's view) against the root's value w.
inline bool KeepByValue(int w, int v) {
    if (w > 0) return v > 0;
    if (w == 0) return v >= 0;
    return true;
}

// Turns the compile-time colour and the run-time flag into one of four root loops.
template <Color Us> inline int RootLoopFor(Position* pos, bool analysis, int alpha, int beta, int depth) {
    if constexpr (Us == White)
        return analysis ? RootAnalysisWhite(pos, alpha, beta, depth) : RootSearchWhite(pos, alpha, beta, depth);
    else
        return analysis ? RootAnalysisBlack(pos, alpha, beta, depth) : RootSearchBlack(pos, alpha, beta, depth);
}

// Only the list side is masked here, so the caller must pass a move already cut to
// ENTRY_MOVE_BITS. The list ends at its first zero or after 256 entries.
inline bool InSearchMoves(u32 move) {
    for (int i = 0; i < 256 && searchmoves_list[i]; i++)
        if ((searchmoves_list[i] & ENTRY_MOVE_BITS) == move) return true;
    return false;
}

// Runs one whole search: generate the root moves, try an instant answer, drop illegal and
// tablebase-refuted moves, order the rest, then deepen. Results leave through the root_* globals,
// which the root loops also use, so the steps must stay in this order.
template <Color Us, bool ANALYSIS> void Iterate(Position* pos) {
    using T = SideTraits<Us>;

    // Root list
    AttackInfo(pos);
    const bool in_check = InCheck(pos);
    u32 list[MAX_ROOT_MOVES + 1];
    u32* end;
    if (in_check)
        end = GenEvasionsOf<Us>(pos, list, ~0ULL);
    else {
        // Quiet moves are appended where the captures end, so one terminating zero closes both
        // lists.
        end = GenCapturesOf<Us>(pos, list, pos->bitboards[T::ENEMY]);
        end = GenQuietOf<Us>(pos, end);
    }
    *end = 0;

    // Hash move and, in game mode, the exact entry
    const u64 key = pos->ply->key;
    u32 hash_move = 0;
    int hash_depth = 0;
    bool have_exact = false;
    int exact_value = 0, exact_depth = 0;
    u32 exact_move = 0;
    WalkBucket(key, [&](const HashEntry& entry, HashEntry*) {
        if (entry.move && entry.lower_depth > hash_depth) {
            hash_depth = entry.lower_depth;
            hash_move = entry.move;
        }
        // The walk never stops early, so with several exact entries the last one in the bucket
        // counts.
        if (!ANALYSIS && (entry.flags & HASH_EXACT)) {
            have_exact = true;
            exact_value = ScoreFromHash(entry.upper_value, pos->height);
            exact_depth = entry.lower_depth;
            exact_move = entry.move;
        }
        return false;
    });

    // Instant move from the hash
    if (!ANALYSIS) {
        // The stored result must be nearly as deep as the previous search: with previous_depth 20
        // it needs depth 14 or more. Its move must also be the hash move and pseudo-legal here,
        // because an entry can match a different position. Scores beyond 24999 either way are left
        // to a real search.
        if (have_exact && exact_depth >= previous_depth - 6 && exact_move == hash_move && !ponder && exact_move &&
            search_finished && previous_depth >= 18 && allow_instant_move_from_hash &&
            PseudoLegalOf<Us>(pos, exact_move) && exact_value >= -24999 && exact_value <= 24999) {
            root_best_score = exact_value;
            root_best_move = exact_move;
            root_depth = exact_depth;
            // Left at 0 when the instant move is returned, so the next call fails the
            // search_finished test above and searches normally unless other code sets it again.
            search_finished = 0;
            // Searches the position without the hash move. With exact_value 30 the bound is -20:
            // if the other moves stay below -20, the hash move is clearly best and is returned
            // with no iteration.
            const int v = Exclusion<Us>(pos, exact_value - 50, previous_depth - 6, in_check, exact_move);
            if (v < exact_value - 50) return;
        }
        search_finished = 1;
    } else
        search_finished = 1;

    // Legal list, filtered by the triple bases
    int n = 0;
    for (u32* p = list; *p; p++) root_moves[n++].move = *p;
    root_moves[n].move = 0;
    bool known = false;
    int w = 0;
    // A white pawn blocked head-on by a black one is taken out of the count, so kings plus one
    // such pair count as three men, not four.
    const u64 men = pos->bitboards[ALL_MEN] ^ (pos->bitboards[W_PAWN] & (pos->bitboards[B_PAWN] >> 8));
    if (triple_bases_loaded && Popcount(men) <= triple_max_pieces) known = TripleProbeSearch(pos, &w, 0, 1);
    // A searchmoves list that names no legal move restricts nothing.
    bool restrict = ANALYSIS && untimed && searchmoves_given;
    if (restrict) {
        // One legal match is enough to keep the restriction. AttackInfo must follow Make, as the
        // king test reads the maps of the new position.
        bool any = false;
        for (int i = 0; i < n && !any; i++) {
            const u32 move = root_moves[i].move & ENTRY_MOVE_BITS;
            if (!InSearchMoves(move)) continue;
            Make(pos, move);
            AttackInfo(pos);
            any = !MoverKingAttacked(pos);
            Undo(pos, move);
        }
        restrict = any;
    }
    // After the move the opponent is to move, so the probed value is negated into the mover's
    // view.
    auto probe_after = [&](u32 move, int* v) {
        Make(pos, move);
        AttackInfo(pos);
        int value;
        const bool ok = TripleProbeSearch(pos, &value, 0, 1);
        Undo(pos, move);
        *v = -value;
        return ok;
    };
    // Pass 1: the legal moves (those of the searchmoves list), and the ones the bases keep
    u32 legal[MAX_ROOT_MOVES + 1];
    int legal_count = 0, kept = 0;
    // The list is compacted in place: kept never passes i, so no unread move is overwritten. A
    // move that proves better than the root value raises w for the moves after it.
    for (int i = 0; i < n; i++) {
        const u32 move = root_moves[i].move & ENTRY_MOVE_BITS;
        Make(pos, move);
        AttackInfo(pos);
        const bool illegal = MoverKingAttacked(pos);
        Undo(pos, move);
        if (illegal) continue;
        if (restrict && !InSearchMoves(move)) continue;
        // Recorded before the bases have a say, so this list can serve as the fallback below.
        legal[legal_count++] = root_moves[i].move;
        if (!restrict && known) {
            int v;
            if (probe_after(move, &v)) {
                if (w > 0 && v <= 0) continue;
                if (w == 0) {
                    if (v < 0) continue;
                    if (v > 0) w = 1;
                } else if (w < 0) {
                    if (v > 0)
                        w = 1;
                    else if (v == 0)
                        w = 0;
                }
            }
        }
        root_moves[kept++].move = root_moves[i].move;
    }
    root_moves[kept].move = 0;
    // Pass 2 with the final value
    if (known) {
        // Moves accepted before w rose are judged again. If w was 0, a drawing move came first and
        // a winning one second, w is now 1 and the drawing move goes. Moves the bases cannot value
        // stay.
        int k = 0;
        for (int i = 0; i < kept; i++) {
            int v;
            const u32 move = root_moves[i].move & ENTRY_MOVE_BITS;
            if (probe_after(move, &v) && !KeepByValue(w, v)) continue;
            root_moves[k++].move = root_moves[i].move;
        }
        kept = k;
    }
    // Bases that contradict themselves keep no move: the legal list is searched unfiltered.
    if (kept == 0)
        for (; kept < legal_count; kept++) root_moves[kept].move = legal[kept];
    root_moves[kept].move = 0;
    // The key above was computed before the filter; AttackInfo restores the root maps.
    AttackInfo(pos);

    // Ordering: captures by victim and attacker, the hash move first
    for (int i = 0; i < kept; i++) {
        u32 word = root_moves[i].move;
        const int to = word & 63, from = (word >> 6) & 63;
        if (pos->board[to]) {
            // The most valuable victim comes first, then the cheapest attacker: a 1 taking a 9
            // gives 143, a 9 taking a 1 gives 7. The value stays below 256, so the shift cannot
            // carry into the top byte.
            const u32 value =
                static_cast<u32>(16 * ROOT_CAPTURE_VALUE[pos->board[to]] - ROOT_CAPTURE_VALUE[pos->board[from]]);
            word |= (value << 16) + 0xFF000000u;
        }
        if ((word & ENTRY_MOVE_BITS) == hash_move) word |= HASH_MOVE_KEY;
        root_moves[i].move = word;
    }
    // Insertion sort in descending order; the strict comparison keeps equal words in generation
    // order.
    for (int i = 1; i < kept; i++) {
        const u32 word = root_moves[i].move;
        int j = i;
        for (; j > 0 && root_moves[j - 1].move < word; j--) root_moves[j].move = root_moves[j - 1].move;
        root_moves[j].move = word;
    }

    // No legal move
    if (kept == 0) {
        // Being in check without a legal move is mate, otherwise it is stalemate.
        root_best_score = in_check ? -WIDE : 0;
        root_best_move = 0;
        root_depth = 0;
        return;
    }

    // Depth loop
    const bool full_only = ANALYSIS && multi_pv != 1;
    // Each iteration adds two half-plies, so the time hook below receives 1, 2, 3 and so on.
    for (int k = 2; k <= MAX_ITERATION_DEPTH; k += 2) {
        if (!ANALYSIS) bad_move = 0, battle_move = 0;
        const int s = root_best_score;
        if (k < ASPIRATION_FROM || s > ASPIRATION_EDGE || s < -ASPIRATION_EDGE || full_only) {
            RootLoopFor<Us>(pos, ANALYSIS, -WIDE, WIDE, k);
            if (!ANALYSIS && k == 2) easy_move = 1;
        } else {
            // A score of 100 gives the window 92 to 108. A score of 24995 would put beta at 25003,
            // past the edge, so beta becomes 30000.
            int alpha = s - 8 < -ASPIRATION_EDGE ? -WIDE : s - 8;
            int beta = s + 8 > ASPIRATION_EDGE ? WIDE : s + 8;
            int delta = 8;
            for (;;) {
                const int v = RootLoopFor<Us>(pos, ANALYSIS, alpha, beta, k);
                // Tested before the result is used, because an interrupted search returns no valid
                // score.
                if (smp_stop) break;
                // Only the failing side moves, by steps of 8, 12, 18, 27: from a score of 100,
                // alpha goes 92, 84, 72.
                if (v <= alpha) {
                    root_best_score = alpha;
                    alpha -= delta;
                    delta += delta / 2;
                } else if (v >= beta) {
                    root_best_score = beta;
                    beta += delta;
                    delta += delta / 2;
                } else
                    break;
            }
        }
        previous_score = root_best_score;
        if (smp_stop) return;
        // The stop flag is read again after the hook, so a stop raised in the meantime starts no
        // deeper iteration.
        time_check_hook(pos, k / 2);
        if (smp_stop) return;
    }
}

}  // namespace

void IterateAnalysisWhite(Position* pos) { Iterate<White, true>(pos); }
void IterateAnalysisBlack(Position* pos) { Iterate<Black, true>(pos); }
// Untimed searches and always_analyze take the analysis instantiation, which has no instant move
// and honours searchmoves and multi_pv.
void IterateWhite(Position* pos) {
    if (untimed || always_analyze)
        IterateAnalysisWhite(pos);
    else
        Iterate<White, false>(pos);
}
void IterateBlack(Position* pos) {
    if (untimed || always_analyze)
        IterateAnalysisBlack(pos);
    else
        Iterate<Black, false>(pos);
}
