// The search driver: from "go" to "bestmove".
#pragma once

#include "board/position.h"

void RunSearch(Position* pos);

// Kept between searches by the iteration (a new game resets them).
extern i32 previous_depth;   // root depth of the previous search
extern i32 search_finished;  // the previous search ran its iterations
