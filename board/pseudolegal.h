// Whether a move word from outside the generators (hash move, killer, stored line) fits the position.
#pragma once

#include "board/position.h"

// 1 when the generators could list the move for the side to move, else 0. Reads the board, the
// occupancy, castling rights, en-passant square and the opponent's attack map of the current record.
int PseudoLegalWhite(Position* pos, u32 move);
int PseudoLegalBlack(Position* pos, u32 move);
