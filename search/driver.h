// The search driver: from "go" to "bestmove", the root records and the abort point.
#pragma once

#include <atomic>

#include "board/position.h"

// One root move; the upper half of the word holds an ordering key while the list is sorted.
struct RootMove {
    u32 move;
    i32 score;
    u64 nodes;
};
static_assert(sizeof(RootMove) == 16, "RootMove is 16 bytes");

// One line of the MultiPV display.
struct MultiPVLine {
    u32 move;
    i32 score;
    i32 alpha;
    i32 beta;
    i32 depth;
    i32 pad[3];
};
static_assert(sizeof(MultiPVLine) == 32, "MultiPVLine is 32 bytes");

constexpr int MAX_ROOT_MOVES = 256;
constexpr int MULTIPV_LINES = 256;

extern RootMove root_moves[MAX_ROOT_MOVES + 1];
extern MultiPVLine multipv_lines[MULTIPV_LINES];

extern i64 search_start_time;   // microseconds
extern i64 search_start_clock;  // milliseconds of processor time
// Root results, written by the root search while the control thread reads them.
extern std::atomic<u32> root_best_move;
extern std::atomic<i32> root_best_score;
extern std::atomic<i32> root_depth;
extern i32 previous_score;
extern i32 previous_depth;
extern i32 search_finished;
// Best-move flags of the root search, read by the time checks.
extern std::atomic<u8> easy_move;
extern std::atomic<u8> battle_move;
extern std::atomic<u8> bad_move;

// Routines of the command layer that the search must reach, handed over by start-up (until then
// they do nothing).
// The time check: limits, the once-a-second info line and, while the threads search, the input; depth
// is 0 for a periodic call, else the depth in plies of the iteration just ended.
extern void (*time_check_hook)(Position* pos, int depth);
// Reads one whole line and obeys it, waiting at most wait_millis.
extern void (*read_input_hook)(Position* pos, int wait_millis);

void RunSearch(Position* pos);
// The start position; with full set every hash table, the history and the thread slots are cleared too.
void NewGame(Position* pos, int full = 1);

// Before a search: nonzero when the total bases decided the root (root_best_move is then set).
int TotalRootInfo(Position* pos);

// The repetition list of the root: the keys of the reversible plies before it, oldest first, without
// their 50-move terms. An analysis keeps only keys that occur twice before and clears the moves of the
// records it read. Beyond 110 reversible plies the list stays empty unless whatever_count is set.
void RebuildKeyStack(Position* pos, bool analysis, bool whatever_count);

// Leaves the running single-thread search for the driver's abort point. Returns (does nothing)
// unless the abort point is armed and the caller is the thread that armed it.
void JumpToAbortPoint();

// Node total of the running search: the searching position's counter (all slots in parallel mode).
u64 SearchNodes(const Position* pos);
u64 SearchTbHits(const Position* pos);
