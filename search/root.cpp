// Root move loops: the game loop, the analysis loop and the MultiPV loop.
#include "search/root.h"
#include "board/fen.h"
#include "board/twins.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/nodes.h"
#include "search/output.h"
#include "search/root_moves.h"
#include "search/settings.h"
#include "search/state.h"

namespace {

// Searches the root moves at one depth and leaves the best move, score and depth in the shared
// root variables. For each move the loops call PrepareRootMove, search the child from the other
// side with a negated window, and take the move back before anything is recorded. RootLoop raises
// a single alpha over the list, while RootMultiPV keeps a sorted table of lines and admits moves
// that beat a floor. The order of root_moves, and for MultiPV the table, carry over to the next
// call. When the position is stopped both loops return 0, which is not a score.
constexpr int WIDE = 30000;
// Once a MultiPV window reaches this far, widening in steps ends and the window opens to WIDE.
constexpr int ASPIRATION_EDGE = 25000;

// Per-thread text buffer for the currmove line.
char move_text[MAX_THREADS][64];

inline i64 SearchTime() { return ClockMicros() - search_start_time; }

// Common start of a loop: the depth line, bare move words, the count of root moves.
int StartLoop(int depth) {
    // Depth counts half-plies, so depth 28 is reported as 14.
    if (verbose) Send("info depth %d\n", depth / 2);
    int n = 0;
    // A zero move ends the list. Without the mask, comparing these words with the moves in the
    // line table could fail on extra bits.
    for (; root_moves[n].move; n++) root_moves[n].move &= ENTRY_MOVE_BITS;
    return n;
}

void SendCurrmove(Position* pos, u32 move, int number) {
    char* text = move_text[pos->thread_index];
    MoveNotation(move, text);
    Send("info currmove %s currmovenumber %d\n", text, number);
}

// Zero-window PV searches at rising depths; true when every one beat the bound. An exact child
// answers each of them with its exact value.
template <Color Us> bool Ladder(Position* pos, const RootChild& c, int bound, int nd2, int* v) {
    constexpr Color Them = SideTraits<Us>::Them;
    if (c.exact) {
        *v = c.exact_value;
        return *v > bound;
    }
    // Four rungs, four half-plies apart: nd2 = 16 searches at 4, 8, 12 and 16. The callers require
    // nd2 >= 16, which keeps the first rung at 4 or more.
    for (int d = nd2 - 12; d <= nd2; d += 4) {
        *v = -PVNode<Them>(pos, -bound - 1, -bound, d, c.check);
        if (*v <= bound || Stopped(pos)) return false;
    }
    return true;
}

// With ANALYSIS false the loop reduces late moves and maintains the flags easy_move, bad_move and
// battle_move; with it true, moves get their first test unreduced and the flags stay untouched.
template <Color Us, bool ANALYSIS> int RootLoop(Position* pos, int alpha, int beta, int depth) {
    constexpr Color Them = SideTraits<Us>::Them;
    if (alpha < -WIDE) alpha = -WIDE;
    if (beta > WIDE) beta = WIDE;
    const int alpha0 = alpha;
    StartLoop(depth);
    const u64 key = pos->ply->key;
    int best = NO_SCORE;
    for (int i = 0; root_moves[i].move; i++) {
        RootMove* record = &root_moves[i];
        const u32 move = record->move;
        const u64 nodes_before = SearchNodes(pos);
        const RootChild c = PrepareRootMove<Us>(pos, move, depth);
        // The game loop subtracts this from the first test; analysis adds it to the re-search
        // instead. For the eighth move at depth 20 without extension it is 2: the game tests at 16
        // and re-searches at 18, analysis tests at 18 and re-searches at 20.
        const int red = (!ANALYSIS && c.ext) ? 0 : RootReduction(i, depth);
        int v = 0;
        if (!ANALYSIS) {
            const int nd = depth + c.ext - red;
            if (verbose && send_currmove && depth >= 22) SendCurrmove(pos, move, i + 1);
            if (c.exact)
                v = c.exact_value;
            else if (i == 0 || depth <= 2)
                v = -PVNode<Them>(pos, -beta, -alpha, nd - 2, c.check);
            else {
                v = -ZeroWindow<Them>(pos, -alpha, nd - 2, c.check);
                if (v > alpha && !Stopped(pos)) {
                    // The flags change as soon as the reduced test beats alpha, even if the
                    // re-search below then refutes the move.
                    battle_move = 1;
                    easy_move = 0;
                    v = -PVNode<Them>(pos, -alpha - 1, -alpha, depth + c.ext - 2, c.check);
                    if (v > alpha && !Stopped(pos)) v = -PVNode<Them>(pos, -beta, -alpha, depth + c.ext - 2, c.check);
                }
                // A fail low proves only that the move is no better than alpha, so the lower value
                // is not kept.
                if (v < alpha) v = alpha;
            }
        } else {
            const int nd2 = depth + c.ext - 2;
            if (verbose && untimed && depth >= 24) SendCurrmove(pos, move, i + 1);
            if (c.exact)
                v = c.exact_value;
            else if (i == 0 || depth <= 2)
                v = -PVNode<Them>(pos, -beta, -alpha, nd2, c.check);
            else {
                if (nd2 >= 16 && untimed && Ladder<Us>(pos, c, alpha, nd2, &v)) {
                    v = -PVNode<Them>(pos, -beta, -alpha, nd2, c.check);
                } else if (!Stopped(pos)) {
                    v = -ZeroWindow<Them>(pos, -alpha, nd2, c.check);
                    if (v > alpha && !Stopped(pos)) {
                        v = -PVNode<Them>(pos, -alpha - 1, -alpha, nd2 + red, c.check);
                        if (v > alpha && !Stopped(pos)) v = -PVNode<Them>(pos, -beta, -alpha, nd2 + red, c.check);
                    }
                }
                if (v < alpha) v = alpha;
            }
        }
        // The move is undone before the stop test, so that an early return leaves the root
        // position in place.
        UndoMove<Us>(pos, move);
        if (Stopped(pos)) return 0;

        // Here alpha is still the value from before this move. Moves that failed to beat it share
        // alpha0, so the stable score sort keeps their order.
        record->score = v > alpha ? v : alpha0;
        record->nodes = SearchNodes(pos) - nodes_before;
        if (v > best) {
            best = v;
            if (v > alpha) {
                HashLower(key, move, depth, v, HASH_PV_LOWER, pos->height, pos->ply->age);
                root_best_move = move;
                root_best_score = v;
                root_depth = depth;
                // A score at or above beta ends the loop and is reported once, by the call after
                // it.
                if (v < beta) OutputInfo(pos, SearchTime(), alpha0, v, beta);
                if (!ANALYSIS) {
                    // Only a drop of more than 25 counts: from 40, a score of 15 passes and 14
                    // sets bad_move.
                    if (v < previous_score - 25) {
                        bad_move = 1;
                        easy_move = 0;
                    } else
                        bad_move = 0;
                }
            }
        }
        if (v > alpha)
            alpha = v;
        else if (!ANALYSIS && i == 0) {
            bad_move = 1;
            easy_move = 0;
        }
        if (v >= beta) break;
    }

    // Order for the next iteration, root result into the hash, the line
    SortRootByScore(root_moves, 0);
    // Starts at index 1, so the move that the score sort put first stays there whatever its node
    // count.
    SortRootByNodes(root_moves, 1);
    root_depth = depth;
    // With searchmoves the best of a subset is no upper bound or exact value for the position. The
    // lower bounds stored in the loop still hold, as further moves can only raise the score. A
    // result at or above beta needs no store here, having had its own in the loop.
    if (!(ANALYSIS && searchmoves_given)) {
        if (best <= alpha0)
            HashUpper(key, depth, alpha0, HASH_PV_UPPER, pos->height, pos->ply->age);
        else if (best < beta)
            HashExact(key, static_cast<u32>(root_best_move), depth, best, HASH_EXACT, pos->height, pos->ply->age);
    }
    OutputInfo(pos, SearchTime(), alpha0, best, beta);
    return best;
}

// The first M accepted moves get windows of their own; later ones must beat floor, the score of
// the M-th line. Here j counts the accepted lines, which can exceed M because displaced ones stay
// in the table.
template <Color Us> int RootMultiPV(Position* pos, int depth) {
    constexpr Color Them = SideTraits<Us>::Them;
    const int M = multi_pv;
    const int margin = multi_centipawn_pv;
    MultiPVLine* lines = multipv_lines;
    if (depth < 14)
        for (int l = 0; l < MULTIPV_LINES; l++) lines[l].move = 0, lines[l].score = 0;
    StartLoop(depth);
    const u64 key = pos->ply->key;
    int j = 0;
    int floor = -WIDE;
    int top = NO_SCORE;
    for (int i = 0; root_moves[i].move; i++) {
        RootMove* record = &root_moves[i];
        const u32 move = record->move;

        // The move's line and the centre of its window
        int slot = 0;
        while (slot < MULTIPV_LINES - 1 && lines[slot].move && lines[slot].move != move) slot++;
        int e = 0, F = WIDE;
        // A move with a known score starts in a window of 8 either side of it; others start fully
        // open.
        if (lines[slot].move == move && lines[slot].score != NO_SCORE) e = lines[slot].score, F = 8;
        // No move further than margin below the best line is wanted, so the window never reaches
        // under this value.
        const int cut = j > 0 ? lines[0].score - margin : NO_SCORE;

        const u64 nodes_before = SearchNodes(pos);
        RootChild c = PrepareRootMove<Us>(pos, move, depth);
        const int nd2 = depth + c.ext - 2;
        if (verbose && untimed && depth >= 24) SendCurrmove(pos, move, i + 1);
        int v = 0;
        if (j < M || depth <= 2) {
            // Window search around the line's last score
            for (;;) {
                const int lo = e - F > cut ? e - F : cut;
                const int hi = e + F;
                v = c.exact ? c.exact_value : -PVNode<Them>(pos, -hi, -lo, nd2, c.check);
                if (smp_stop || Stopped(pos)) break;
                if (lo < v && v < hi) break;
                // The move is out of the margin, so lowering the window further would be wasted;
                // the floor test below rejects it.
                if (j > 0 && v <= cut) break;
                lines[slot].move = move;
                lines[slot].score = v;
                lines[slot].alpha = lo;
                lines[slot].beta = hi;
                lines[slot].depth = depth;
                // OutputInfo is called on the root position, so the move is taken back and then
                // made and evaluated again.
                UndoMove<Us>(pos, move);
                OutputInfo(pos, SearchTime(), lo, v, hi);
                c = PrepareRootMove<Us>(pos, move, depth);
                // Moves only the edge that failed. From 32..48 (e = 40, F = 8), a fail high gives
                // e = 44, F = 12 and so 32..56; a fail low gives 24..48.
                e = v >= hi ? e + F / 2 : e - F / 2;
                if (e + F >= ASPIRATION_EDGE || e - F <= -ASPIRATION_EDGE)
                    e = 0, F = WIDE;
                else
                    F += F / 2;
            }
        } else {
            // Threshold search against the weakest accepted line
            bool settled = false;
            if (nd2 >= 16 && untimed) settled = Ladder<Us>(pos, c, floor, nd2, &v);
            if (!settled && !Stopped(pos) && !smp_stop) {
                v = c.exact ? c.exact_value : -ZeroWindow<Them>(pos, -floor, nd2, c.check);
                if (v > floor && !Stopped(pos)) v = -PVNode<Them>(pos, -floor - 1, -floor, nd2, c.check);
            }
            if (v > floor && !Stopped(pos) && !smp_stop) {
                // The move has beaten the floor, and now its score is needed. The lower edge stays
                // while the upper one rises: with floor 10 the windows are 10..18, 10..22, 10..28.
                // A value that drops back to the floor also ends the loop and is rejected below.
                int G = 8;
                for (;;) {
                    v = c.exact ? c.exact_value : -PVNode<Them>(pos, -(floor + G), -floor, nd2, c.check);
                    if (Stopped(pos) || smp_stop || v < floor + G || c.exact) break;
                    G += G / 2;
                    if (floor + G >= ASPIRATION_EDGE) G = WIDE - floor;
                }
            }
        }
        UndoMove<Us>(pos, move);
        if (Stopped(pos)) return 0;
        record->nodes = SearchNodes(pos) - nodes_before;

        if (v > floor) {
            record->score = v;
            if (v > top) HashLower(key, move, depth, v, HASH_PV_LOWER, pos->height, pos->ply->age);
            lines[j] = MultiPVLine{move, v, -WIDE, WIDE, depth, {0, 0, 0}};
            j++;
            SortMultiPV(j, lines);
            top = lines[0].score;
            // While fewer than M lines exist only the margin limits entry: top 50 and margin 100
            // give -50. With M = 3 and scores 50, 30, 10 the floor is 10; a new 20 lifts it to 20.
            floor = j >= M ? lines[M - 1].score : (top - margin > -WIDE ? top - margin : -WIDE);
            root_best_move = lines[0].move;
            root_best_score = top;
            OutputInfo(pos, SearchTime(), -WIDE, top, WIDE);
        } else
            record->score = floor;
    }

    // The lines' moves lead the root list in line order; the rest by effort
    if (j < MULTIPV_LINES) lines[j].move = 0;
    // Swaps each line's move into place l, looking from l on because earlier places are settled.
    // The next call then meets the moves in table order, which lets it find a line's old score
    // before new entries overwrite it.
    for (int l = 0; l < j; l++)
        for (int r = l; root_moves[r].move; r++)
            if (root_moves[r].move == lines[l].move) {
                RootMove t = root_moves[r];
                root_moves[r] = root_moves[l];
                root_moves[l] = t;
                break;
            }
    SortRootByNodes(root_moves, j);
    root_depth = depth;
    if (!searchmoves_given)
        HashExact(key, lines[0].move, depth, lines[0].score, HASH_EXACT, pos->height, pos->ply->age);
    OutputInfo(pos, SearchTime(), -WIDE, lines[0].score, WIDE);
    return lines[0].score;
}

}  // namespace

// Stable insertion sort, highest score first; on a tie the line accepted earlier stays ahead. It
// stops at a zero move even if count is larger.
void SortMultiPV(int count, MultiPVLine* lines) {
    for (int i = 1; i < count && lines[i].move; i++) {
        MultiPVLine line = lines[i];
        int j = i;
        for (; j > 0 && lines[j - 1].score < line.score; j--) lines[j] = lines[j - 1];
        lines[j] = line;
    }
}

int RootSearchWhite(Position* pos, int alpha, int beta, int depth) {
    return RootLoop<White, false>(pos, alpha, beta, depth);
}
int RootSearchBlack(Position* pos, int alpha, int beta, int depth) {
    return RootLoop<Black, false>(pos, alpha, beta, depth);
}
int RootAnalysisWhite(Position* pos, int alpha, int beta, int depth) {
    // The MultiPV loop sets its own windows, so alpha and beta are ignored on this path.
    if (multi_pv != 1) return RootMultiPV<White>(pos, depth);
    return RootLoop<White, true>(pos, alpha, beta, depth);
}
int RootAnalysisBlack(Position* pos, int alpha, int beta, int depth) {
    if (multi_pv != 1) return RootMultiPV<Black>(pos, depth);
    return RootLoop<Black, true>(pos, alpha, beta, depth);
}
int RootMultiPVWhite(Position* pos, int depth) { return RootMultiPV<White>(pos, depth); }
int RootMultiPVBlack(Position* pos, int depth) { return RootMultiPV<Black>(pos, depth); }
