// Pseudo-legality of moves against the generators.
#include "ordering_helpers.h"

using namespace ordering_test;

// Tries every 15-bit word, which covers each combination of target, origin and kind (6 + 6 + 3
// bits). PseudoLegal is thus held to the generators both ways: it must accept what they list and
// refuse everything else.
TEST(PseudoLegal, AcceptsExactlyTheGeneratedMoves) {
    for (const std::string& fen : QuietPositions(1500, 7)) {
        Position* pos = Place(fen);
        ASSERT_TRUE(pos) << fen;
        const std::vector<u32> moves = AllMoves(pos);
        // The set gives quick lookups, and its size reveals a move generated twice, which would be
        // lost in it.
        const std::set<u32> listed(moves.begin(), moves.end());
        ASSERT_EQ(listed.size(), moves.size()) << "duplicate move in " << fen;
        // count gives 0 or 1, so PseudoLegal must return exactly 1 for a move, not just a nonzero
        // value.
        for (u32 word = 0; word < 0x8000; word++)
            ASSERT_EQ(PseudoLegal(pos, word), int(listed.count(word))) << fen << " word " << std::hex << word;
    }
}

TEST(PseudoLegal, AcceptsExactlyTheGeneratedMovesAlongRandomGames) {
    int visited = 0;
    Playouts(31, 100, 40, [&](Position* pos) {
        // Positions in check are neither compared nor counted in visited.
        if (InCheck(pos)) return;
        visited++;
        const std::vector<u32> moves = AllMoves(pos);
        const std::set<u32> listed(moves.begin(), moves.end());
        // A failed ASSERT inside the lambda leaves only this callback, not the whole test.
        ASSERT_EQ(listed.size(), moves.size());
        for (u32 word = 0; word < 0x8000; word++)
            ASSERT_EQ(PseudoLegal(pos, word), int(listed.count(word))) << "word " << std::hex << word;
    });
    // Guards against a run that passes because too few positions were compared.
    EXPECT_GT(visited, 2000);
}

TEST(PseudoLegal, EdgeCases) {
    struct Case {
        const char* fen;
        // Mostly built from square names. Castling is given as a raw word, and the wrap-round pawn
        // moves by adding to a square number.
        u32 move;
        int expected;
    };
    // The castling word 0x1106 is kind 1, origin 4 (e1) and target 6 (g1); 0x1102 goes to c1, and
    // 0x1f3e and 0x1f3a are black's pair from e8. An attack on b1 does not prevent castling to c1,
    // as the king never crosses b1, but a piece standing there does. In the wrap cases h2 is 15
    // and 15 + 9 = 24 is a4, a3 is 16 and 16 + 7 = 23 is h3, and a7 is 48 and 48 - 9 = 39 is h5.
    // King steps onto attacked squares are refused here, not left to a later legality test.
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
        // Stops the test on a position that cannot be set up, since the next step reads it; a
        // wrong answer from PseudoLegal lets the remaining cases run.
        ASSERT_TRUE(pos) << c.fen;
        char text[8];
        EXPECT_EQ(PseudoLegal(pos, c.move), c.expected) << c.fen << " " << MoveNotation(c.move, text);
    }
}
