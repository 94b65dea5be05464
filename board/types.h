// Basic integer types, piece codes, squares and the move word.
#pragma once

#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t i8;
typedef int16_t i16;
typedef int32_t i32;
typedef int64_t i64;

enum Color { White = 0, Black = 1 };

// Piece codes; Black adds 8. Bitboard 0 holds all White men, 8 all Black men, 16 all men.
enum PieceCode : u8 {
    EMPTY = 0,
    W_PAWN = 1,
    W_KNIGHT = 2,
    W_KING = 3,
    W_LIGHT = 4,
    W_DARK = 5,
    W_ROOK = 6,
    W_QUEEN = 7,
    B_PAWN = 9,
    B_KNIGHT = 10,
    B_KING = 11,
    B_LIGHT = 12,
    B_DARK = 13,
    B_ROOK = 14,
    B_QUEEN = 15,
};
constexpr int WHITE_MEN = 0;
constexpr int BLACK_MEN = 8;
constexpr int ALL_MEN = 16;

// Castling rights.
constexpr u8 CASTLE_WK = 1, CASTLE_WQ = 2, CASTLE_BK = 4, CASTLE_BQ = 8;

constexpr u64 DARK_SQUARES = 0xaa55aa55aa55aa55ULL;

inline int File(int s) { return s & 7; }
inline int Rank(int s) { return s >> 3; }

// Move word: to 0-5, from 6-11, kind 12-14.
typedef u16 Move;
constexpr int KIND_NORMAL = 0;
constexpr int KIND_CASTLE = 1;
constexpr int KIND_EP = 3;
constexpr int KIND_PROMO_N = 4;
constexpr int KIND_PROMO_B = 5;
constexpr int KIND_PROMO_R = 6;
constexpr int KIND_PROMO_Q = 7;

inline int MoveTo(u32 m) { return m & 63; }
inline int MoveFrom(u32 m) { return (m >> 6) & 63; }
inline int MoveKind(u32 m) { return (m >> 12) & 7; }
inline bool IsPromotion(u32 m) { return (m & 0x4000) != 0; }
inline u32 MakeMoveWord(int from, int to, int kind = KIND_NORMAL) {
    return static_cast<u32>(to | (from << 6) | (kind << 12));
}
