// FEN text for the tests: the placement field of a board of letters, and colour mirroring of FENs and
// move texts (the board turned upside down, colours swapped).
#pragma once

#include <cctype>
#include <string>

// The placement field of a board of FEN letters, a1 first (0 for an empty square).
inline std::string BoardText(const char board[64]) {
    std::string text;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const char c = board[rank * 8 + file];
            if (!c) {
                empty++;
                continue;
            }
            if (empty) text += char('0' + empty), empty = 0;
            text += c;
        }
        if (empty) text += char('0' + empty);
        if (rank) text += '/';
    }
    return text;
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

// Coordinate move text ("e2e4", "e7e8q") mirrored top to bottom.
inline std::string MirrorMoveText(std::string move) {
    for (size_t i = 1; i < move.size() && i < 4; i += 2) move[i] = char('1' + ('8' - move[i]));
    return move;
}
