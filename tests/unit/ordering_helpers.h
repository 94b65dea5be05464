// Helpers of the move-ordering tests: perft positions, random placements and games, move lists and the
// colour dispatch of the generators under test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../support/support.h"
#include "board/bitboards.h"
#include "board/checks.h"
#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/picker.h"
#include "board/pseudolegal.h"
#include "board/see.h"
#include "board/setup.h"
#include "search/history.h"

namespace ordering_test {

// Reads the from square at the first two characters and the to square at the next two, as in
// "e2e4". A promotion letter would be ignored; castling, en passant and promotion moves need their
// kind passed in.
inline u32 Mv(const char* text, int kind = KIND_NORMAL) { return MakeMoveWord(Sq(text), Sq(text + 2), kind); }

// Playouts picks its starting positions from this list by index, so reordering or adding entries
// changes the games that a given seed produces.
const char* const PERFT_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2",
    "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
    "4k3/1P6/8/8/8/8/6p1/4K3 b - - 0 1",
    "3k4/1P6/8/8/8/8/6p1/5K2 w - - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
    "1r2k2r/8/8/8/8/8/8/R3K1R1 w Qk - 0 1",
    "3k4/8/8/8/8/8/8/QQQ1QQQK w - - 0 1",
};

// ReadFen's output is swallowed and the key count reset, so no earlier game carries over. The
// result is null for a rejected position, otherwise the one shared root_position, which the next
// call overwrites.
inline Position* Place(const std::string& fen) {
    Captured([&] { ReadFen(&root_position, fen.c_str()); });
    root_position.key_count = 0;
    return position_valid ? &root_position : nullptr;
}

// Random placements that pass validation; kings and rooks often on their castling squares.
inline std::string RandomFen(std::mt19937_64& rng) {
    // Zero marks an empty square; occupied squares hold the FEN letter.
    char board[64];
    std::fill(board, board + 64, 0);
    auto empty_square = [&](int low, int high) {
        for (;;) {
            // Both ends of the range are included. The loop ends because the board never fills up:
            // two kings, four rooks and at most 28 men leave squares free, even among the 48
            // allowed to pawns.
            const int s = low + int(rng() % (high - low + 1));
            if (!board[s]) return s;
        }
    };
    const bool homes = rng() % 2;
    int wk = homes ? Sq("e1") : empty_square(0, 63);
    board[wk] = 'K';
    int bk;
    // The draw is repeated while the kings would stand next to each other.
    do bk = homes && rng() % 2 ? Sq("e8") : empty_square(0, 63);
    while (king_attacks[wk] & square_bit[bk] || bk == wk);
    board[bk] = 'k';
    if (homes)
        for (const char* s : {"a1", "h1", "a8", "h8"})
            if (!board[Sq(s)] && rng() % 3) board[Sq(s)] = s[1] == '1' ? 'R' : 'r';
    for (int side = 0; side < 2; side++) {
        const int men = int(rng() % 15);
        int pawns = 0;
        for (int i = 0; i < men; i++) {
            const int r = int(rng() % 10);
            // 0 to 3 gives a pawn, 4 a knight, 5 or 6 a bishop, 7 or 8 a rook. 9 is drawn again
            // among all four pieces on the next line.
            char c = r < 4 ? 'p' : "nnbbrrq"[r - 3 < 7 ? r - 3 : 6];
            if (r == 9) c = "nbrq"[rng() % 4];
            // A ninth pawn becomes a knight, which keeps each side at eight.
            if (c == 'p' && pawns == 8) c = 'n';
            if (c == 'p') pawns++;
            // Pawns stay on squares 8 to 55, off the first and last ranks.
            const int s = c == 'p' ? empty_square(8, 55) : empty_square(0, 63);
            board[s] = side == 0 ? char(c - 'a' + 'A') : c;
        }
    }
    std::string fen = BoardText(board);
    const bool white = rng() % 2;
    fen += white ? " w " : " b ";
    std::string rights;
    // A right is offered only with king and rook on their home squares, and is then kept three
    // times out of four.
    if (board[Sq("e1")] == 'K' && board[Sq("h1")] == 'R' && rng() % 4) rights += 'K';
    if (board[Sq("e1")] == 'K' && board[Sq("a1")] == 'R' && rng() % 4) rights += 'Q';
    if (board[Sq("e8")] == 'k' && board[Sq("h8")] == 'r' && rng() % 4) rights += 'k';
    if (board[Sq("e8")] == 'k' && board[Sq("a8")] == 'r' && rng() % 4) rights += 'q';
    fen += rights.empty() ? "-" : rights;
    // An en-passant square behind a pawn that may just have made its double step.
    std::vector<int> eps;
    for (int f = 0; f < 8; f++) {
        // With White to move and f = 3, the black pawn is on 35, the square behind it is 43 and
        // its start is 51. The last two must be empty for the double step to have been possible.
        const int pawn = white ? 32 + f : 24 + f, behind = white ? pawn + 8 : pawn - 8,
                  start = white ? pawn + 16 : pawn - 16;
        if (board[pawn] == (white ? 'p' : 'P') && !board[behind] && !board[start]) eps.push_back(behind);
    }
    // Testing for an empty list first also keeps the modulo below from dividing by zero.
    if (!eps.empty() && rng() % 4) {
        const int ep = eps[rng() % eps.size()];
        fen += ' ';
        fen += char('a' + File(ep));
        fen += char('1' + Rank(ep));
    } else {
        fen += " -";
    }
    return fen + " 0 1";
}

// Perft positions and random valid positions with the side to move not in check.
inline std::vector<std::string> QuietPositions(int random_count, u64 seed) {
    std::vector<std::string> fens(std::begin(PERFT_FENS), std::end(PERFT_FENS));
    std::mt19937_64 rng(seed);
    while (int(fens.size()) < random_count + int(std::size(PERFT_FENS))) {
        const std::string fen = RandomFen(rng);
        // Place has to come first: it sets up the root_position that InCheck reads, and rejects
        // invalid placements. This filter applies to the random positions; the perft list is
        // copied as it stands.
        if (Place(fen) && !InCheck(&root_position)) fens.push_back(fen);
    }
    return fens;
}

// The list must end with a zero entry, as the generators leave it; no end pointer is needed.
inline std::vector<u32> Entries(const u32* first) {
    std::vector<u32> out;
    for (const u32* p = first; *p; p++) out.push_back(*p);
    return out;
}
inline std::vector<u32> Moves(const std::vector<u32>& entries) {
    std::vector<u32> out;
    for (u32 e : entries) out.push_back(e & ENTRY_MOVE_BITS);
    return out;
}

// Every pseudo-legal move of the side to move (not in check), as bare moves.
inline std::vector<u32> AllMoves(Position* pos) {
    MoveList list;
    // The returned end points at the closing zero. GenQuiet starts writing there, which joins both
    // parts into one list with a single terminator.
    u32* end = GenCaptures(pos, list, ~0ULL);
    GenQuiet(pos, end);
    return Moves(Entries(list));
}

// This and the wrappers below read the side to move at the time of the call, so they must run
// before the move in question is made.
inline int PseudoLegal(Position* pos, u32 move) {
    return pos->white_to_move ? PseudoLegalWhite(pos, move) : PseudoLegalBlack(pos, move);
}
inline int See(Position* pos, u32 move) { return pos->white_to_move ? SeeWhite(pos, move) : SeeBlack(pos, move); }
inline u32 Next(Position* pos, MovePicker* mp) {
    return pos->white_to_move ? NextMoveWhite(pos, mp) : NextMoveBlack(pos, mp);
}
inline u32* Checks(Position* pos, u32* list, u64 exclude) {
    return pos->white_to_move ? GenChecksWhite(pos, list, exclude) : GenChecksBlack(pos, list, exclude);
}
inline u32* Gains(Position* pos, u32* list, int threshold) {
    return pos->white_to_move ? GenGainWhite(pos, list, threshold) : GenGainBlack(pos, list, threshold);
}
// Masking with 7 drops the colour, so one comparison serves both sides. Files are not compared, so
// a pawn capture onto the last rank counts too.
inline bool IsPromotionPush(const Position* pos, u32 m) {
    return (pos->board[MoveFrom(m)] & 7) == W_PAWN && (Rank(MoveTo(m)) == 0 || Rank(MoveTo(m)) == 7);
}
inline u64 EnemyMen(const Position* pos) { return pos->bitboards[pos->white_to_move ? BLACK_MEN : WHITE_MEN]; }

inline bool SideToMoveInCheck(const Position* pos) { return InCheck(pos); }

// Random legal games from the perft positions; visit sees every position on the way.
template <class Visit> inline void Playouts(u64 seed, int games, int plies, Visit visit) {
    std::mt19937_64 rng(seed);
    for (int g = 0; g < games; g++) {
        // Games cycle through the list: with its 17 positions, game 17 starts from the first one
        // again.
        Position* pos = Place(PERFT_FENS[g % std::size(PERFT_FENS)]);
        for (int ply = 0; ply < plies; ply++) {
            // The visit comes before the search for legal moves, so mates and stalemates are seen
            // as well. It must leave the position as it found it, since the game goes on from
            // there.
            visit(pos);
            const std::vector<u32> legal = LegalMoves(pos);
            if (legal.empty()) break;
            Make(pos, legal[rng() % legal.size()]);
            // Runs after each Make, before visit and LegalMoves see the new position.
            AttackInfo(pos);
        }
    }
}
}  // namespace ordering_test
