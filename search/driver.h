// The search driver: from "go" to "bestmove".
#pragma once

#include <atomic>
#include <csetjmp>

#include "board/position.h"

extern i64 search_start_time;   // GetClock() at the start of the search
extern i64 search_start_clock;  // process CPU time in milliseconds at the start of the search
extern jmp_buf search_jump;     // abort point of a halt in single-thread mode

// Root results, written by the root search while the control thread reads them.
extern std::atomic<u32> root_best_move;
extern std::atomic<i32> root_best_score;
extern std::atomic<i32> root_depth;
// Best-move flags of the root search.
extern std::atomic<u8> easy_move;
extern std::atomic<u8> battle_move;
extern std::atomic<u8> bad_move;

void RunSearch(Position* pos);

// Kept between searches by the iteration (a new game resets them).
extern i32 previous_depth;   // root depth of the previous search
extern i32 search_finished;  // the previous search ran its iterations
