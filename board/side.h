// Per-colour constants shared by the colour twins of the move-ordering code.
#pragma once

#include "board/bitboards.h"
#include "board/position.h"

template <Color Us> struct SideTraits {
    static constexpr Color THEM = Us == White ? Black : White;
    static constexpr int OWN = Us == White ? WHITE_MEN : BLACK_MEN;      // bitboard of our men, code offset
    static constexpr int ENEMY = Us == White ? BLACK_MEN : WHITE_MEN;    // bitboard of theirs, code offset
    static constexpr int UP = Us == White ? 8 : -8;                      // one pawn step forward
    static constexpr int CAPTURE_A = Us == White ? 7 : -9;               // pawn capture towards the a-file
    static constexpr int CAPTURE_H = Us == White ? 9 : -7;               // pawn capture towards the h-file
    static constexpr int RANK_2 = Us == White ? 1 : 6;                   // pawns' start rank
    static constexpr int RANK_4 = Us == White ? 3 : 4;                   // double-step arrival rank
    static constexpr int RANK_7 = Us == White ? 6 : 1;                   // rank before promotion
    static constexpr int RANK_8 = Us == White ? 7 : 0;                   // promotion rank
    static constexpr u8 PAWN = OWN + W_PAWN, KNIGHT = OWN + W_KNIGHT, KING = OWN + W_KING;
    static constexpr u8 LIGHT = OWN + W_LIGHT, DARK = OWN + W_DARK, ROOK = OWN + W_ROOK, QUEEN = OWN + W_QUEEN;
    static constexpr u8 THEIR_PAWN = ENEMY + W_PAWN, THEIR_KNIGHT = ENEMY + W_KNIGHT, THEIR_KING = ENEMY + W_KING;
    // Castling: king's square, the two words, rights and the squares crossed.
    static constexpr int KING_HOME = Us == White ? 4 : 60;
    static constexpr u32 CASTLE_SHORT = Us == White ? 0x1106 : 0x1f3e;
    static constexpr u32 CASTLE_LONG = Us == White ? 0x1102 : 0x1f3a;
    static constexpr u8 RIGHT_SHORT = Us == White ? CASTLE_WK : CASTLE_BK;
    static constexpr u8 RIGHT_LONG = Us == White ? CASTLE_WQ : CASTLE_BQ;
    static constexpr u64 SHORT_EMPTY = Us == White ? 0x60ULL : 0x60ULL << 56;      // f, g
    static constexpr u64 SHORT_SAFE = SHORT_EMPTY;                                  // f, g
    static constexpr u64 LONG_EMPTY = Us == White ? 0x0eULL : 0x0eULL << 56;       // b, c, d
    static constexpr u64 LONG_SAFE = Us == White ? 0x0cULL : 0x0cULL << 56;        // c, d

    static bool IsOwn(u8 code) { return code != EMPTY && (code >> 3) == Us; }
    static int OwnKing(const Position* pos) { return Us == White ? pos->white_king : pos->black_king; }
    static int TheirKing(const Position* pos) { return Us == White ? pos->black_king : pos->white_king; }
    static u64 OurAttacks(const PlyState* ps) { return Us == White ? ps->attacks_white : ps->attacks_black; }
    static u64 TheirAttacks(const PlyState* ps) { return Us == White ? ps->attacks_black : ps->attacks_white; }
    // Men between one of our sliders and their king (our discovered checks, their pinned men).
    static u64 OurBlockers(const PlyState* ps) { return Us == White ? ps->blockers_white : ps->blockers_black; }
    static const u64* PawnAttacks() { return Us == White ? pawn_attacks_white : pawn_attacks_black; }
    static const u64* TheirPawnAttacks() { return Us == White ? pawn_attacks_black : pawn_attacks_white; }
};
