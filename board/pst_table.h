// The piece-square table the make and the set-up keep summed in the record: packed (opening, endgame)
// values by piece code and square. The evaluation fills it.
#pragma once

#include "board/types.h"

extern i32* piece_square_table;  // [16 piece codes][64 squares], packed, carved from the slab
inline i32 PstValue(int code, int square) { return piece_square_table[code * 64 + square]; }
