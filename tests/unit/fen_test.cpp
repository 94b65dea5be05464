#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../support/support.h"
#include "board/fen.h"
#include "board/make.h"
#include "board/setup.h"
#include "control/position_command.h"

namespace {

// Runs the position command on t; returns what it printed.
std::string Command(TestPosition& t, const std::string& text) {
    std::vector<char> line = CommandLine(text);
    return Captured([&] { PositionCommand(&t.pos, line.data()); });
}

}  // namespace

TEST(Fen, RoundTrips) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0",
        "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b Kq d3 17",
        "4k3/8/8/8/8/8/8/4K3 b - - 99",
    };
    TestPosition t;
    for (const char* fen : fens) {
        EXPECT_EQ(Command(t, std::string("fen ") + fen + " 1"), "");
        EXPECT_EQ(position_valid, 1);
        EXPECT_EQ(FenOf(t.pos), fen);
    }
}

TEST(Fen, CastlingFields) {
    const struct {
        const char* field;
        int rights;
    } cases[] = {{"KQkq", 15}, {"Qkq", 14}, {"Kkq", 13}, {"kq", 12}, {"KQq", 11}, {"Qq", 10}, {"Kq", 9}, {"q", 8},
                 {"KQk", 7},   {"Qk", 6},   {"Kk", 5},   {"k", 4},   {"KQ", 3},   {"Q", 2},   {"K", 1},  {"-", 0}};
    TestPosition t;
    for (const auto& c : cases) {
        Command(t, std::string("fen r3k2r/8/8/8/8/8/8/R3K2R w ") + c.field + " - 0 1");
        EXPECT_EQ(t.pos.ply->castling, c.rights) << c.field;
    }
    EXPECT_EQ(Command(t, "fen 4k3/8/8/8/8/8/8/4K2R w KQ - 0 1"), "info string errore posizionale: arrocco illegale\n");
    EXPECT_EQ(position_valid, 0);
}

TEST(Fen, EnPassantFieldKeptOnlyWhenACaptureIsPossible) {
    const struct {
        const char* fen;
        const char* kept;  // nullptr: none
    } cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "d6"},
        {"4k3/8/8/4pP2/8/8/8/4K3 w - e6 0 1", "e6"},
        {"4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1", nullptr},     // no White pawn beside
        {"4k3/8/8/3pP3/8/8/8/4K3 w - e6 0 1", nullptr},    // no Black pawn in front of e6
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", nullptr},  // the square is occupied
        {"4k3/8/8/8/3pP3/8/8/4K3 w - d5 0 1", nullptr},    // wrong rank for White to move
        {"4k3/8/8/pP6/8/8/8/4K3 w - a6 0 1", "a6"},
        {"4k3/8/8/Pp6/8/8/8/4K3 w - a6 0 1", nullptr},  // a-file: nothing wraps round from the h-file
        {"4k3/8/8/6pP/8/8/8/4K3 w - h6 0 1", nullptr},
        {"4k3/8/8/6Pp/8/8/8/4K3 w - h6 0 1", "h6"},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "d3"},
        {"4k3/8/8/8/3Pp3/8/8/4K3 w - d3 0 1", nullptr},
        {"4k3/8/8/8/Pp6/8/8/4K3 b - a3 0 1", "a3"},
        {"4k3/8/8/8/7P/8/8/p3K3 b - h3 0 1", nullptr},
        {"4k3/8/8/8/8/8/8/4K3 w - a1 0 1", nullptr},
    };
    TestPosition t;
    for (const auto& c : cases) {
        Command(t, std::string("fen ") + c.fen);
        EXPECT_EQ(t.pos.ply->ep_square, c.kept ? Sq(c.kept) : 0) << c.fen;
    }
}

TEST(Fen, CountersAndShortTexts) {
    TestPosition t;
    // The halfmove clock saturates; a "+" belongs to the number, a negative count reads as 0.
    const struct {
        const char* field;
        int rule50;
    } clocks[] = {
        {"300", 255}, {"99999999999999999999", 255},
        {"37", 37},   {"+99", 99},
        {"+0", 0},    {"+", 0},
        {"++5", 0},   {"-5", 0},
        {"7x", 7},
    };
    for (const auto& c : clocks) {
        Command(t, std::string("fen 4k3/8/8/8/8/8/8/4K3 w - - ") + c.field + " 1");
        EXPECT_EQ(t.pos.ply->rule50, c.rule50) << c.field;
    }
    // Missing counters read as 0.
    Command(t, "fen 4k3/8/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(t.pos.ply->rule50, 0);
    EXPECT_EQ(position_valid, 1);
    // A castling field "-" also serves as the missing en-passant field.
    Command(t, "fen 4k3/8/8/8/8/8/8/4K3 b -");
    EXPECT_EQ(position_valid, 1);
    EXPECT_EQ(t.pos.white_to_move, 0);
    // A rank may end early; reading stops at the end of the first rank.
    Command(t, "fen 4k/8/8/8/8/8/8/4K3junk w - - 0 1");
    EXPECT_EQ(position_valid, 1);
    EXPECT_EQ(t.pos.board[Sq("e8")], B_KING);
    EXPECT_EQ(t.pos.board[Sq("e1")], W_KING);
    // Placement ending before the first rank leaves the rest empty; validation reports the missing king.
    EXPECT_EQ(Command(t, "fen 4k3/8 w - - 0 1"), "info string errore posizionale: re bianco != 1\n");
}

TEST(Fen, PositionCommandKeepsTheGameOnTheStack) {
    TestPosition t;
    EXPECT_EQ(Command(t, "startpos moves e2e4 e7e5"), "");
    EXPECT_EQ(t.pos.white_to_move, 1);
    EXPECT_EQ(t.pos.ply, t.pos.ply_stack + 3);
    EXPECT_EQ(t.pos.height, 0);
    EXPECT_EQ(t.pos.key_count, 0);
    EXPECT_EQ(t.pos.ply_stack[2].move, MakeMoveWord(Sq("e2"), Sq("e4")));
    EXPECT_EQ(t.pos.ply_stack[3].move, MakeMoveWord(Sq("e7"), Sq("e5")));
    EXPECT_EQ(t.pos.board[Sq("e5")], B_PAWN);

    // Blanks and tabs between moves; castling, promotion and en passant from text.
    EXPECT_EQ(Command(t, "fen r3k2r/6P1/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1 moves  e5d6\te8c8 e1g1 c8b8 g7g8q "), "");
    EXPECT_EQ(t.pos.board[Sq("d5")], 0);
    EXPECT_EQ(t.pos.board[Sq("d8")], B_ROOK);
    EXPECT_EQ(t.pos.board[Sq("f1")], W_ROOK);
    EXPECT_EQ(t.pos.board[Sq("g8")], W_QUEEN);
    EXPECT_EQ(t.pos.ply, t.pos.ply_stack + 6);

    // The counters missing before "moves": the compliance line, and the moves still played.
    EXPECT_EQ(Command(t, "fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4"),
              "info string The GUI with you owns not strict FEN compliantcy. Demand anew!\n");
    EXPECT_EQ(t.pos.board[Sq("e4")], W_PAWN);
    EXPECT_EQ(t.pos.white_to_move, 0);
    // A word at the cursor that starts with m but is not "moves" applies nothing.
    EXPECT_EQ(Command(t, "startpos movesx e2e4"), "");
    EXPECT_EQ(t.pos.board[Sq("e4")], 0);
    // No moves are applied after a set-up that failed validation.
    Command(t, "fen 8/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e2");
    EXPECT_EQ(t.pos.board[Sq("e1")], W_KING);
    EXPECT_EQ(t.pos.ply, t.pos.ply_stack + 1);
}

TEST(Fen, LongGamesRebaseTheStack) {
    TestPosition t;
    std::string text = "startpos moves";
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int i = 0; i < 4000; i++) text += std::string(" ") + shuffle[i % 4];
    EXPECT_EQ(Command(t, text), "");
    EXPECT_LT(t.pos.ply - t.pos.ply_stack, PLY_STACK_SIZE - SEARCH_PLIES);
    EXPECT_EQ(t.pos.ply->rule50, 255);
    EXPECT_EQ(t.pos.ply->move, MakeMoveWord(Sq("f6"), Sq("g8")));
    EXPECT_EQ(t.pos.white_to_move, 1);
    // The records below the current one still hold the moves that led there.
    EXPECT_EQ(t.pos.ply[-1].move, MakeMoveWord(Sq("f3"), Sq("g1")));
    EXPECT_GE(t.pos.ply - 255, t.pos.ply_stack + 1);
    EXPECT_EQ(t.pos.ply[-255].move, MakeMoveWord(Sq("g1"), Sq("f3")));
    EXPECT_EQ(t.pos.ply->key, t.pos.ply[-4].key);
}

TEST(MoveText, NotationAndReading) {
    char buffer[8];
    EXPECT_STREQ(MoveNotation(0, buffer), "NULL");
    EXPECT_STREQ(MoveNotation(MakeMoveWord(Sq("b7"), Sq("a8"), KIND_PROMO_N), buffer), "b7a8n");
    EXPECT_STREQ(MoveNotation(MakeMoveWord(Sq("e7"), Sq("e8"), KIND_PROMO_Q), buffer), "e7e8q");
    EXPECT_STREQ(MoveNotation(MakeMoveWord(Sq("h2"), Sq("h1"), KIND_PROMO_B), buffer), "h2h1b");
    EXPECT_STREQ(MoveNotation(MakeMoveWord(Sq("a2"), Sq("a1"), KIND_PROMO_R), buffer), "a2a1r");
    EXPECT_STREQ(MoveNotation(MakeMoveWord(Sq("e1"), Sq("g1"), KIND_CASTLE), buffer), "e1g1");
    EXPECT_STREQ(MoveNotation(MakeMoveWord(Sq("e5"), Sq("d6"), KIND_EP), buffer), "e5d6");

    TestPosition t;
    Command(t, "fen r3k2r/4P3/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1");
    const struct {
        const char* text;
        u32 move;
    } cases[] = {
        {"e1g1", MakeMoveWord(Sq("e1"), Sq("g1"), KIND_CASTLE)},
        {"e1c1", MakeMoveWord(Sq("e1"), Sq("c1"), KIND_CASTLE)},
        {"e1h1", MakeMoveWord(Sq("e1"), Sq("h1"))},
        {"e5d6", MakeMoveWord(Sq("e5"), Sq("d6"), KIND_EP)},
        {"e7e8q", MakeMoveWord(Sq("e7"), Sq("e8"), KIND_PROMO_Q)},
        {"e7e8n", MakeMoveWord(Sq("e7"), Sq("e8"), KIND_PROMO_N)},
        {"e7e8b", MakeMoveWord(Sq("e7"), Sq("e8"), KIND_PROMO_B)},
        {"e7e8r", MakeMoveWord(Sq("e7"), Sq("e8"), KIND_PROMO_R)},
        {"e7e8", MakeMoveWord(Sq("e7"), Sq("e8"))},
        {"a1a2 rest", MakeMoveWord(Sq("a1"), Sq("a2"))},
        // Not move texts.
        {"e7e8k", 0},
        {"e7e8qq", 0},
        {"a9a1", 0},
        {"e2m3", 0},
        {"0000", 0},
        {"e2e", 0},
        {"", 0},
        {"i1a1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToMove(&t.pos, c.text), c.move) << c.text;
    EXPECT_EQ(CompleteMove(&t.pos, 0), 0);
    // Only a king's two-file step is castling, only a pawn's arrival on the square is en passant.
    EXPECT_EQ(CompleteMove(&t.pos, MakeMoveWord(Sq("a1"), Sq("c1"))), MakeMoveWord(Sq("a1"), Sq("c1")));
    EXPECT_EQ(CompleteMove(&t.pos, MakeMoveWord(Sq("e8"), Sq("g8"))), MakeMoveWord(Sq("e8"), Sq("g8"), KIND_CASTLE));
}
