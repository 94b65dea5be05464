/*
 * Checks what setting up a position leaves behind: the printed error text, the validity flag, the
 * material index, the hash keys and the maps of checkers and blockers. Nearly every test goes
 * through Fen, which reads a position into the shared root position and captures what is printed.
 * Results are read from that root position and from position_valid, so they must be examined
 * before the next Fen call replaces them. NewGame is held against the same start position read as
 * text.
 */
#include <gtest/gtest.h>

#include <string>

#include "../support/support.h"
#include "board/bitboards.h"
#include "board/fen.h"
#include "board/setup.h"
#include "board/zobrist.h"
#include "search/driver.h"

namespace {

// Sets up the FEN on the root position and returns what set-up printed.
std::string Fen(const std::string& fen) {
    // An empty result means that set-up found no error, since only a failed validation is expected
    // to print.
    return Captured([&] { ReadFen(&root_position, fen.c_str()); });
}
}  // namespace

// The table size is the product of the possible counts for both sides: 9 * 9 for pawns, 3 * 3 for
// knights, 2 * 2 for light bishops, 2 * 2 for dark bishops, 3 * 3 for rooks and 2 * 2 for queens,
// which makes 419,904. The index sits above the low byte of the material word.
TEST(SetUp, StartPositionIsValidWithFullMaterialIndex) {
    EXPECT_EQ(Fen(START_FEN), "");
    EXPECT_EQ(position_valid, 1);
    const PlyState* p = root_position.ply;
    EXPECT_EQ(p->material & 0xff, 32u);
    // Every count at its maximum: the last index of the 419,904-entry table.
    EXPECT_EQ(p->material >> 8, 419904u - 1);
    EXPECT_EQ(p->material & MATERIAL_UNUSABLE, 0u);
    EXPECT_EQ(root_position.white_king, Sq("e1"));
    EXPECT_EQ(root_position.black_king, Sq("e8"));
    // The root is the second entry of the ply stack, which leaves one entry in front of it.
    EXPECT_EQ(root_position.ply, root_position.ply_stack + 1);
    EXPECT_EQ(Popcount(root_position.bitboards[ALL_MEN]), 32);
    // Bishops have separate codes by the colour of their square, so the two bishops of one side
    // must differ here.
    EXPECT_EQ(root_position.board[Sq("c1")], W_DARK);
    EXPECT_EQ(root_position.board[Sq("f1")], W_LIGHT);
    EXPECT_EQ(root_position.board[Sq("c8")], B_LIGHT);
    EXPECT_EQ(root_position.board[Sq("f8")], B_DARK);
}

TEST(SetUp, NewGameEqualsTheStartFen) {
    Fen(START_FEN);
    // Taken as copies, because NewGame below writes to the same root position.
    PlyState fen_state = *root_position.ply;
    u8 fen_board[64];
    memcpy(fen_board, root_position.board, 64);
    NewGame(&root_position, 0);
    EXPECT_EQ(position_valid, 1);
    EXPECT_EQ(memcmp(fen_board, root_position.board, 64), 0);
    EXPECT_EQ(root_position.ply->key, fen_state.key);
    EXPECT_EQ(root_position.ply->pawn_key, fen_state.pawn_key);
    EXPECT_EQ(root_position.ply->material, fen_state.material);
    // All four castling rights are set, one bit each.
    EXPECT_EQ(root_position.ply->castling, 15);
}

TEST(SetUp, KeysFollowTheFormulas) {
    Fen("4k3/8/8/3pP3/8/8/8/R3K3 w Q d6 7 20");
    const Position& pos = root_position;
    const PlyState* p = pos.ply;
    ASSERT_EQ(position_valid, 1);
    // The White pawn on e5 can capture on d6, so the square must be kept. The key below contains
    // the term for its file, 3 for d, and would fail without a clear cause if the square were
    // dropped.
    ASSERT_EQ(p->ep_square, Sq("d6"));
    // The full key covers every man, the castling right, the en passant file, the side term for
    // White to move and a term for the fifty-move count of 7.
    u64 key = zobrist_piece[B_KING][Sq("e8")] ^ zobrist_piece[B_PAWN][Sq("d5")] ^ zobrist_piece[W_PAWN][Sq("e5")] ^
              zobrist_piece[W_ROOK][Sq("a1")] ^ zobrist_piece[W_KING][Sq("e1")] ^ zobrist_castle[CASTLE_WQ] ^
              zobrist_ep[3] ^ SIDE_KEY ^ Rule50Term(7);
    EXPECT_EQ(p->key, key);
    // The pawn key takes only pawns, kings and castling, on top of its own base. The rook, the en
    // passant file, the side to move and the move count stay out, so positions differing only in
    // those share it.
    u64 pawn_key = zobrist_piece[B_KING][Sq("e8")] ^ zobrist_piece[B_PAWN][Sq("d5")] ^ zobrist_piece[W_PAWN][Sq("e5")] ^
                   zobrist_piece[W_KING][Sq("e1")] ^ zobrist_castle[CASTLE_WQ] ^ PAWN_KEY_BASE;
    EXPECT_EQ(p->pawn_key, pawn_key);
    // The material word is a plain sum of one increment per man; the kings add nothing.
    EXPECT_EQ(p->material, u32(material_increment[W_PAWN] + material_increment[B_PAWN] + material_increment[W_ROOK]));
    EXPECT_EQ(p->rule50, 7);
}

// Some positions break several rules, and the text shows which check comes first. With ten White
// queens, the one on e3 also attacks the Black king, yet the queen count is reported. Limits on
// totals need cases that pass the narrower limits: 7 light and 4 dark bishops are each within 9,
// but together exceed 10.
TEST(SetUp, ValidationFailuresInCheckOrder) {
    const struct {
        const char* fen;
        const char* text;
    } cases[] = {
        {"8/8/8/8/8/8/8/4k3 w - - 0 1", "re bianco != 1"},
        {"4k3/8/8/8/8/8/8/K3K3 w - - 0 1", "re bianco != 1"},
        {"8/8/8/8/8/8/8/4K3 w - - 0 1", "re nero != 1"},
        {"k6k/8/8/8/8/8/8/4K3 w - - 0 1", "re nero != 1"},
        {"4k3/8/8/8/8/QQQQQ3/QQQQQ3/4K3 w - - 0 1", "donna bianca > 9"},
        {"4k3/qqqqq3/qqqqq3/8/8/8/8/4K3 w - - 0 1", "donna nera > 9"},
        {"4k3/8/8/8/8/RRRRRR2/RRRRR3/4K3 w - - 0 1", "torre bianco > 10"},
        {"4k3/rrrrrr2/rrrrr3/8/8/8/8/4K3 w - - 0 1", "torre nero > 10"},
        {"4k3/8/8/8/B1B5/1B1B1B1B/B1B1B1B1/4K3 w - - 0 1", "chiaro bianco > 9"},
        {"b1b1b1b1/1b1b1b1b/b1b5/8/8/8/8/K6k w - - 0 1", "chiaro nero > 9"},
        {"4k3/8/8/8/1B1B4/B1B1B1B1/1B1B1B1B/4K3 w - - 0 1", "scuro bianco > 9"},
        {"1b1b1b1b/b1b1b1b1/1b1b4/8/8/8/8/K6k w - - 0 1", "scuro nero > 9"},
        {"4k3/8/8/8/8/1B1B1B2/BBBBBBBB/1K6 w - - 0 1", "alfiere bianco > 10"},
        {"bbbbbbbb/1b1b1b2/8/8/8/8/8/K3k3 w - - 0 1", "alfiere nero > 10"},
        {"4k3/8/8/8/8/NNN5/NNNNNNNN/4K3 w - - 0 1", "cavallo bianco > 10"},
        {"nnnnnnnn/nnn5/8/8/8/8/8/K3k3 w - - 0 1", "cavallo nero > 10"},
        {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", "pedone bianco > 8"},
        {"4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", "pedone nero > 8"},
        {"4k3/8/8/8/N7/NNNNNNNN/PPPPPPPP/4K3 w - - 0 1", "pezzo bianco > 16"},
        {"4k3/pppppppp/nnnnnnnn/n7/8/8/8/4K3 w - - 0 1", "pezzo nero > 16"},
        {"4k2P/8/8/8/8/8/8/4K3 w - - 0 1", "pedone traversa prima o ottava"},
        {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1", "pedone traversa prima o ottava"},
        {"4k3/8/8/8/8/8/8/4K1R1 w K - 0 1", "arrocco illegale"},
        {"4k3/8/8/8/8/8/8/4K2R w KQ - 0 1", "arrocco illegale"},
        {"4k3/8/8/8/8/8/8/R2K4 w Q - 0 1", "arrocco illegale"},
        {"r3k3/8/8/8/8/8/8/4K3 w k - 0 1", "arrocco illegale"},
        {"3k3r/8/8/8/8/8/8/4K3 w k - 0 1", "arrocco illegale"},
        {"r3k3/8/8/8/8/8/8/4K3 w q - 0 1", ""},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", ""},
        {"4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", "bianco cattura re"},
        {"4k3/8/8/8/8/8/8/4r1K1 b - - 0 1", "nero catture re"},
        {"4k3/8/8/8/8/8/8/4r1K1 w - - 0 1", ""},
        {"8/8/8/8/8/8/8/3kK3 w - - 0 1", "bianco cattura re"},
        {"8/8/8/8/8/8/8/3kK3 b - - 0 1", "nero catture re"},
        // Three checkers (rook, bishop, knight) fail; two pass.
        {"4k3/8/8/8/1b2r3/3n4/8/4K3 w - - 0 1", "InCheck from 3 pieces"},
        {"4k3/8/8/8/1b2r3/8/8/4K3 w - - 0 1", ""},
    };
    for (const auto& c : cases) {
        std::string out = Fen(c.fen);
        // An empty text in the table stands for a valid position, which must print nothing at all.
        std::string expected = *c.text ? std::string("info string errore posizionale: ") + c.text + "\n" : "";
        EXPECT_EQ(out, expected) << c.fen;
        EXPECT_EQ(position_valid, *c.text ? 0 : 1) << c.fen;
    }
}

// Such positions are legal and stay valid, but their counts do not fit the material index, so only
// the flag marks them. Each side has room for one queen, two knights, two rooks and one bishop on
// each square colour.
TEST(SetUp, ExtraMenMarkTheMaterialIndexUnusable) {
    const struct {
        const char* fen;
        bool unusable;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/3QKQ2 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/1NNNK3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/RR2K2R w - - 0 1", true},
        {"2b1k3/8/8/8/8/8/8/4K3 w - - 0 1", false},
        {"2b1kb2/8/b7/8/8/8/8/4K3 w - - 0 1", true},  // two light-square bishops
    };
    for (const auto& c : cases) {
        Fen(c.fen);
        EXPECT_EQ(position_valid, 1) << c.fen;
        EXPECT_EQ((root_position.ply->material & MATERIAL_UNUSABLE) != 0, c.unusable) << c.fen;
    }
}

TEST(AttackMaps, BlockersCheckersAndXrays) {
    // White rook a1, a lone man on a4, Black king a8: the man is a blocker with the rook behind it.
    for (const char* fen : {"k7/8/8/8/N7/8/8/R3K3 w - - 0 1", "k7/8/8/8/n7/8/8/R3K3 w - - 0 1"}) {
        Fen(fen);
        ASSERT_EQ(position_valid, 1);
        // A blocker is the only man between a White slider and the Black king, whichever colour it
        // has. The x-ray entry at its square names the slider behind it.
        EXPECT_EQ(root_position.ply->blockers_white, Bit("a4")) << fen;
        EXPECT_EQ(root_position.xray_white[Sq("a4")], Sq("a1")) << fen;
        EXPECT_EQ(root_position.ply->checkers_black, 0u);
    }
    // Two men between: no blocker.
    Fen("k7/8/8/n7/N7/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(root_position.ply->blockers_white, 0u);

    // Queen pins along a diagonal, Black bishop pins along another; pawn and knight checks.
    Fen("4k3/8/2n5/8/Q7/8/8/4K3 b - - 0 1");
    EXPECT_EQ(root_position.ply->blockers_white, Bit("c6"));
    EXPECT_EQ(root_position.xray_white[Sq("c6")], Sq("a4"));
    Fen("4k3/8/8/b7/8/2P5/8/4K3 w - - 0 1");
    EXPECT_EQ(root_position.ply->blockers_black, Bit("c3"));
    EXPECT_EQ(root_position.xray_black[Sq("c3")], Sq("a5"));
    Fen("4k3/8/8/8/8/3p4/8/4K3 w - - 0 1");
    // A Black pawn on d3 attacks c2 and e2, not the king on e1; from d2 it attacks c1 and e1 and
    // gives check.
    EXPECT_EQ(root_position.ply->checkers_white, 0u);
    Fen("4k3/8/8/8/8/8/3p4/4K3 w - - 0 1");
    EXPECT_EQ(root_position.ply->checkers_white, Bit("d2"));
    EXPECT_TRUE(InCheck(&root_position));
    Fen("4k3/5P2/8/8/8/8/8/4K3 b - - 0 1");
    EXPECT_EQ(root_position.ply->checkers_black, Bit("f7"));
    Fen("4k3/8/3N4/8/8/8/8/4K3 b - - 0 1");
    EXPECT_EQ(root_position.ply->checkers_black, Bit("d6"));
    // Pawn attack maps do not wrap around the board edge.
    Fen("4k3/8/8/8/8/8/P6P/4K3 b - - 0 1");
    // The mask leaves only the four squares in question, so the king's own attacks do not matter.
    // The a2 and h2 pawns attack one square each, b3 and g3, and not the squares straight ahead.
    EXPECT_EQ(root_position.ply->attacks_white & (Bit("b3") | Bit("g3") | Bit("a3") | Bit("h3")),
              Bit("b3") | Bit("g3"));
    // Kings that touch are checkers of each other.
    Fen("8/8/8/8/8/8/8/3kK3 w - - 0 1");
    // Validation rejects this position, yet the maps are still filled, so position_valid is not
    // asserted here.
    EXPECT_EQ(root_position.ply->checkers_white, Bit("d1"));
    EXPECT_EQ(root_position.ply->checkers_black, Bit("e1"));
}
