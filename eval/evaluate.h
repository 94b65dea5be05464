// Static evaluation.
#pragma once

#include "board/types.h"

void SeedEvalNoise(u64 x);
