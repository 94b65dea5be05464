// Positions for the evaluation tests: FEN set-up on a private position, colour mirroring and
// random playouts.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/pseudolegal.h"
#include "board/setup.h"
#include "board_helpers.h"

namespace eval_test {

// A position with its own state stack.
using board_test::TestPosition;

// The colour mirror of src set up in dst.
inline void Mirror(const Position* src, TestPosition* dst) { board_test::Mirror(*src, dst); }

// FEN placement, side, castling and en-passant fields of a position, for messages.
inline std::string FenOf(const Position* pos) {
    std::string out;
    for (int r = 7; r >= 0; r--) {
        int empty = 0;
        for (int f = 0; f < 8; f++) {
            const int code = pos->board[r * 8 + f];
            if (!code) {
                empty++;
                continue;
            }
            if (empty) out += char('0' + empty), empty = 0;
            const char c = " PNKBBRQ"[code & 7];
            out += (code & 8) ? char(c + 32) : c;
        }
        if (empty) out += char('0' + empty);
        if (r) out += '/';
    }
    out += pos->white_to_move ? " w " : " b ";
    const u8 c = pos->ply->castling;
    if (!c) out += '-';
    if (c & CASTLE_WK) out += 'K';
    if (c & CASTLE_WQ) out += 'Q';
    if (c & CASTLE_BK) out += 'k';
    if (c & CASTLE_BQ) out += 'q';
    out += ' ';
    if (pos->ply->ep_square)
        out += char('a' + File(pos->ply->ep_square)), out += char('1' + Rank(pos->ply->ep_square));
    else
        out += '-';
    return out;
}

inline bool MoverInCheck(const Position* pos) {
    AttackInfo(const_cast<Position*>(pos));
    return pos->white_to_move ? (pos->ply->attacks_white & (1ULL << pos->black_king)) != 0
                              : (pos->ply->attacks_black & (1ULL << pos->white_king)) != 0;
}

// Legal moves of the side to move.
inline std::vector<u32> LegalMoves(Position* pos) {
    AttackInfo(pos);
    MoveList list;
    u32* end;
    if (InCheck(pos))
        end = GenEvasions(pos, list, ~0ULL);
    else
        end = GenQuiet(pos, GenCaptures(pos, list, ~0ULL));
    std::vector<u32> moves;
    for (u32* m = list; m < end; m++) {
        const u32 move = *m & ENTRY_MOVE_BITS;
        // Guard against generator slips: only moves the pseudo-legality test accepts.
        if (!(pos->white_to_move ? PseudoLegalWhite(pos, move) : PseudoLegalBlack(pos, move))) continue;
        Make(pos, move);
        if (!MoverInCheck(pos)) moves.push_back(move);
        Undo(pos, move);
    }
    return moves;
}

// Positions reached by random legal playouts from the given FENs; visit(pos) at each.
template <class Visit>
void Playouts(const std::vector<std::string>& fens, int games_per_fen, int plies, u64 seed, Visit visit) {
    for (const std::string& fen : fens)
        for (int g = 0; g < games_per_fen; g++) {
            TestPosition t(fen);
            visit(&t.pos);
            for (int ply = 0; ply < plies; ply++) {
                std::vector<u32> moves = LegalMoves(&t.pos);
                if (moves.empty() || t.pos.ply - t.pos.ply_stack > PLY_STACK_SIZE - 8) break;
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                Make(&t.pos, moves[(seed >> 33) % moves.size()]);
                visit(&t.pos);
            }
        }
}

}  // namespace eval_test
