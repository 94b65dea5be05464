// Helpers shared by the unit tests: square names, FEN set-up, a position with its own state stack and
// colour mirroring.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../fen_mirror.h"
#include "board/fen.h"
#include "board/position.h"
#include "board/setup.h"

namespace board_test {
using ::MirrorFen;
inline int Sq(const char* n) { return (n[0] - 'a') + 8 * (n[1] - '1'); }
inline u64 Bit(const char* n) { return 1ULL << Sq(n); }

// Coordinate text of a move word, "e7e8q" style.
inline std::string Text(u32 move) {
    std::string s;
    s += char('a' + File(MoveFrom(move)));
    s += char('1' + Rank(MoveFrom(move)));
    s += char('a' + File(MoveTo(move)));
    s += char('1' + Rank(MoveTo(move)));
    if (IsPromotion(move)) s += "    nbrq"[MoveKind(move)];
    return s;
}

// Sets up the FEN on pos silently; fails the test when it does not validate.
inline void LoadFen(Position* pos, const std::string& fen) {
    testing::internal::CaptureStdout();
    ReadFen(pos, fen.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(position_valid, 1) << fen << ": " << out;
}

// A position on a state stack of its own.
struct TestPosition {
    Position pos{};
    std::vector<PlyState> stack = std::vector<PlyState>(PLY_STACK_SIZE);
    TestPosition() { pos.ply_stack = stack.data(), pos.ply = pos.ply_stack + 1; }
    explicit TestPosition(const std::string& fen) : TestPosition() { Fen(fen); }
    // Sets up the FEN silently, the game history starting here; fails the test when it does not validate.
    void Fen(const std::string& fen) {
        LoadFen(&pos, fen);
        pos.key_count = 0;
    }
    // The same, false when the engine refuses the FEN or says anything about it.
    bool Load(const std::string& fen) {
        testing::internal::CaptureStdout();
        ReadFen(&pos, fen.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        return position_valid == 1 && out.empty();
    }
    Position* operator->() { return &pos; }
};

// dst := src with the board turned top to bottom, the colours and the side to move swapped (a bishop
// changes its square colour with the board); the set-up must pass silently.
inline void Mirror(const Position& src, TestPosition* dst) {
    static constexpr u8 FLIP[16] = {0, 9, 10, 11, 13, 12, 14, 15, 0, 1, 2, 3, 5, 4, 6, 7};
    Position& d = dst->pos;
    memset(static_cast<void*>(dst->stack.data()), 0, 4 * sizeof(PlyState));
    d.ply = d.ply_stack + 1;
    for (int s = 0; s < 64; s++) d.board[s ^ 56] = FLIP[src.board[s]];
    d.white_to_move = !src.white_to_move;
    const u8 c = src.ply->castling;
    d.ply->castling = static_cast<u8>(((c & 3) << 2) | ((c >> 2) & 3));
    d.ply->ep_square = static_cast<u8>(src.ply->ep_square ? src.ply->ep_square ^ 56 : 0);
    d.ply->rule50 = src.ply->rule50;
    d.key_count = 0;
    testing::internal::CaptureStdout();
    InitPosition(&d);
    const std::string out = testing::internal::GetCapturedStdout();
    if (!out.empty()) {
        std::string b;
        for (int r = 7; r >= 0; r--) {
            for (int f = 0; f < 8; f++) b += ".PNKBBRQ.pnkbbrq"[src.board[r * 8 + f]];
            b += "/";
        }
        ADD_FAILURE() << "mirror of " << b << " move " << src.ply->move << ": " << out;
    }
}

// A move word with its squares mirrored top to bottom (castling and promotion kinds kept).
inline u32 MirrorMove(u32 move) { return (move & 0x7000) | ((MoveFrom(move) ^ 56) << 6) | (MoveTo(move) ^ 56); }
}  // namespace board_test
