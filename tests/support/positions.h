// Positions for the unit tests: square names, move texts, quiet FEN set-up, a position with its own
// state stack, FEN text of a position, colour mirroring and the legal moves by the engine's generators.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/pseudolegal.h"
#include "board/setup.h"
#include "fen_text.h"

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

// What fn printed (the engine's messages), kept off the test's output.
inline std::string Captured(const std::function<void()>& fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

// Sets up the FEN on pos silently; fails the test when it does not validate.
inline void LoadFen(Position* pos, const std::string& fen) {
    const std::string out = Captured([&] { ReadFen(pos, fen.c_str()); });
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
        const std::string out = Captured([&] { ReadFen(&pos, fen.c_str()); });
        return position_valid == 1 && out.empty();
    }
    // Quick set-up for walks over many positions: nothing captured; false when the FEN does not validate.
    bool Set(const std::string& fen) {
        pos.ply = pos.ply_stack + 1;
        ReadFen(&pos, fen.c_str());
        return position_valid == 1;
    }
    Position* operator->() { return &pos; }
};

// Placement, side, castling, en-passant and rule-50 fields of a position.
inline std::string FenOf(const Position& pos) {
    char letters[64];
    for (int s = 0; s < 64; s++) letters[s] = pos.board[s] ? ".PNKBBRQ.pnkbbrq"[pos.board[s] & 15] : 0;
    std::string fen = BoardText(letters);
    fen += pos.white_to_move ? " w " : " b ";
    const u8 c = pos.ply->castling;
    std::string castle;
    if (c & CASTLE_WK) castle += 'K';
    if (c & CASTLE_WQ) castle += 'Q';
    if (c & CASTLE_BK) castle += 'k';
    if (c & CASTLE_BQ) castle += 'q';
    fen += castle.empty() ? "-" : castle;
    fen += ' ';
    if (pos.ply->ep_square) {
        fen += char('a' + File(pos.ply->ep_square));
        fen += char('1' + Rank(pos.ply->ep_square));
    } else {
        fen += '-';
    }
    fen += ' ' + std::to_string(pos.ply->rule50);
    return fen;
}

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
    const std::string out = Captured([&] { InitPosition(&d); });
    if (!out.empty()) ADD_FAILURE() << "mirror of " << FenOf(src) << " move " << src.ply->move << ": " << out;
}

// A move word with its squares mirrored top to bottom (castling and promotion kinds kept).
inline u32 MirrorMove(u32 move) { return (move & 0x7000) | ((MoveFrom(move) ^ 56) << 6) | (MoveTo(move) ^ 56); }

// Legal moves of the side to move by the engine's generators, in their order.
inline std::vector<u32> LegalMoves(Position* pos) {
    AttackInfo(pos);
    MoveList list;
    u32* end;
    if (InCheck(pos))
        end = GenEvasions(pos, list, ~0ULL);
    else
        end = GenQuiet(pos, GenCaptures(pos, list, ~0ULL));
    std::vector<u32> moves;
    for (u32* m = list; m < end; m++) {
        const u32 move = *m & ENTRY_MOVE_BITS;
        // Guard against generator slips: only moves the pseudo-legality test accepts.
        if (!(pos->white_to_move ? PseudoLegalWhite(pos, move) : PseudoLegalBlack(pos, move))) continue;
        Make(pos, move);
        AttackInfo(pos);
        if (!MoverKingAttacked(pos)) moves.push_back(move);
        Undo(pos, move);
    }
    return moves;
}
