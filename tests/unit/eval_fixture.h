// Positions from FEN text for the evaluation tests, set up without the board's own set-up.
#pragma once

#include <cstring>
#include <string>

#include "board/bitboards.h"
#include "board/position.h"
#include "board/zobrist.h"
#include "eval/pst.h"

// pos points into this object's own stack, so use it where it was built: a copy would still point
// at the original's plies. The move counters of the FEN are not read, and rule50 and material stay
// zero.
struct FenPosition {
    Position pos;
    PlyState stack[4];

    explicit FenPosition(const std::string& fen) {
        memset(static_cast<void*>(&pos), 0, POSITION_PLAIN_BYTES);
        memset(static_cast<void*>(stack), 0, sizeof(stack));
        pos.ply_stack = stack;
        pos.ply = stack + 1;
        PlyState* st = pos.ply;
        size_t i = 0;
        int rank = 7, file = 0;
        for (; i < fen.size() && fen[i] != ' '; i++) {
            char c = fen[i];
            if (c == '/') rank--, file = 0;
            else if (c >= '1' && c <= '8') file += c - '0';
            else {
                // FEN text starts at a8, so rank counts down from 7 while file counts up.
                int sq = rank * 8 + file++;
                const char* kinds = "PNKBRQ";
                int black = c >= 'a' ? 8 : 0;
                char u = static_cast<char>(black ? c - 32 : c);
                // The index in kinds selects the code: 'N' is 1 and gives 2, 'q' is 5 and gives 7
                // + 8 = 15. A bishop gets 4, or 5 on a dark square. Letters must be among these
                // six, as strchr finds nothing for others.
                int kind = static_cast<int>(strchr(kinds, u) - kinds);
                static const int codes[6] = {1, 2, 3, 4, 6, 7};
                int code = codes[kind] + black;
                if (u == 'B' && (DARK_SQUARES & (1ULL << sq))) code++;
                pos.board[sq] = static_cast<u8>(code);
            }
        }
        pos.white_to_move = fen.compare(i, 2, " w") == 0;
        i += 3;
        for (; i < fen.size() && fen[i] != ' '; i++) {
            if (fen[i] == 'K') st->castling |= CASTLE_WK;
            if (fen[i] == 'Q') st->castling |= CASTLE_WQ;
            if (fen[i] == 'k') st->castling |= CASTLE_BK;
            if (fen[i] == 'q') st->castling |= CASTLE_BQ;
        }
        i++;
        // "e3" gives 2 * 8 + 4 = 20; a dash leaves the square 0, meaning none.
        if (i < fen.size() && fen[i] != '-') st->ep_square = static_cast<u8>((fen[i + 1] - '1') * 8 + fen[i] - 'a');
        Complete();
    }

    // Bitboards, kings, pawn key and piece-square sum from the board.
    void Complete() {
        PlyState* st = pos.ply;
        // The sums restart from zero, so Complete can run again after the board is edited; a king
        // square keeps its old value if that king is gone.
        for (int c = 0; c < 17; c++) pos.bitboards[c] = 0;
        st->pawn_key = PAWN_KEY_BASE ^ zobrist_castle[st->castling];
        st->pst = 0;
        for (int s = 0; s < 64; s++) {
            int c = pos.board[s];
            if (!c) continue;
            pos.bitboards[c] |= 1ULL << s;
            // c & 8 is 0 for White and 8 for Black, codes no man uses, so those slots hold the
            // colour's whole set.
            pos.bitboards[c & 8] |= 1ULL << s;
            pos.bitboards[ALL_MEN] |= 1ULL << s;
            st->pst += PstValue(c, s);
            if (c == W_KING) pos.white_king = static_cast<u8>(s);
            if (c == B_KING) pos.black_king = static_cast<u8>(s);
            // Pawns (1) and kings (3) of either colour enter the pawn key, with the castling
            // rights mixed in above.
            if ((c & 7) == 1 || (c & 7) == 3) st->pawn_key ^= zobrist_piece[c][s];
        }
    }
    Position* operator->() { return &pos; }
    Position* get() { return &pos; }
};

// Square from its name, e.g. "e4".
inline int Sq(const char* name) { return (name[1] - '1') * 8 + name[0] - 'a'; }
