// Quiet checking moves and quiet moves with a large recorded positional gain.
#pragma once

#include "board/position.h"

// Checking moves onto squares that hold no man of ours and are not in exclude: discovered checks
// first, then direct checks that look safe. Bare moves in generation order; returns the final 0.
u32* GenChecksWhite(Position* pos, u32* list, u64 exclude);
u32* GenChecksBlack(Position* pos, u32* list, u64 exclude);
// Quiet moves whose positional gain reaches threshold, as (gain << 16) + move, best first.
u32* GenGainWhite(Position* pos, u32* list, int threshold);
u32* GenGainBlack(Position* pos, u32* list, int threshold);
