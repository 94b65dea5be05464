// Piece-square tables.
#pragma once

#include "board/types.h"

extern i32* piece_square_table;  // [16 piece codes][64 squares], packed, carved from the slab
inline i32 PstValue(int code, int square) { return piece_square_table[code * 64 + square]; }
void InitPST();
