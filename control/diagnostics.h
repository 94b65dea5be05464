// The benchmark and makeundo commands.
#pragma once

#include "board/position.h"

void Benchmark(Position* pos, const char* go_text);
void MakeUndoTiming(Position* pos);
// The captures (every target) and quiet moves of the side to move; their number.
int PseudoLegalMoveCount(Position* pos, u32* list);
