// Making and undoing moves, in colour twins.
#pragma once

#include "board/position.h"

extern u64 node_poll_count;  // makes since the last clock check (single-thread mode)

void MakeWhite(Position* pos, u32 move);
void MakeBlack(Position* pos, u32 move);
void Make(Position* pos, u32 move);  // uncounted, never reaches the clock check
void UndoWhite(Position* pos, u32 move);
void UndoBlack(Position* pos, u32 move);
void Undo(Position* pos, u32 move);
void MakeNull(Position* pos);
void UndoNull(Position* pos);
