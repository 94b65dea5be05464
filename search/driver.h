// The search driver: from "go" to "bestmove".
#pragma once

#include "board/position.h"

void RunSearch(Position* pos);
