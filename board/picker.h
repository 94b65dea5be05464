// Staged move picker and the pseudo-legality test.
#pragma once

#include "board/position.h"

struct MovePicker {
    i32 stage;
    i32 gain_threshold;
    i32 bad_count;
    u32 hash_move;
    u32 cursor;
    u32 excluded_move;
    u64 targets;
    u32 moves[256];
    u32 bad_captures[64];
};

u32 NextMoveWhite(Position* pos, MovePicker* picker);
u32 NextMoveBlack(Position* pos, MovePicker* picker);
int PseudoLegalWhite(Position* pos, u32 move);
int PseudoLegalBlack(Position* pos, u32 move);
