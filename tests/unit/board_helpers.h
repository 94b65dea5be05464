// Small helpers shared by the board tests: square names, FEN set-up and colour mirroring.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/fen.h"
#include "board/position.h"

namespace board_test {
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

// The same position with colours swapped and the board turned upside down.
inline std::string MirrorFen(const std::string& fen) {
    std::string fields[6];
    size_t at = 0;
    for (int i = 0; i < 6 && at <= fen.size(); i++) {
        size_t space = fen.find(' ', at);
        if (space == std::string::npos) space = fen.size();
        fields[i] = fen.substr(at, space - at);
        at = space + 1;
    }
    auto swap_case = [](std::string s) {
        for (char& c : s) c = isupper(static_cast<unsigned char>(c)) ? char(tolower(c)) : char(toupper(c));
        return s;
    };
    // Ranks in reverse order.
    std::string ranks[8];
    int r = 0;
    for (char c : fields[0]) {
        if (c == '/')
            r++;
        else
            ranks[r] += c;
    }
    std::string board;
    for (int i = 7; i >= 0; i--) board += swap_case(ranks[i]) + (i ? "/" : "");
    std::string side = fields[1] == "w" ? "b" : "w";
    std::string castle = "-";
    if (fields[2] != "-") {
        castle.clear();
        for (char c : std::string("KQkq")) {
            char wanted = isupper(static_cast<unsigned char>(c)) ? char(tolower(c)) : char(toupper(c));
            if (fields[2].find(wanted) != std::string::npos) castle += c;
        }
    }
    std::string ep = fields[3];
    if (ep != "-") ep[1] = char('1' + ('8' - ep[1]));
    std::string rest;
    for (int i = 4; i < 6; i++)
        if (!fields[i].empty()) rest += " " + fields[i];
    return board + " " + side + " " + castle + " " + ep + rest;
}

// A move word with its squares mirrored top to bottom (castling and promotion kinds kept).
inline u32 MirrorMove(u32 move) {
    return (move & 0x7000) | ((MoveFrom(move) ^ 56) << 6) | (MoveTo(move) ^ 56);
}
}  // namespace board_test
