// Static evaluation.
#pragma once

#include "board/position.h"

// Window that no lazy estimate can leave.
constexpr int EVAL_LOWEST = -2147418112;
constexpr int EVAL_HIGHEST = 2147418112;

extern u8 triple_probe_in_eval;

void SeedEvalNoise(u64 x);
void Evaluate(Position* pos, int lower, int upper, u32 move, int depth);
