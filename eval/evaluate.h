// Static evaluation.
#pragma once

#include "board/types.h"

void SeedEvalNoise(u64 x);
extern u8 triple_probe_in_eval;  // triple-base probes allowed in the evaluation
