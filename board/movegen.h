// Move generators: captures, quiet moves, evasions; checking and gain moves.
#pragma once

#include "board/position.h"

u32* GenCapturesWhite(Position* pos, u32* list, u64 targets);
u32* GenCapturesBlack(Position* pos, u32* list, u64 targets);
u32* GenCaptures(Position* pos, u32* list, u64 mask);
u32* GenQuietWhite(Position* pos, u32* list);
u32* GenQuietBlack(Position* pos, u32* list);
u32* GenQuiet(Position* pos, u32* list);
u32* GenEvasionsWhite(Position* pos, u32* list, u64 targets);
u32* GenEvasionsBlack(Position* pos, u32* list, u64 targets);
u32* GenEvasions(Position* pos, u32* list, u64 targets);
u32* GenChecksWhite(Position* pos, u32* list, u64 exclude);
u32* GenChecksBlack(Position* pos, u32* list, u64 exclude);
u32* GenGainWhite(Position* pos, u32* list, int threshold);
u32* GenGainBlack(Position* pos, u32* list, int threshold);
