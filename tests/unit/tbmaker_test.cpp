// The test-only tablebase maker: its placement walker against the engine's own set-up and attack
// tests, and its solver against known results and its own move rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/perft.h"
#include "board/position.h"
#include "board/setup.h"
#include "tests/tbmaker/maker.h"

namespace {

using tbmaker::Placement;

// A Position with its own state stack.
struct TestPosition {
    Position pos{};
    std::vector<PlyState> stack = std::vector<PlyState>(PLY_STACK_SIZE);
    TestPosition() { pos.ply_stack = stack.data(), pos.ply = pos.ply_stack + 1; }
    // Sets up the FEN; false when the engine refuses it.
    bool Load(const std::string& fen) {
        testing::internal::CaptureStdout();
        ReadFen(&pos, fen.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        return position_valid == 1 && out.empty();
    }
};

// A placement as one number: six bits a man in placement order, the side to move on top.
long long Code(const int* squares, int count, int side) {
    long long code = side;
    for (int i = count - 1; i >= 0; i--) code = code << 6 | squares[i];
    return code;
}
long long Code(const Placement& p) {
    int squares[8];
    for (int i = 0; i < p.count; i++) squares[i] = p.men[i].square;
    return Code(squares, p.count, p.side);
}

// Every square tuple the engine's set-up accepts with the kings apart and the side not to move
// out of check; codes are the engine's piece codes in placement order.
std::vector<bool> EngineLegal(const std::vector<int>& codes) {
    const int count = static_cast<int>(codes.size());
    std::vector<bool> legal(2LL << (6 * count));
    TestPosition t;
    Position& pos = t.pos;
    testing::internal::CaptureStdout();  // the engine reports refused set-ups
    int sq[4];
    for (long long tuple = 0; tuple < 1LL << (6 * count); tuple++) {
        bool distinct = true;
        for (int i = 0; i < count; i++) {
            sq[i] = (tuple >> (6 * i)) & 63;
            for (int j = 0; j < i; j++) distinct = distinct && sq[i] != sq[j];
        }
        if (!distinct) continue;
        if (std::abs(sq[0] % 8 - sq[1] % 8) <= 1 && std::abs(sq[0] / 8 - sq[1] / 8) <= 1) continue;
        for (int side = 0; side < 2; side++) {
            for (u8& b : pos.board) b = 0;
            for (int i = 0; i < count; i++) {
                int code = codes[i];
                // A bishop takes its square colour's code.
                if ((code & 7) == W_LIGHT || (code & 7) == W_DARK)
                    code = (code & 8) | ((DARK_SQUARES >> sq[i] & 1) ? W_DARK : W_LIGHT);
                pos.board[sq[i]] = static_cast<u8>(code);
            }
            pos.white_to_move = side == 0;
            pos.ply->castling = pos.ply->ep_square = pos.ply->rule50 = 0;
            InitPosition(&pos);
            if (!position_valid) continue;
            const int passive_king = side == 0 ? pos.black_king : pos.white_king;
            if (SquareAttacked(&pos, passive_king, side == 1)) continue;
            legal[Code(sq, count, side)] = true;
        }
    }
    testing::internal::GetCapturedStdout();
    return legal;
}

// The walker gives exactly the placements the engine's own rules allow, each once, and its FEN
// text sets up the same board.
TEST(TbMakerPlacements, MatchTheEngineRules) {
    const struct {
        const char* material;
        std::vector<int> codes;  // piece codes in placement order
    } cases[] = {
        {"KQK", {W_KING, B_KING, W_QUEEN}}, {"KPK", {W_KING, B_KING, W_PAWN}},
        {"KKP", {W_KING, B_KING, B_PAWN}}, {"KBK", {W_KING, B_KING, W_LIGHT}}, {"KKR", {W_KING, B_KING, B_ROOK}},
    };
    TestPosition t;
    for (const auto& c : cases) {
        std::vector<long long> walked;
        int n = 0;
        tbmaker::ForEachPlacement(c.material, [&](const Placement& p) {
            walked.push_back(Code(p));
            if (n++ % 101) return;
            const std::string fen = tbmaker::PlacementFen(p);
            ASSERT_TRUE(t.Load(fen)) << fen;
            EXPECT_EQ(t.pos.white_to_move, p.side == 0) << fen;
            int men = 0;
            for (int s = 0; s < 64; s++) men += t.pos.board[s] != 0;
            EXPECT_EQ(men, p.count) << fen;
            for (int i = 0; i < p.count; i++) EXPECT_EQ(t.pos.board[p.men[i].square], p.men[i].piece) << fen;
        });
        std::vector<bool> seen(2LL << (6 * c.codes.size()));
        for (long long code : walked) {
            EXPECT_FALSE(seen[code]) << c.material << " twice: " << code;
            seen[code] = true;
        }
        EXPECT_TRUE(seen == EngineLegal(c.codes)) << c.material;
    }
}

// Men in placement order with the engine's piece codes; like men once per unordered pair.
TEST(TbMakerPlacements, OrderCodesAndLikeMen) {
    auto adjacent = [](int a, int b) { return std::abs(a % 8 - b % 8) <= 1 && std::abs(a / 8 - b / 8) <= 1; };
    auto knight_hits = [](int a, int b) {
        const int df = std::abs(a % 8 - b % 8), dr = std::abs(a / 8 - b / 8);
        return df * dr == 2;
    };
    // KNNK by plain geometry: knights never block, so only the Black king's safety with White to
    // move limits a placement.
    long expected = 0;
    for (int wk = 0; wk < 64; wk++)
        for (int bk = 0; bk < 64; bk++) {
            if (bk == wk || adjacent(wk, bk)) continue;
            for (int n1 = 0; n1 < 64; n1++)
                for (int n2 = n1 + 1; n2 < 64; n2++) {
                    if (n1 == wk || n1 == bk || n2 == wk || n2 == bk) continue;
                    expected += 1 + !(knight_hits(n1, bk) || knight_hits(n2, bk));
                }
        }
    long walked = 0;
    tbmaker::ForEachPlacement("KNNK", [&](const Placement& p) {
        walked++;
        ASSERT_EQ(p.count, 4);
        EXPECT_LT(p.men[2].square, p.men[3].square);
    });
    EXPECT_EQ(walked, expected);

    // Codes by colour and square colour; order kings, White's men, Black's men.
    bool seen_light = false, seen_dark = false;
    tbmaker::ForEachPlacement("KBKP", [&](const Placement& p) {
        if (p.men[2].square > 1 || p.men[3].square != 9) return;
        EXPECT_EQ(p.men[0].piece, W_KING);
        EXPECT_EQ(p.men[1].piece, B_KING);
        EXPECT_EQ(p.men[2].piece, p.men[2].square == 0 ? W_DARK : W_LIGHT);  // a1 is dark
        seen_light |= p.men[2].piece == W_LIGHT;
        seen_dark |= p.men[2].piece == W_DARK;
        EXPECT_EQ(p.men[3].piece, B_PAWN);
    });
    EXPECT_TRUE(seen_light && seen_dark);

    for (const char* bad : {"", "K", "QK", "KQKK", "KXK", "KQRBNPQRK"})
        EXPECT_THROW(tbmaker::ForEachPlacement(bad, [](const Placement&) {}), std::invalid_argument) << bad;
}

}  // namespace
