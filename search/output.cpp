// Info lines with the principal variation walked through the PV and main hashes, and bestmove.
#include "search/output.h"

#include <cstdio>
#include <cstring>

#include "board/fen.h"
#include "board/make.h"
#include "board/picker.h"
#include "board/setup.h"
#include "board/twins.h"
#include "board/zobrist.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/nodes.h"
#include "search/settings.h"
#include "search/smp/threads.h"
#include "search/state.h"

namespace {

// Turns search results into protocol text. For each reported line, a root move is followed move by
// move through the PV hash and then the main hash, with each position really made on the board,
// and the board is then unwound to the root record. OutputBestMove makes the chosen move, looks
// for a reply in the PV hash or by a short search, and takes the move back before printing. Both
// entry points therefore change the position while they run and leave it as they found it, so the
// calling thread must own that position.
constexpr int MATE_TEXT_LIMIT = 21808;
constexpr int PV_KEYS_MAX = 250;
constexpr int PONDER_WINDOW = 32750;

// Per-thread scratch texts: best move, score, bound.
char best_text[MAX_THREADS][64];
char score_text[MAX_THREADS][64];
char bound_text[MAX_THREADS][64];

// The masked key picks the first of four neighbouring entries, and the full key must match.
// Returns 0 when none does.
u32 PVHashMove(u64 key) {
    const PVHashEntry* entry = pv_hash + (key & pv_hash_mask);
    for (int i = 0; i < 4; i++, entry++)
        if (entry->key == key) return entry->move;
    return 0;
}

u32 MainHashMove(u64 key) {
    u32 move = 0;
    // Returning true ends the walk, so the move comes from the first entry handed over, not the
    // deepest one.
    WalkBucket(key, [&](const HashEntry& e, HashEntry*) {
        move = e.move;
        return true;
    });
    return move;
}

// The side to move may play the move: pseudo-legal, and its own king is not left attacked.
bool FullyLegal(Position* pos, u32 move) {
    const bool pseudo = pos->white_to_move ? PseudoLegalWhite(pos, move) : PseudoLegalBlack(pos, move);
    if (!pseudo) return false;
    Make(pos, move);
    AttackInfo(pos);
    // Make has passed the turn, so white_to_move now means that Black made the move, and Black's
    // king is tested against White's attacks. The attack maps must be refreshed first.
    const bool attacked = pos->white_to_move ? (pos->ply->attacks_white & square_bit[pos->black_king]) != 0
                                             : (pos->ply->attacks_black & square_bit[pos->white_king]) != 0;
    Undo(pos, move);
    return !attacked;
}

// The line from the root move through the hashes, as text.
void WalkPV(Position* pos, u32 first, char* text, size_t size) {
    PlyState* root = pos->ply;
    u64 seen[PV_KEYS_MAX + 2];
    int seen_count = 0;
    seen[seen_count++] = root->key;
    char move_text[16];
    size_t length = 0;
    text[0] = 0;
    u32 move = first;
    for (;;) {
        MoveNotation(move, move_text);
        const size_t add = strlen(move_text);
        // Leaves room for the move, its space and the terminating zero, so a long line ends at a
        // whole move.
        if (length + add + 2 >= size) break;
        memcpy(text + length, move_text, add);
        length += add;
        text[length++] = ' ';
        text[length] = 0;

        Make(pos, move);
        AttackInfo(pos);
        const u64 key = pos->ply->key;
        bool repeated = false;
        for (int i = 0; i < seen_count; i++)
            if (seen[i] == key) repeated = true;
        // The test follows the append, so a move that repeats a position still appears as the last
        // of the line. The root key was entered first, which makes a return to the root count as
        // well. The count limit also keeps seen within its array.
        if (repeated || seen_count > PV_KEYS_MAX || pos->ply->rule50 > 100 || pos->height >= MAX_HEIGHT) break;
        seen[seen_count++] = key;

        move = PVHashMove(key);
        if (!move) move = MainHashMove(key);
        if (!move) break;
        // A table move may not fit this position, so it is tested before the next pass makes it.
        if (!FullyLegal(pos, move & ENTRY_MOVE_BITS)) break;
        move &= ENTRY_MOVE_BITS;
    }
    if (length > 0) text[length - 1] = 0;
    UnwindTo(pos, root);
}

}  // namespace

// Undoes every move made since the record root.
void UnwindTo(Position* pos, PlyState* root) {
    // A record with move 0 was made by a null move and needs the matching undo.
    while (pos->ply > root) {
        const u32 move = pos->ply->move;
        if (move)
            Undo(pos, move);
        else
            UndoNull(pos);
    }
}

char* ScoreText(int score, char* text) {
    // A mate costs 64 per ply and a full move is two plies, hence 128. A mate on the first ply
    // scores 30000 - 64 = 29936, and (30064 - 29936) / 128 gives "mate 1". Being mated after two
    // plies scores -29872, which gives (29872 - 30000) / 128 = -1.
    if (score > MATE_TEXT_LIMIT)
        snprintf(text, 64, "mate %d", (30064 - score) / 128);
    else if (score < -MATE_TEXT_LIMIT)
        snprintf(text, 64, "mate %d", (-score - 30000) / 128);
    else
        snprintf(text, 64, "cp %d", score);
    return text;
}

char* BoundText(int alpha, int score, int beta, char* text) {
    if (score <= alpha)
        strcpy(text, " upperbound");
    else if (score >= beta)
        strcpy(text, " lowerbound");
    else
        text[0] = 0;
    return text;
}

void OutputInfo(Position* pos, i64 time, int alpha, int score, int beta) {
    if (montecarlo_ran || time < static_cast<i64>(output_delay) * 1000) return;
    verbose = 1;
    const i64 nodes = static_cast<i64>(SearchNodes(pos));
    const i64 tb_hits = static_cast<i64>(SearchTbHits(pos));
    const i64 ms = time / 1000;
    const i64 nps = ms ? (nodes / ms) * 1000 : 0;
    // With a single line nobody else needs to have filled the table, so it is built here from the
    // root result.
    if (multi_pv == 1)
        multipv_lines[0] = MultiPVLine{static_cast<u32>(root_best_move), score, alpha, beta, root_depth, {0, 0, 0}};

    char line[4096];
    char pv[2048];
    const int t = pos->thread_index;
    for (int i = 0; i < multi_pv && i < MULTIPV_LINES; i++) {
        const MultiPVLine& l = multipv_lines[i];
        if (!l.move) break;
        WalkPV(pos, l.move & ENTRY_MOVE_BITS, pv, sizeof pv);
        int n = snprintf(line, sizeof line, "info multipv %d time %lld nodes %lld nps %lld", i + 1,
                         static_cast<long long>(ms), static_cast<long long>(nodes), static_cast<long long>(nps));
        if (tb_hits) n += snprintf(line + n, sizeof line - n, " tbhits %lld", static_cast<long long>(tb_hits));
        // The search lowers depth by 2 for a normal ply, so half the stored depth is shown. The
        // score and bound buffers belong to this thread.
        snprintf(line + n, sizeof line - n, " score %s%s depth %d pv %s\n", ScoreText(l.score, score_text[t]),
                 BoundText(l.alpha, l.score, l.beta, bound_text[t]), l.depth / 2, pv);
        Send("%s", line);
    }
}

void OutputBestMove(Position* pos) {
    if (!root_best_move) {
        Send("bestmove NULL\n");
        return;
    }
    const u32 best = static_cast<u32>(root_best_move) & ENTRY_MOVE_BITS;
    Make(pos, best);
    AttackInfo(pos);
    const u64 key = pos->ply->key;
    if (send_hash) {
#ifdef MODE_ANALYSIS
        // Applying the same term by exclusive or a second time removes the rule50 part from the
        // key, as Repetition does.
        const u64 shown = key ^ Rule50Term(pos->ply->rule50);
#else
        const u64 shown = key;
#endif
        Send("hash %lld\n", static_cast<long long>(shown));
    }
    u32 ponder_move = PVHashMove(key);
#ifndef MODE_ANALYSIS
    if (ponder && !ponder_move) {
        // A short search of the reply; it never splits.
        const u8 saved_titanic = titanic_mode;
        // PVSearch tests this flag before it splits, so clearing it keeps the search in this
        // thread. The old value is put back afterwards.
        titanic_mode = 0;
        const int in_check = InCheck(pos);
        for (int d = 2; d <= 10; d += 2)
            pos->white_to_move ? PVNodeWhite(pos, -PONDER_WINDOW, PONDER_WINDOW, d, in_check)
                               : PVNodeBlack(pos, -PONDER_WINDOW, PONDER_WINDOW, d, in_check);
        titanic_mode = saved_titanic;
        // A PV node leaves its best move in the record after its own, which is where the reply is
        // read.
        ponder_move = pos->ply[1].move;
    }
#endif
    // The reply must be tested while the best move is still on the board, so this comes before
    // Undo.
    if (ponder_move && !FullyLegal(pos, ponder_move & ENTRY_MOVE_BITS)) ponder_move = 0;
    ponder_move &= ENTRY_MOVE_BITS;
    Undo(pos, best);
    char ponder_text[16];
    Send("bestmove %s ponder %s\n", MoveNotation(best, best_text[pos->thread_index]),
         MoveNotation(ponder_move, ponder_text));
}
