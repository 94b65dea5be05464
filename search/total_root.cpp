// The total bases at the root: before a search, a base that knows the root decides the move.
#include "board/fen.h"
#include "board/movegen.h"
#include "eval/evaluate.h"
#include "search/driver.h"
#include "search/settings.h"
#include "tablebases/registry.h"
#include "tablebases/total/total.h"

namespace {

// Evaluated under a changed key, so the root's own eval-hash entry is left alone.
constexpr u64 ROOT_EVAL_KEY_SALT = 0xFA73E65B089C41D2ULL;
constexpr int ROOT_EVAL_DEPTH = 255;

// The search would play only the listed moves.
bool RootListRestricted() { return untimed && searchmoves_given; }

bool Listed(u32 move) {
    for (int i = 0; i < SEARCHMOVES_MAX && searchmoves_list[i]; i++)
        if ((searchmoves_list[i] & ENTRY_MOVE_BITS) == move) return true;
    return false;
}

}  // namespace

int TotalRootInfo(Position* pos) {
    // Triple probes stay on in the search unless the root itself is a tablebase result.
    triple_probe_in_eval = 1;
    pos->ply->key ^= ROOT_EVAL_KEY_SALT;
    Evaluate(pos, EVAL_FULL_LOWER, EVAL_FULL_UPPER, 0, ROOT_EVAL_DEPTH);
    pos->ply->key ^= ROOT_EVAL_KEY_SALT;
    triple_probe_in_eval = pos->ply->eval_exact ? 0 : 1;
    // The evaluation above is done in every search: the root's children read its positional terms.
    if (total_count == 0) return 0;

    u32 move;
    int score;
    if (!TotalRootDecision(pos, &move, &score)) return 0;
    // A decision outside the moves the search may play is no decision.
    if (RootListRestricted() && !Listed(move)) return 0;
    char text[8];
    Send("info multipv 1 depth 0 score cp %d pv %s\n", score, MoveNotation(move, text));
    root_best_move = move;
    return 1;
}
