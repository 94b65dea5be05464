// The position command: set-up from the start position or a FEN, then the game's moves.
#include "control/position_command.h"

#include <cstring>
#include <string>

#include "board/checks.h"
#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "control/protocol.h"
#include "eval/evaluate.h"
#include "search/history.h"
#include "tablebases/tablebases.h"

namespace {
// Records kept when a long game fills the state stack: the current one and the 255 before it, as far back as
// a saturated 50-move count can reach.
constexpr int REBASE_KEEP = 256;
// A game record is never written into the top SEARCH_PLIES records, so a line searched from it still fits.
constexpr int REBASE_AT = PLY_STACK_SIZE - SEARCH_PLIES;
// A command on the record's last state (triple-lookup, mainline) makes its moves above it.
static_assert(REBASE_AT + TRIPLE_SEARCH_PLIES < PLY_STACK_SIZE, "a small search from the record's top must fit");

void RebaseIfFull(Position* pos) {
    if (pos->ply - pos->ply_stack + 1 < REBASE_AT) return;
    memmove(pos->ply_stack + 1, pos->ply - (REBASE_KEEP - 1), sizeof(PlyState) * REBASE_KEEP);
    pos->ply = pos->ply_stack + REBASE_KEEP;
}

const char* SkipBlanks(const char* c) {
    while (IsBlank(*c)) c++;
    return c;
}

bool WordIs(const char* at, const char* word) {
    const size_t n = strlen(word);
    return strncmp(at, word, n) == 0 && (!at[n] || IsBlank(at[n]));
}
}  // namespace

void ApplyMoves(Position* pos, const char* text) {
    // Nothing is generated in a position that failed validation.
    if (!position_valid) return;
    for (const char* c = SkipBlanks(text); *c;) {
        // The pseudo-legal moves the text may name.
        MoveList list;
        AttackInfo(pos);
        if (InCheck(pos))
            GenEvasions(pos, list, ~0ULL);
        else
            GenQuiet(pos, GenCaptures(pos, list, ~0ULL));

        const char* end = c;
        while (*end && !IsBlank(*end)) end++;
        const std::string word(c, end);
        const u32 move = TextToMove(pos, word.c_str());
        bool found = false;
        for (const u32* e = list; move && *e; e++)
            if ((*e & ENTRY_MOVE_BITS) == move) found = true;
        if (!found) ErrorFatal("moves? %s\n", word.c_str());

        RebaseIfFull(pos);
        Make(pos, move);
        // Pinned men and en-passant captures are generated without a look at the own king.
        AttackInfo(pos);
        if (MoverKingAttacked(pos)) ErrorFatal("moves? %s\n", word.c_str());
        pos->key_count = 0;
        c = SkipBlanks(end);
    }
}

void PositionCommand(Position* pos, char* text) {
    ResetNodePollCount();
    triple_probe_in_eval = 1;
    const char* moves = strstr(text, "moves");

    // Set-up: the start position or a FEN; an empty command is a FEN cut short.
    const char* cursor = SkipBlanks(text);
    if (WordIs(cursor, "startpos")) {
        ReadFen(pos, START_FEN);
        cursor += 8;
        if (*cursor) cursor++;
    } else if (WordIs(cursor, "fen")) {
        cursor += 3;
        if (*cursor) cursor++;
        cursor = ReadFen(pos, cursor);
    } else if (!*cursor) {
        ReadFen(pos, cursor);
    } else {
        cursor = text;
    }
    pos->key_count = 0;

    // The move list, also when the FEN's counters are missing before it.
    if (moves) {
        if (*cursor == 'm') {
            if (WordIs(cursor, "moves")) ApplyMoves(pos, cursor + 5);
        } else {
            Send("info string The GUI with you owns not strict FEN compliantcy. Demand anew!\n");
            ApplyMoves(pos, moves + 5);
        }
    }

    pos->height = 0;
    if (new_game) ResetPositionalGains();
    AttackInfo(pos);
}
