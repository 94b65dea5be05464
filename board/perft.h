// Move-path enumeration for tests and speed measurement (not an engine command).
#pragma once

#include "board/position.h"

// Leaf count of the legal move tree below the position, depth plies deep.
// A move is legal when the mover's king is not attacked afterwards.
u64 Perft(Position* pos, int depth);

// 1 when square s is attacked by the men of the given side (0 White, 1 Black), by the current board.
int SquareAttacked(const Position* pos, int s, int by_black);
