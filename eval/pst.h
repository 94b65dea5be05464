// Piece-square tables and the packed (opening, endgame) score.
#pragma once

#include "board/pst_table.h"
#include "board/types.h"

void InitPST();
void MirrorPST();

// Term functions: one per piece kind and phase, by square.
int PawnPSTOpening(int square);
int PawnPSTEnding(int square);
int KnightPSTOpening(int square);
int KnightPSTEnding(int square);
int BishopPSTOpening(int square);
int BishopPSTEnding(int square);
int RookPSTOpening(int square);
int RookPSTEnding(int square);
int QueenPSTOpening(int square);
int QueenPSTEnding(int square);
int KingPSTOpening(int square);
int KingPSTEnding(int square);

// Packed score: opening in the upper, endgame in the lower 16 bits, both signed.
inline i32 PackScore(int opening, int endgame) { return opening * 65536 + endgame; }
inline int EndgameOf(i32 packed) { return static_cast<i16>(static_cast<u32>(packed) & 0xffff); }
inline int OpeningOf(i32 packed) { return static_cast<int>((static_cast<i64>(packed) + 0x8000) >> 16); }
// Interpolation by the phase (0 = bare ending .. 32 = full material), rounding toward zero.
inline int Interpolate(i32 packed, int phase) {
    return (EndgameOf(packed) * (32 - phase) + OpeningOf(packed) * phase) / 32;
}
