// The benchmark and makeundo commands.
#pragma once

#include "board/position.h"

void Benchmark(Position* pos, const char* go_text);
void MakeUndoTiming(Position* pos);
