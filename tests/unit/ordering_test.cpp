/*
 * Tests pseudo-legality checks, check and gain lists, history tables and the staged move picker,
 * mostly by comparing one routine's answer with another's over fixed, random and played-out
 * positions. Place loads a FEN into the single global root_position, so every pointer it hands out
 * names the same board and the next successful or failed load changes what earlier pointers see.
 * QuietPositions and Playouts supply positions, thin wrappers pick the White or Black variant of a
 * routine by side to move, and Entries turns zero-terminated lists into vectors. The history and
 * gain tables are global too, and several expectations count on their starting values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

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

namespace {

// Reads just the first two characters, so a caller may point into a longer string. Files run a to
// h as 0 to 7 and each rank adds 8: a1 is 0, e4 is 4 + 8 * 3 = 28, h8 is 63. Nothing checks the
// range.
int Sq(const char* n) { return (n[0] - 'a') + 8 * (n[1] - '1'); }
// Takes from and to as one four-character text such as "e2e4"; text + 2 is where the destination
// starts. Promotion, en-passant and castling kinds must be passed explicitly, since they are not
// derived from the squares.
u32 Mv(const char* text, int kind = KIND_NORMAL) { return MakeMoveWord(Sq(text), Sq(text + 2), kind); }

// Seventeen fixed positions, among them ones with castling rights, en-passant squares, pawns about
// to promote and many queens. Playouts indexes them modulo their number, so adding or removing one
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

// Loads the FEN into root_position and returns its address, or nullptr when position_valid is
// false afterwards. Stdout is captured around ReadFen so that what it prints does not mix with the
// test output. Because the board is shared, a caller that needs two positions must finish with the
// first before placing the second.
Position* Place(const std::string& fen) {
    testing::internal::CaptureStdout();
    ReadFen(&root_position, fen.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    root_position.key_count = 0;
    return position_valid ? &root_position : nullptr;
}

// Random placements that pass validation; kings and rooks often on their castling squares.
std::string RandomFen(std::mt19937_64& rng) {
    // One char per square, index 0 = a1, with 0 meaning empty; capitals are White's men.
    char board[64];
    std::fill(board, board + 64, 0);
    // Draws until it hits a free square, so it would never return if the range were full. That
    // cannot happen here: at most 2 kings, 4 corner rooks and 2 * 14 further men make 34, fewer
    // than the 48 squares open to pawns.
    auto empty_square = [&](int low, int high) {
        for (;;) {
            const int s = low + int(rng() % (high - low + 1));
            if (!board[s]) return s;
        }
    };
    // Half of the positions put the white king on e1, which gives castling far more coverage than
    // uniform placement would.
    const bool homes = rng() % 2;
    int wk = homes ? Sq("e1") : empty_square(0, 63);
    board[wk] = 'K';
    int bk;
    // Redraws until the kings are not adjacent. The coin for e8 is tossed again on every try, and
    // with the white king on e1 the e8 choice always passes.
    do bk = homes && rng() % 2 ? Sq("e8") : empty_square(0, 63);
    while (king_attacks[wk] & square_bit[bk] || bk == wk);
    board[bk] = 'k';
    // Each corner that is still free gets a rook of the matching colour with chance 2 in 3, so
    // positions with one, both or no castling rooks all occur.
    if (homes)
        for (const char* s : {"a1", "h1", "a8", "h8"})
            if (!board[Sq(s)] && rng() % 3) board[Sq(s)] = s[1] == '1' ? 'R' : 'r';
    for (int side = 0; side < 2; side++) {
        // Up to 14 further men a side, on top of the king and any corner rooks.
        const int men = int(rng() % 15);
        int pawns = 0;
        for (int i = 0; i < men; i++) {
            const int r = int(rng() % 10);
            // r from 0 to 3 gives a pawn, 4 a knight, 5 and 6 a bishop, 7 and 8 a rook. For r = 9
            // the next statement replaces the letter with an even draw from n, b, r and q, so a
            // queen comes up about once in 40 men.
            char c = r < 4 ? 'p' : "nnbbrrq"[r - 3 < 7 ? r - 3 : 6];
            if (r == 9) c = "nbrq"[rng() % 4];
            // A ninth pawn becomes a knight, keeping each side at eight pawns or fewer.
            if (c == 'p' && pawns == 8) c = 'n';
            if (c == 'p') pawns++;
            // Squares 8 to 55 are ranks 2 to 7, so a pawn never stands on a first or last rank.
            const int s = c == 'p' ? empty_square(8, 55) : empty_square(0, 63);
            board[s] = side == 0 ? char(c - 'a' + 'A') : c;
        }
    }
    std::string fen;
    // FEN lists rank 8 first and writes runs of empty squares as a digit, hence the descending
    // rank and the gap counter.
    for (int rank = 7; rank >= 0; rank--) {
        int gap = 0;
        for (int file = 0; file < 8; file++) {
            const char c = board[rank * 8 + file];
            if (!c) {
                gap++;
                continue;
            }
            if (gap) fen += char('0' + gap);
            gap = 0;
            fen += c;
        }
        // Writes a run of empty squares that reaches the h-file; without it a rank ending in
        // blanks would come out short.
        if (gap) fen += char('0' + gap);
        if (rank) fen += '/';
    }
    const bool white = rng() % 2;
    fen += white ? " w " : " b ";
    std::string rights;
    // A right is written only if king and rook stand on their home squares, and then with chance 3
    // in 4, so boards that look ready to castle but lack the right are produced too.
    if (board[Sq("e1")] == 'K' && board[Sq("h1")] == 'R' && rng() % 4) rights += 'K';
    if (board[Sq("e1")] == 'K' && board[Sq("a1")] == 'R' && rng() % 4) rights += 'Q';
    if (board[Sq("e8")] == 'k' && board[Sq("h8")] == 'r' && rng() % 4) rights += 'k';
    if (board[Sq("e8")] == 'k' && board[Sq("a8")] == 'r' && rng() % 4) rights += 'q';
    fen += rights.empty() ? "-" : rights;
    // An en-passant square behind a pawn that may just have made its double step.
    std::vector<int> eps;
    for (int f = 0; f < 8; f++) {
        // With White to move, a black pawn on d5 (35) has d6 (43) behind it and d7 (51) as its
        // start square; both must be empty for a double step to have been possible. With Black to
        // move the offsets are mirrored, from rank 4 down to ranks 3 and 2.
        const int pawn = white ? 32 + f : 24 + f, behind = white ? pawn + 8 : pawn - 8, start = white ? pawn + 16 : pawn - 16;
        if (board[pawn] == (white ? 'p' : 'P') && !board[behind] && !board[start]) eps.push_back(behind);
    }
    // One time in four the field stays "-" even though a candidate exists, so such pawns also
    // occur without an en-passant right.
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
std::vector<std::string> QuietPositions(int random_count, u64 seed) {
    // The fixed positions go in as they are; the validity and check filters below apply to the
    // random ones.
    std::vector<std::string> fens(std::begin(PERFT_FENS), std::end(PERFT_FENS));
    std::mt19937_64 rng(seed);
    // Rejection sampling: RandomFen may give a position that fails validation or has the mover in
    // check, and those are dropped without counting. The seed fixes the whole sequence, so a
    // failure can be repeated.
    while (int(fens.size()) < random_count + int(std::size(PERFT_FENS))) {
        const std::string fen = RandomFen(rng);
        if (Place(fen) && !InCheck(&root_position)) fens.push_back(fen);
    }
    // Strings are returned rather than positions because each candidate overwrote root_position;
    // the caller has to Place each one again.
    return fens;
}

// Copies up to, but not including, the 0 that ends a move list. A list without that terminator
// would be read past its end.
std::vector<u32> Entries(const u32* first) {
    std::vector<u32> out;
    for (const u32* p = first; *p; p++) out.push_back(*p);
    return out;
}
// Drops the sort value held above the move bits, so that scored entries can be compared with plain
// move words.
std::vector<u32> Moves(const std::vector<u32>& entries) {
    std::vector<u32> out;
    for (u32 e : entries) out.push_back(e & ENTRY_MOVE_BITS);
    return out;
}

// Every pseudo-legal move of the side to move (not in check), as bare moves.
std::vector<u32> AllMoves(Position* pos) {
    MoveList list;
    // The quiet moves are written from the end pointer of the captures, which replaces their
    // terminating 0 and leaves one continuous list. Starting GenQuiet anywhere else would hide or
    // overwrite moves.
    u32* end = GenCaptures(pos, list, ~0ULL);
    GenQuiet(pos, end);
    return Moves(Entries(list));
}

int PseudoLegal(Position* pos, u32 move) {
    return pos->white_to_move ? PseudoLegalWhite(pos, move) : PseudoLegalBlack(pos, move);
}
int See(Position* pos, u32 move) { return pos->white_to_move ? SeeWhite(pos, move) : SeeBlack(pos, move); }
u32 Next(Position* pos, MovePicker* mp) {
    return pos->white_to_move ? NextMoveWhite(pos, mp) : NextMoveBlack(pos, mp);
}
// exclude is a mask of destination squares that must not appear in the list. Passing all enemy men
// leaves moves to empty squares; taking the pawns out of the mask lets checking captures of pawns
// through.
u32* Checks(Position* pos, u32* list, u64 exclude) {
    return pos->white_to_move ? GenChecksWhite(pos, list, exclude) : GenChecksBlack(pos, list, exclude);
}
u32* Gains(Position* pos, u32* list, int threshold) {
    return pos->white_to_move ? GenGainWhite(pos, list, threshold) : GenGainBlack(pos, list, threshold);
}
// Masking with 7 lets one comparison serve pawns of both colours. Testing both edge ranks is
// enough, because a pawn can reach only the one ahead of it.
bool IsPromotionPush(const Position* pos, u32 m) {
    return (pos->board[MoveFrom(m)] & 7) == W_PAWN && (Rank(MoveTo(m)) == 0 || Rank(MoveTo(m)) == 7);
}
u64 EnemyMen(const Position* pos) { return pos->bitboards[pos->white_to_move ? BLACK_MEN : WHITE_MEN]; }


bool SideToMoveInCheck(const Position* pos) { return InCheck(pos); }

// Random legal games from the perft positions; visit sees every position on the way.
template <class Visit> void Playouts(u64 seed, int games, int plies, Visit visit) {
    std::mt19937_64 rng(seed);
    for (int g = 0; g < games; g++) {
        // Games cycle through the fixed positions: with 100 games and 17 positions the first 15
        // are started six times and the last two five times.
        Position* pos = Place(PERFT_FENS[g % std::size(PERFT_FENS)]);
        for (int ply = 0; ply < plies; ply++) {
            visit(pos);
            MoveList list;
            // A king in check needs the evasion generator; the captures-plus-quiet pair is used
            // for the other positions.
            if (InCheck(pos))
                GenEvasions(pos, list, ~0ULL);
            else
                GenQuiet(pos, GenCaptures(pos, list, ~0ULL));
            std::vector<u32> legal;
            for (u32* e = list; *e; e++) {
                Make(pos, *e & ENTRY_MOVE_BITS);
                // The attack data must be refreshed after Make and before the king test, otherwise
                // the test would judge the position before the move. This is what turns
                // pseudo-legal moves into legal ones.
                AttackInfo(pos);
                if (!MoverKingAttacked(pos)) legal.push_back(*e & ENTRY_MOVE_BITS);
                Undo(pos, *e & ENTRY_MOVE_BITS);
            }
            // Checkmate or stalemate ends the game early, so fewer than plies positions may be
            // visited.
            if (legal.empty()) break;
            // The chosen move is kept, and AttackInfo follows it so that the next visit and
            // InCheck see current attacks.
            Make(pos, legal[rng() % legal.size()]);
            AttackInfo(pos);
        }
    }
}
}  // namespace

TEST(PseudoLegal, AcceptsExactlyTheGeneratedMoves) {
    for (const std::string& fen : QuietPositions(1500, 7)) {
        Position* pos = Place(fen);
        ASSERT_TRUE(pos) << fen;
        const std::vector<u32> moves = AllMoves(pos);
        const std::set<u32> listed(moves.begin(), moves.end());
        // Sets drop duplicates, so equal sizes show that the generators list no move twice.
        ASSERT_EQ(listed.size(), moves.size()) << "duplicate move in " << fen;
        // Tries each 15-bit word: 8 kinds * 64 from-squares * 64 to-squares = 32768 per position.
        // Nonsense words must be refused as surely as listed ones are accepted, and the result
        // must be exactly 0 or 1 to equal the count in the set.
        for (u32 word = 0; word < 0x8000; word++)
            ASSERT_EQ(PseudoLegal(pos, word), int(listed.count(word))) << fen << " word " << std::hex << word;
    }
}

TEST(PseudoLegal, AcceptsExactlyTheGeneratedMovesAlongRandomGames) {
    int visited = 0;
    Playouts(31, 100, 40, [&](Position* pos) {
        // AllMoves pairs captures with quiet moves, which is the generator set for a side not in
        // check, so checked positions are skipped here.
        if (InCheck(pos)) return;
        visited++;
        const std::vector<u32> moves = AllMoves(pos);
        const std::set<u32> listed(moves.begin(), moves.end());
        ASSERT_EQ(listed.size(), moves.size());
        for (u32 word = 0; word < 0x8000; word++)
            ASSERT_EQ(PseudoLegal(pos, word), int(listed.count(word))) << "word " << std::hex << word;
    });
    // Of at most 100 * 40 = 4000 visits, more than 2000 must have been compared; this keeps the
    // test from passing on games that end early or sit in check.
    EXPECT_GT(visited, 2000);
}

TEST(PseudoLegal, EdgeCases) {
    struct Case {
        const char* fen;
        u32 move;
        int expected;
    };
    // Castling words are written in hex: 0x1106 is kind 1, from 4 (e1), to 6 (g1); 0x1102 goes to
    // c1, 0x1f3e is e8 to g8 and 0x1f3a e8 to c8. A rook attacking b1 does not forbid castling on
    // the queen's side, while one attacking c1 does. The edge cases use raw arithmetic: h2 is 15,
    // and 15 + 9 = 24 is a4, on the far side of the board.
    const Case cases[] = {
        // Mover of the other side, or nothing, on the from-square.
        {"4k3/8/8/8/8/8/4p3/4K2R w K - 0 1", Mv("e2e1"), 0},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", Mv("d4d5"), 0},
        // Onto the opponent's king.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", Mv("a1a8"), 1},
        {"8/8/8/8/4k3/4P3/8/4K3 w - - 0 1", Mv("e3e4"), 0},
        // Pawn steps and diagonals.
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", Mv("e2e4"), 0},
        {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", Mv("e2e4"), 0},
        {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", Mv("e2e3"), 1},
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", Mv("e2e3"), 0},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", Mv("e2d3"), 0},
        {"4k3/8/8/8/8/3n4/4P3/4K3 w - - 0 1", Mv("e2d3"), 1},
        {"4k3/8/8/8/8/3n4/4P3/4K3 w - - 0 1", Mv("e2d3", KIND_EP), 0},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", Mv("e5f6", KIND_EP), 1},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", Mv("e5f6"), 0},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", Mv("e5d6", KIND_EP), 0},
        {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2", Mv("e4d3", KIND_EP), 1},
        // En-passant kind on a non-pawn, or a pawn's straight step onto the square.
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", Mv("g1f3", KIND_EP), 0},
        {"4k3/8/8/1pP5/8/8/8/4K3 w - b6 0 1", Mv("c5b6", KIND_EP), 1},
        {"4k3/8/8/1pP5/8/8/8/4K3 w - b6 0 1", Mv("c5c6", KIND_EP), 0},
        // Pawn diagonals that would wrap round the board edge.
        {"4k3/8/8/8/8/p7/7P/4K3 w - - 0 1", MakeMoveWord(Sq("h2"), Sq("h2") + 9), 0},
        {"4k3/8/8/8/7p/P7/8/4K3 w - - 0 1", MakeMoveWord(Sq("a3"), Sq("a3") + 7), 0},
        {"4k3/p7/7P/8/8/8/8/4K3 b - - 0 1", MakeMoveWord(Sq("a7"), Sq("a7") - 9), 0},
        // Promotion kinds: exactly on the last rank, by pawns only.
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", Mv("b7b8"), 0},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", Mv("b7b8", KIND_PROMO_Q), 1},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", Mv("b7b8", KIND_PROMO_N), 1},
        {"4k3/8/1P6/8/8/8/8/4K3 w - - 0 1", Mv("b6b7", KIND_PROMO_Q), 0},
        {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", Mv("a1b3", KIND_PROMO_N), 0},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", Mv("a1a8", KIND_PROMO_R), 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", Mv("e1e2", KIND_PROMO_Q), 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", Mv("e1e2", 2), 0},
        // King steps onto attacked squares.
        {"4k3/8/8/8/8/8/5r2/4K3 w - - 0 1", Mv("e1f1"), 0},
        {"4k3/8/8/8/8/8/5r2/4K3 w - - 0 1", Mv("e1d2"), 0},
        {"4k3/8/8/8/8/8/5r2/4K3 w - - 0 1", Mv("e1d1"), 1},
        // Castling.
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", 0x1106, 1},
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", 0x1106, 0},
        {"4k3/8/8/8/8/8/8/4KB1R w K - 0 1", 0x1106, 0},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", Mv("e1g1"), 0},
        {"4k3/6r1/8/8/8/8/8/4K2R w K - 0 1", 0x1106, 0},
        {"4k3/5r2/8/8/8/8/8/4K2R w K - 0 1", 0x1106, 0},
        {"1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", 0x1102, 1},
        {"1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", 0x1102, 1},
        {"2r1k3/8/8/8/8/8/8/R3K3 w Q - 0 1", 0x1102, 0},
        {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", 0x1102, 0},
        {"4k3/4r3/8/8/8/8/8/4K2R w K - 0 1", 0x1106, 0},  // in check
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 0x1f3e, 1},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 0x1f3a, 1},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 0x1106, 0},
        // A castling kind on any other word.
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", Mv("e1f1", KIND_CASTLE), 0},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", Mv("h1g1", KIND_CASTLE), 0},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", Mv("e2e3", KIND_CASTLE), 0},
        // Blocked slider paths.
        {"4k3/8/8/8/8/2p5/8/B3K3 w - - 0 1", Mv("a1d4"), 0},
        {"4k3/8/8/8/8/2p5/8/B3K3 w - - 0 1", Mv("a1c3"), 1},
        {"4k3/8/8/8/P7/8/8/R3K3 w - - 0 1", Mv("a1a6"), 0},
        {"4k3/8/8/8/8/8/8/R2NK3 w - - 0 1", Mv("a1e1"), 0},
    };
    for (const Case& c : cases) {
        Position* pos = Place(c.fen);
        ASSERT_TRUE(pos) << c.fen;
        char text[8];
        EXPECT_EQ(PseudoLegal(pos, c.move), c.expected) << c.fen << " " << MoveNotation(c.move, text);
    }
}

TEST(Checks, ListedMovesArePseudoLegalAndStayOffExcludedSquares) {
    for (const std::string& fen : QuietPositions(600, 11)) {
        Position* pos = Place(fen);
        const u64 enemy = EnemyMen(pos);
        const u64 pawns = pos->bitboards[pos->white_to_move ? B_PAWN : W_PAWN];
        // Three masks: no captures at all, captures of pawns only, and nothing excluded.
        for (const u64 exclude : {enemy, enemy & ~pawns, u64(0)}) {
            MoveList list;
            Checks(pos, list, exclude);
            for (u32 move : Entries(list)) {
                // Anything above the low 12 bits would be a kind or a score, so castling, en
                // passant and promotions may not appear in this list.
                ASSERT_EQ(move & ~0xfffu, 0u) << fen;  // bare, ordinary moves
                ASSERT_TRUE(PseudoLegal(pos, move)) << fen << " " << std::hex << move;
                ASSERT_FALSE(exclude & square_bit[MoveTo(move)]) << fen;
            }
        }
    }
}

TEST(Checks, EveryListedMoveGivesCheck) {
    // Makes each listed move and asks whether the opponent's king is now attacked. Works on the
    // caller's board and leaves it restored, which Playouts relies on.
    auto verify = [](Position* pos) {
        const u64 enemy = EnemyMen(pos);
        const u64 pawns = pos->bitboards[pos->white_to_move ? B_PAWN : W_PAWN];
        const std::vector<u32> quiet = AllMoves(pos);
        for (const u64 exclude : {enemy, enemy & ~pawns}) {
            MoveList list;
            Checks(pos, list, exclude);
            for (u32 move : Entries(list)) {
                Make(pos, move);
                AttackInfo(pos);
                // After Make the side to move is the opponent, so this tests the king the move was
                // aimed at. AttackInfo has to come first.
                const bool check = SideToMoveInCheck(pos);
                // Undone before the assertion, so a failing check still leaves the position intact
                // for the rest of the playout.
                Undo(pos, move);
                char text[8];
                ASSERT_TRUE(check) << MoveNotation(move, text);
                // With all enemy men excluded, each destination must be an empty square, which
                // means no capture slipped in.
                if (exclude == enemy) {
                    ASSERT_EQ(pos->board[MoveTo(move)], EMPTY);
                }
            }
        }
    };
    for (const std::string& fen : QuietPositions(600, 37)) verify(Place(fen));
    Playouts(41, 100, 40, [&](Position* pos) {
        if (!InCheck(pos)) verify(pos);
    });
}

TEST(Checks, DiscoveredAndDirectCases) {
    struct Case {
        const char* fen;
        std::vector<const char*> moves;  // in generation order
    };
    // The comparison is exact, so it fixes the order and the repeats as well as the set. In the
    // knight case the first eight entries are the discovered checks and the last two are d6 and f6
    // again, from which the knight attacks e8 itself.
    const Case cases[] = {
        // A knight between our rook and their king: every jump, safe or not; the two jumps that also
        // check directly come again from the direct pass.
        {"4k3/8/8/8/4N3/8/3p4/4RK2 w - - 0 1",
         {"e4d2", "e4f2", "e4c3", "e4g3", "e4c5", "e4g5", "e4d6", "e4f6", "e4d6", "e4f6"}},
        // A pawn on the king's file: no push, its captures uncover.
        {"4k3/8/8/3p1p2/4P3/8/8/4RK2 w - - 0 1", {"e4f5", "e4d5"}},
        // A pawn push to a checking square needs a defender or a rook or queen behind it.
        {"8/8/3k4/8/4P3/8/8/K7 w - - 0 1", {}},
        {"8/8/3k4/8/4P3/8/8/K3R3 w - - 0 1", {"e1d1", "e4e5"}},
        {"8/8/3k4/8/4P3/5N2/8/K7 w - - 0 1", {"e4e5"}},
        {"8/8/8/3k4/8/8/4P3/K3R3 w - - 0 1", {"e1d1", "e2e4"}},
        {"k7/8/8/8/8/3p4/4P3/K7 b - - 0 1", {}},
        {"8/8/8/8/3k4/8/3p4/K7 b - - 0 1", {}},
    };
    for (const Case& c : cases) {
        Position* pos = Place(c.fen);
        ASSERT_TRUE(pos) << c.fen;
        MoveList list;
        // Enemy men without their pawns are excluded, which is why captures such as e4d2, e4f5 and
        // e4d5 can be expected above.
        Checks(pos, list, EnemyMen(pos) & ~pos->bitboards[pos->white_to_move ? B_PAWN : W_PAWN]);
        std::vector<u32> expected;
        for (const char* m : c.moves) expected.push_back(Mv(m));
        EXPECT_EQ(Entries(list), expected) << c.fen;
    }
}

TEST(Gains, ReachTheThresholdBestFirstWithoutCastlingOrPromotions) {
    std::mt19937_64 rng(5);
    for (const std::string& fen : QuietPositions(200, 13)) {
        Position* pos = Place(fen);
        ResetPositionalGains();
        const std::vector<u32> moves = AllMoves(pos);
        // Gains from -100 to 99, keyed by piece, from and to. The four promotions of one pawn step
        // share a slot, so the last value written stands for all of them.
        for (u32 m : moves) *PositionalGain(pos, pos->board[MoveFrom(m)], m) = i16(int(rng() % 200) - 100);
        // The threshold is at least 1, so every expected gain is positive and can be shifted into
        // the upper half of an entry.
        const int threshold = 1 + int(rng() % 60);
        MoveList list;
        u32* end = Gains(pos, list, threshold);
        const std::vector<u32> gains = Entries(list);
        // The returned pointer must stand on the terminating 0, just past the last entry.
        ASSERT_EQ(end - list, std::ptrdiff_t(gains.size()));
        // Ascending when read backwards means best first. Whole entries are compared, so equal
        // gains fall in descending order of move word.
        ASSERT_TRUE(std::is_sorted(gains.rbegin(), gains.rend())) << fen;
        std::set<u32> expected;
        for (u32 m : moves) {
            // Read back from the table rather than remembered from the draw, because moves sharing
            // a slot may have overwritten one another.
            const int gain = *PositionalGain(pos, pos->board[MoveFrom(m)], m);
            const bool quiet = pos->board[MoveTo(m)] == EMPTY && MoveKind(m) == KIND_NORMAL &&
                               !IsPromotionPush(pos, m);
            // An entry is the gain in the upper 16 bits plus the bare move: a gain of 40 for g1f3
            // (6 * 64 + 21 = 405) gives 40 * 65536 + 405 = 2621845.
            if (quiet && gain >= threshold) expected.insert((u32(gain) << 16) + m);
        }
        ASSERT_EQ(std::set<u32>(gains.begin(), gains.end()), expected) << fen;
        // Above every gain: nothing.
        Gains(pos, list, 101);
        ASSERT_EQ(list[0], 0u);
    }
    // The table is global, so it is cleared for the tests that follow.
    ResetPositionalGains();
}

TEST(Gains, ReadTheRowsOfThePositionsThread) {
    Position* pos = Place("4k3/8/8/8/8/8/8/4K1N1 w - - 0 1");
    ResetPositionalGains();
    const u32 move = Mv("g1f3");
    // Selects row 3 of the gain table. A row holds 16 pieces * 4096 from-to pairs = 65536 slots,
    // which is where the shift by 16 in the index below comes from.
    pos->thread_index = 3;
    *PositionalGain(pos, W_KNIGHT, move) = 40;
    EXPECT_EQ(positional_gains[(3 << 16) + W_KNIGHT * 4096 + (move & 0xfff)], 40);
    MoveList list;
    Gains(pos, list, 10);
    EXPECT_EQ(list[0], (40u << 16) + move);
    EXPECT_EQ(list[1], 0u);
    // Row 0 was never written, so the same query now finds nothing. This also puts the shared
    // position back on thread 0.
    pos->thread_index = 0;
    Gains(pos, list, 10);
    EXPECT_EQ(list[0], 0u);
    ResetPositionalGains();
}

TEST(History, UpdateArithmeticAtItsLimits) {
    u16 h = HISTORY_START;
    HistoryBonus(&h, 20);
    // A bonus moves the value towards 0xFF00 by depth/256 of the remaining distance: 63232 * 20 >>
    // 8 = 4940, so 2048 becomes 6988.
    EXPECT_EQ(h, 2048 + ((0xFF00 - 2048) * 20 >> 8));
    EXPECT_GT(h, 3 * 2048);
    const u16 before = h;
    HistoryMalus(&h, 20);
    // A malus takes away depth/256 of the value itself: 6988 * 20 >> 8 = 545, leaving 6443.
    EXPECT_EQ(h, before - (before * 20 >> 8));

    struct Case {
        u16 start;
        int depth;
        bool bonus;
        u16 expected;
    };
    // At depth 256 the step covers the whole distance, so one update reaches the limit. Near the
    // top the shift rounds to nothing: from 0xFEFF at depth 1 the step is 1 * 1 >> 8 = 0. From
    // 0xFF00 a malus of depth 1 takes 65280 >> 8 = 255.
    const Case cases[] = {
        {0xFF00, 20, true, 0xFF00},  {0xFF00, 256, true, 0xFF00}, {0, 256, true, 0xFF00},
        {0, 20, false, 0},           {0xFF00, 256, false, 0},     {1000, 0, true, 1000},
        {1000, 0, false, 1000},      {0xFEFF, 1, true, 0xFEFF},   {0xFF00, 1, false, 0xFF00 - 255},
        // Depths beyond 256 half-plies, or negative, must not leave the range.
        {0, 400, true, 0xFF00},      {0xFF00, 400, false, 0},     {5000, -3, true, 5000},
        {5000, -3, false, 5000},
    };
    for (const Case& c : cases) {
        u16 v = c.start;
        c.bonus ? HistoryBonus(&v, c.depth) : HistoryMalus(&v, c.depth);
        EXPECT_EQ(v, c.expected) << c.start << " " << c.depth << " " << c.bonus;
    }
    // Long runs stay inside 0..0xFF00.
    std::mt19937 rng(3);
    u16 v = HISTORY_START;
    for (int i = 0; i < 100000; i++) {
        // Depths run from 0 to 299, so some exceed 256. The upper bound also catches a slip of up
        // to 255 below zero, since an unsigned 16-bit value would wrap to more than 0xFF00.
        rng() % 2 ? HistoryBonus(&v, int(rng() % 300)) : HistoryMalus(&v, int(rng() % 300));
        ASSERT_LE(v, 0xFF00);
    }
}

TEST(History, ResetsAndThreadRows) {
    Position* pos = Place("4k3/8/8/8/8/8/8/4K1N1 w - - 0 1");
    pos->thread_index = 5;
    HistoryGood(pos, Mv("g1f3"), 20);
    // The index is thread * 1024 + piece * 64 + destination, 16 pieces of 64 squares per thread.
    // Both expectations count on the slots still holding HISTORY_START when the test begins;
    // thread 0 must not change.
    EXPECT_EQ(history_table[5 * 1024 + W_KNIGHT * 64 + Sq("f3")], 2048 + ((0xFF00 - 2048) * 20 >> 8));
    EXPECT_EQ(history_table[0 * 1024 + W_KNIGHT * 64 + Sq("f3")], HISTORY_START);
    pos->thread_index = 0;
    // Dirties the highest slot of row 11, 11 * 65536 + 65535 = 786431, so that a reset covering
    // too few rows shows up in the sweep below.
    positional_gains[(11 << 16) + 15 * 4096 + 4095] = 7;
    ResetHistory();
    ResetPositionalGains();
    // The sizes are in bytes and the entries take two bytes each, hence the division.
    for (size_t i = 0; i < HISTORY_BYTES / 2; i++) ASSERT_EQ(history_table[i], HISTORY_START);
    for (size_t i = 0; i < GAINS_BYTES / 2; i++) ASSERT_EQ(positional_gains[i], 0);
}

TEST(History, CheckmateScore) {
    struct Case {
        const char* fen;
        int height;
        int expected;
    };
    // A mate scores 64 * height - 30000, so at height 5 it is 320 - 30000 = -29680 and a mate
    // further from the root is less bad for the mated side. If a legal evasion exists the result
    // is 0; a pinned interposer does not count as one.
    const Case cases[] = {
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 0, -30000},      // back rank, only king moves, all attacked
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 5, 64 * 5 - 30000},
        {"R5k1/5ppp/8/8/8/8/2r5/6K1 b - - 0 1", 3, 0},         // one interposition
        {"R5k1/6pp/3Nb3/8/2B5/8/8/6K1 b - - 0 1", 2, 128 - 30000},  // the interposer is pinned
        {"R5k1/6pp/4b3/8/2B5/8/8/6K1 b - - 0 1", 2, 0},        // the king escapes to f7
        {"6k1/8/8/8/8/8/5PPP/r5K1 w - - 0 1", 1, 64 - 30000},
        {"6k1/8/8/8/8/8/R4PPP/r5K1 w - - 0 1", 1, 0},  // the rook takes the checker
    };
    for (const Case& c : cases) {
        Position* pos = Place(c.fen);
        ASSERT_TRUE(pos) << c.fen;
        ASSERT_TRUE(InCheck(pos)) << c.fen;
        pos->height = u8(c.height);
        // CheckmateScore must hand the position back at the same ply entry, so the pointer is
        // compared before and after.
        const PlyState* before = pos->ply;
        EXPECT_EQ(CheckmateScore(pos), c.expected) << c.fen;
        EXPECT_EQ(pos->ply, before);
        // root_position is shared, so the height is cleared for whatever uses it next.
        pos->height = 0;
    }
}

TEST(History, KillerUpdateAndQuietTest) {
    // Starts zeroed, so the first update shows the old empty killer1 being shifted into killer2.
    PlyState ps{};
    UpdateKillers(&ps, Mv("g1f3"));
    EXPECT_EQ(ps.killer1, Mv("g1f3"));
    EXPECT_EQ(ps.killer2, 0);
    UpdateKillers(&ps, Mv("b1c3"));
    EXPECT_EQ(ps.killer1, Mv("b1c3"));
    EXPECT_EQ(ps.killer2, Mv("g1f3"));
    UpdateKillers(&ps, Mv("b1c3"));  // a repeat of killer1 changes nothing
    EXPECT_EQ(ps.killer1, Mv("b1c3"));
    EXPECT_EQ(ps.killer2, Mv("g1f3"));

    // g1 is empty here, yet g1f3 must count as quiet: IsQuietMove looks at the kind and the
    // destination, and does not ask whether the move can be played. Castling is quiet as well,
    // while en passant is not, although its destination is empty.
    Position* pos = Place("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQK2R w KQkq f6 0 3");
    EXPECT_TRUE(IsQuietMove(pos, Mv("g1f3")));
    EXPECT_TRUE(IsQuietMove(pos, 0x1106));
    EXPECT_FALSE(IsQuietMove(pos, Mv("e5f6", KIND_EP)));
    // Both b8 and c8 are empty, so it is the promotion kind alone that makes these moves not
    // quiet.
    pos = Place("3rk3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_FALSE(IsQuietMove(pos, Mv("b7b8", KIND_PROMO_N)));
    EXPECT_FALSE(IsQuietMove(pos, Mv("b7c8", KIND_PROMO_Q)));
    pos = Place("4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1");
    EXPECT_FALSE(IsQuietMove(pos, Mv("d1d5")));
}

namespace {
// A move as handed out, with the picker's stage read just after the call. The picker may already
// have advanced by then: the hash move is recorded under STAGE_GEN_CAPTURES, killer1 under
// STAGE_KILLER2 and killer2 under STAGE_GEN_QUIET.
struct Yield {
    u32 entry;
    int stage;
};
std::vector<Yield> RunPicker(Position* pos, MovePicker* mp) {
    std::vector<Yield> out;
    // The bound stops a picker that never returns 0 from hanging the test.
    for (int guard = 0; guard < 2 * MOVE_LIST_SIZE; guard++) {
        const u32 e = Next(pos, mp);
        if (!e) break;
        out.push_back({e, mp->stage});
    }
    return out;
}

// A random word, a word from the list, or none.
u32 RandomPick(std::mt19937_64& rng, const std::vector<u32>& moves, bool quiet_kinds) {
    // One time in four no move, one in four an arbitrary word that the picker may have to refuse,
    // and otherwise a listed move, or 0 when the list is empty. With quiet_kinds the mask keeps 13
    // bits, limiting the random word to kinds 0 and 1, so no en-passant or promotion word becomes
    // a killer.
    switch (rng() % 4) {
    case 0:
        return 0;
    case 1:
        return quiet_kinds ? u32(rng() & 0x1fff) : u32(rng() & ENTRY_MOVE_BITS);
    default:
        return moves.empty() ? 0 : moves[rng() % moves.size()];
    }
}
}  // namespace

TEST(Picker, FullSetYieldsEveryMoveOnceInStageOrder) {
    std::mt19937_64 rng(17);
    for (const std::string& fen : QuietPositions(1500, 19)) {
        Position* pos = Place(fen);
        const std::vector<u32> moves = AllMoves(pos);
        std::vector<u32> quiet_moves;
        for (u32 m : moves)
            if (IsQuietMove(pos, m)) quiet_moves.push_back(m);
        MovePicker mp;
        mp.stage = STAGE_HASH;
        mp.hash_move = RandomPick(rng, moves, false);
        mp.bad_count = 0;
        mp.cursor = 0;
        // Killers are quiet moves, two different ones (or none).
        pos->ply->killer1 = u16(RandomPick(rng, quiet_moves, true));
        // Redraws until killer2 differs from killer1 or is 0; since 0 can always be drawn, the
        // loop ends.
        do pos->ply->killer2 = u16(RandomPick(rng, quiet_moves, true));
        while (pos->ply->killer2 && pos->ply->killer2 == pos->ply->killer1);
        const std::vector<Yield> got = RunPicker(pos, &mp);
        ASSERT_EQ(mp.stage, STAGE_BAD_CAPTURES) << fen;
        // Asking again after the end must keep giving 0.
        ASSERT_EQ(Next(pos, &mp), 0u) << "a second 0";

        std::vector<u32> got_moves;
        for (const Yield& y : got) got_moves.push_back(y.entry & ENTRY_MOVE_BITS);
        std::vector<u32> sorted_got = got_moves, sorted_all = moves;
        std::sort(sorted_got.begin(), sorted_got.end());
        std::sort(sorted_all.begin(), sorted_all.end());
        // Comparing sorted lists rather than sets exposes a move handed out twice as well as one
        // lost or invented.
        ASSERT_EQ(sorted_got, sorted_all) << fen;

        // Stage order and what each stage hands out.
        int last_stage = 0;
        u32 last_entry = ~0u;
        const bool hash_ok = mp.hash_move && PseudoLegal(pos, mp.hash_move);
        for (size_t i = 0; i < got.size(); i++) {
            const Yield& y = got[i];
            ASSERT_GE(y.stage, last_stage) << fen;
            // Entries descend only within a stage, so the bound starts afresh at the highest value
            // when the stage changes.
            if (y.stage != last_stage) last_entry = ~0u;
            last_stage = y.stage;
            const u32 move = y.entry & ENTRY_MOVE_BITS;
            switch (y.stage) {
            case STAGE_GEN_CAPTURES:
                // The hash move comes first and bare, without score bits, and only if it passed
                // the pseudo-legal test.
                ASSERT_TRUE(hash_ok && i == 0 && y.entry == mp.hash_move);
                break;
            case STAGE_GOOD_CAPTURES:
                // A capture is good either by its class bits alone or, without them, by passing
                // the exchange evaluation. Captures with neither must wait for STAGE_BAD_CAPTURES.
                ASSERT_TRUE((y.entry & CAPTURE_CLASS_MASK) || See(pos, move)) << fen;
                ASSERT_LT(y.entry, last_entry) << fen;  // best first
                ASSERT_NE(move, mp.hash_move);
                break;
            case STAGE_KILLER2:
                ASSERT_EQ(y.entry, pos->ply->killer1);
                break;
            case STAGE_GEN_QUIET:
                ASSERT_EQ(y.entry, pos->ply->killer2);
                break;
            case STAGE_QUIET:
                ASSERT_LT(y.entry, last_entry) << fen;
                // No history has been recorded for these moves, so all quiet scores tie at
                // HISTORY_START and the order comes from the move word. The check depends on the
                // global table being in its starting state.
                ASSERT_TRUE(y.entry >> 16 == HISTORY_START);
                break;
            case STAGE_BAD_CAPTURES:
                ASSERT_FALSE(y.entry & CAPTURE_CLASS_MASK);
                ASSERT_FALSE(See(pos, move)) << fen;
                ASSERT_LT(y.entry, last_entry) << fen;
                break;
            default:
                FAIL() << "stage " << y.stage;
            }
            if (y.stage != STAGE_KILLER2 && y.stage != STAGE_GEN_QUIET) last_entry = y.entry;
        }
        // The cursor has passed over each capture that was set aside as bad, so none is left
        // behind.
        ASSERT_EQ(mp.cursor, u32(mp.bad_count)) << fen;
    }
}

TEST(Picker, CaptureAndCheckSets) {
    std::mt19937_64 rng(23);
    for (const std::string& fen : QuietPositions(800, 29)) {
        Position* pos = Place(fen);
        const std::vector<u32> moves = AllMoves(pos);
        const u64 enemy = EnemyMen(pos);
        const u64 pawns = pos->bitboards[pos->white_to_move ? B_PAWN : W_PAWN];
        ResetPositionalGains();
        for (u32 m : moves) *PositionalGain(pos, pos->board[MoveFrom(m)], m) = i16(int(rng() % 100) - 50);
        // Runs the two sets on each position: hash move, captures and checks, and for
        // STAGE_CCG_HASH also quiet moves with a large enough gain.
        for (int set : {STAGE_CC_HASH, STAGE_CCG_HASH}) {
            MovePicker mp;
            mp.stage = set;
            mp.hash_move = RandomPick(rng, moves, false);
            mp.cursor = 0;
            mp.targets = rng() % 2 ? enemy : enemy & ~pawns;
            mp.gain_threshold = 1 + int(rng() % 30);
            // Only the first set obeys mp.targets; the second is expected to take captures of any
            // enemy man, whatever was stored there.
            const u64 targets = set == STAGE_CC_HASH ? mp.targets : enemy;

            // What the stages should hand out, in order.
            std::vector<u32> expected;
            const bool hash_ok = mp.hash_move && PseudoLegal(pos, mp.hash_move);
            if (hash_ok) expected.push_back(mp.hash_move);
            MoveList list;
            u32* end = pos->white_to_move ? GenCapturesWhite(pos, list, targets) : GenCapturesBlack(pos, list, targets);
            std::vector<u32> captures = Entries(list);
            // Whole entries are sorted in descending order, so the score decides first and the
            // move word breaks ties.
            std::stable_sort(captures.begin(), captures.end(), std::greater<u32>());
            for (u32 e : captures)
                if ((e & ENTRY_MOVE_BITS) != mp.hash_move) expected.push_back(e);
            (void)end;
            Checks(pos, list, targets);
            // Checks and gains are appended unfiltered: the hash move is left out of the captures
            // alone, so a quiet hash move that gives check is expected a second time here. The
            // capture targets serve as the excluded squares, so the two lists do not overlap on
            // ordinary captures.
            for (u32 e : Entries(list)) expected.push_back(e);
            if (set == STAGE_CCG_HASH) {
                Gains(pos, list, mp.gain_threshold);
                for (u32 e : Entries(list)) expected.push_back(e);
            }

            const std::vector<Yield> got = RunPicker(pos, &mp);
            std::vector<u32> got_entries;
            for (const Yield& y : got) got_entries.push_back(y.entry);
            ASSERT_EQ(got_entries, expected) << fen << " set " << set;
            ASSERT_EQ(mp.stage, set == STAGE_CC_HASH ? STAGE_CC_CHECKS : STAGE_CCG_GAINS);
            ASSERT_EQ(Next(pos, &mp), 0u);
            for (const Yield& y : got) {
                const u32 m = y.entry & ENTRY_MOVE_BITS;
                // En passant and promotions are exempt from the target mask, since their
                // destination may be an empty square.
                if (y.stage == STAGE_CC_CAPTURES && !(MoveKind(m) == KIND_EP || IsPromotion(m))) {
                    ASSERT_TRUE(mp.targets & square_bit[MoveTo(m)]) << fen;
                }
            }
        }
    }
    ResetPositionalGains();
}

TEST(Picker, PreparedListExhaustedAndEdgeCases) {
    Position* pos = Place(START_FEN);
    MovePicker mp;
    mp.stage = STAGE_PREPARED;
    mp.cursor = 0;
    // Has bits above the move word, to show that a prepared list is handed out untouched and in
    // the order stored.
    mp.moves[0] = 0x12345;
    mp.moves[1] = Mv("e2e4");
    mp.moves[2] = 0;
    EXPECT_EQ(Next(pos, &mp), 0x12345u);
    EXPECT_EQ(mp.cursor, 1u);
    EXPECT_EQ(Next(pos, &mp), Mv("e2e4"));
    EXPECT_EQ(Next(pos, &mp), 0u);
    EXPECT_EQ(Next(pos, &mp), 0u);  // stays on the final 0
    EXPECT_EQ(mp.stage, STAGE_PREPARED);
    mp.stage = STAGE_DONE;
    EXPECT_EQ(Next(pos, &mp), 0u);
    // A stage number the picker does not know must yield 0 as well.
    mp.stage = 99;
    EXPECT_EQ(Next(pos, &mp), 0u);

    // No captures, no killers: hash move first (stage 1), else the best quiet move (stage 5).
    mp = MovePicker{};
    // A value-initialised picker starts at the hash stage, so setting the hash move is all the
    // preparation needed.
    mp.hash_move = Mv("d2d4");
    EXPECT_EQ(Next(pos, &mp), Mv("d2d4"));
    EXPECT_EQ(mp.stage, STAGE_GEN_CAPTURES);
    const u32 first_quiet = Next(pos, &mp);
    // History scores tie here, so the largest move word wins: h2h4 is 15 * 64 + 31 = 991, ahead of
    // h2h3 with 983.
    EXPECT_EQ(first_quiet & ENTRY_MOVE_BITS, Mv("h2h4"));
    EXPECT_EQ(mp.stage, STAGE_QUIET);
    EXPECT_EQ(mp.cursor, 1u);
    mp = MovePicker{};
    mp.hash_move = Mv("d2d5");  // not pseudo-legal: never returned
    EXPECT_EQ(Next(pos, &mp) & ENTRY_MOVE_BITS, Mv("h2h4"));
    EXPECT_EQ(mp.stage, STAGE_QUIET);

    // A pseudo-legal hash move is removed from the quiet list even when it is offered first.
    mp = MovePicker{};
    mp.hash_move = Mv("h2h4");
    EXPECT_EQ(Next(pos, &mp), Mv("h2h4"));
    EXPECT_EQ(Next(pos, &mp) & ENTRY_MOVE_BITS, Mv("h2h3"));

    // Every capture loses: none at stage 2, all at stage 6 after the quiet moves, best first.
    pos = Place("4k3/8/1p1p4/2p5/8/8/8/2Q1K3 w - - 0 1");
    mp = MovePicker{};
    std::vector<Yield> got = RunPicker(pos, &mp);
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got.back().stage, STAGE_BAD_CAPTURES);
    // The black pawns on b6 and d6 both guard c5, so the queen would be lost for a pawn.
    EXPECT_EQ(got.back().entry & ENTRY_MOVE_BITS, Mv("c1c5"));
    for (const Yield& y : got) EXPECT_NE(y.stage, STAGE_GOOD_CAPTURES);
    EXPECT_EQ(mp.stage, STAGE_BAD_CAPTURES);
    mp.stage = STAGE_DONE;
    EXPECT_EQ(Next(pos, &mp), 0u);

    // Killer equal to the hash move, a killer onto an occupied square: not offered again.
    pos = Place(START_FEN);
    mp = MovePicker{};
    mp.hash_move = Mv("g1f3");
    pos->ply->killer1 = u16(Mv("g1f3"));
    pos->ply->killer2 = u16(Mv("b1d2"));
    got = RunPicker(pos, &mp);
    // The start position has 16 pawn moves and 4 knight moves. g1f3 is counted once although it is
    // both hash move and killer, and b1d2 is refused because a white pawn stands on d2.
    EXPECT_EQ(got.size(), 20u);
    EXPECT_EQ(got[0].entry, Mv("g1f3"));
    EXPECT_EQ(got[1].stage, STAGE_QUIET);
    // Clears the killers in the shared ply entry so they do not reach the cases below.
    pos->ply->killer1 = pos->ply->killer2 = 0;

    // The capture-and-check set without the enemy pawns: no pawn captures at stage 9, but a checking
    // capture of a pawn at stage 10.
    pos = Place("4k3/3p4/8/1B6/8/8/8/3RK3 w - - 0 1");
    mp = MovePicker{};
    mp.stage = STAGE_CC_HASH;
    // Black has only a king and a pawn, so with the pawn masked out no capture is left for the
    // capture stage. The bishop's b5d7 must then arrive through the check generator, which
    // excludes the same mask.
    mp.targets = pos->bitboards[BLACK_MEN] & ~pos->bitboards[B_PAWN];
    got = RunPicker(pos, &mp);
    bool checking_capture = false;
    for (const Yield& y : got) {
        EXPECT_NE(y.stage, STAGE_CC_CAPTURES);
        if ((y.entry & ENTRY_MOVE_BITS) == Mv("b5d7")) checking_capture = y.stage == STAGE_CC_CHECKS;
    }
    EXPECT_TRUE(checking_capture);

    // No pseudo-legal move at all: 0 at once, stage 6.
    pos = Place("8/8/8/8/8/p7/P1k5/K7 w - - 0 1");
    ASSERT_TRUE(pos);
    mp = MovePicker{};
    EXPECT_EQ(Next(pos, &mp), 0u);
    EXPECT_EQ(mp.stage, STAGE_BAD_CAPTURES);
}
