// Small helpers shared by the board tests: square names, FEN set-up and colour mirroring.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/fen.h"
#include "board/position.h"
#include "../fen_mirror.h"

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

// A move word with its squares mirrored top to bottom (castling and promotion kinds kept).
inline u32 MirrorMove(u32 move) {
    return (move & 0x7000) | ((MoveFrom(move) ^ 56) << 6) | (MoveTo(move) ^ 56);
}
}  // namespace board_test
