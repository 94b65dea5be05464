// The search driver: prepares the root, runs the iterations, unwinds and reports.
#include "search/driver.h"

#include <cstring>

#include "board/fen.h"
#include "board/make.h"
#include "board/setup.h"
#include "board/zobrist.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/output.h"
#include "search/root.h"
#include "search/settings.h"
#include "search/smp/split.h"
#include "search/smp/threads.h"
#include "search/state.h"
#include "tablebases/tablebases.h"

RootMove root_moves[MAX_ROOT_MOVES + 1];
MultiPVLine multipv_lines[MULTIPV_LINES];
i64 search_start_time;
i64 search_start_clock;
std::atomic<u32> root_best_move;
std::atomic<i32> root_best_score;
std::atomic<i32> root_depth;
i32 previous_score;
i32 previous_depth = 1000;
i32 search_finished;
std::atomic<u8> easy_move;
std::atomic<u8> battle_move;
std::atomic<u8> bad_move;

namespace {

void NoTimeCheck(Position*, int) {}
void NoInput(Position*, int wait_millis) { SleepMillis(wait_millis); }
constexpr int WAIT_SLICE_MILLIS = 1;    // the driver's waits for stop or ponderhit
constexpr int REPETITION_WINDOW = 110;  // reversible plies beyond which no history is kept

// Thrown to leave a single-thread search at once; caught only at the abort point.
struct SearchAbort {};

// Set on the thread that armed the abort point, while it is armed.
thread_local bool holds_abort_point = false;

}  // namespace

void (*time_check_hook)(Position*, int) = NoTimeCheck;
void (*read_input_hook)(Position*, int) = NoInput;

void RebuildKeyStack(Position* pos, bool analysis, bool whatever_count) {
    PlyState* current = pos->ply;
    pos->key_count = 0;
    if (!whatever_count && current->rule50 > REPETITION_WINDOW) {
        pos->key_stack[0] = current->key ^ Rule50Term(current->rule50);
        return;
    }
    PlyState* first = current - current->rule50;
    if (first < pos->ply_stack + 1) first = pos->ply_stack + 1;
    int count = 0;
    for (PlyState* p = first; p <= current; p++) pos->key_stack[count++] = p->key ^ Rule50Term(p->rule50);
    pos->key_count = count - 1;

    if (analysis) {
        // An analysis sees a position as repeated only when it occurs twice before.
        const int last = count - 1;
        for (int i = 0; i < last; i++) {
            bool again = false;
            for (int j = i + 2; j < last; j += 2)
                if (pos->key_stack[j] == pos->key_stack[i]) again = true;
            if (!again) pos->key_stack[i] = 0;
        }
        for (PlyState* p = first + 1; p <= current; p++) p->move = 0;
    }
}

namespace {

// The search starts on the second record of a fresh stack.
void FreshStack(Position* pos) {
    PlyState* stack = pos->ply_stack;
    if (pos->ply != stack + 1) memcpy(stack + 1, pos->ply, sizeof(PlyState));
    memset(stack + 2, 0, sizeof(PlyState) * (SEARCH_PLIES - 2));
    memset(stack, 0, sizeof(PlyState));
    pos->ply = stack + 1;
    pos->height = 0;
}

}  // namespace

namespace {
// A parallel search spreads its counters over the thread slots of the threads that exist.
u64 SlotTotal(u64 Position::*counter) {
    u64 total = 0;
    for (int t = 0; t < threads_created; t++)
        for (const Position& slot : thread_slots[t]) total += slot.*counter;
    return total;
}
}  // namespace

u64 SearchNodes(const Position* pos) { return titanic_mode ? SlotTotal(&Position::nodes) : pos->nodes; }
u64 SearchTbHits(const Position* pos) { return titanic_mode ? SlotTotal(&Position::tb_hits) : pos->tb_hits; }

void JumpToAbortPoint() {
    if (jump_armed && holds_abort_point) throw SearchAbort{};
}

void RunSearch(Position* pos) {
    // Start: counters and flags
    search_count = new_game ? 0 : search_count + 1;
    new_game = 0;
    search_done = 0;
    input_blocked = 0;
    search_start_time = ClockMicros();
    search_start_clock = ProcessCpuMicros() / 1000;
    ponderhit_received = 0;
    pos->nodes = 0;
    ResetNodePollCount();
    verbose = 0;
    root_best_score = 0;
    root_depth = 0;
    root_best_move = 0;
    // Nothing of an earlier root survives: its lines would be printed, and walked, on this board.
    memset(root_moves, 0, sizeof root_moves);
    memset(multipv_lines, 0, sizeof multipv_lines);

    // Root history, a fresh stack and the hash age
    RebuildKeyStack(pos, untimed != 0, false);
    FreshStack(pos);
    if (untimed && fixed_age_analysis)
        hash_age = 0;
    else
        IncreaseAge();
    for (int i = 0; i < SEARCH_PLIES; i++) pos->ply_stack[i].age = static_cast<u8>(hash_age);

    // The total bases may decide the root
    triple_probe_in_eval = 1;
    input_blocked = 1;
    const bool decided = TotalRootInfo(pos) != 0;
    bool started_parallel = false;
    if (!decided) {
        input_blocked = 0;
        previous_score = -30000;
        easy_move = 0;
        pos->tb_hits = 0;
        jump_armed = 1;
        // In parallel mode the master searches on its copy of the root in the first thread slot,
        // and the control thread watches the clock; a halt stops every slot instead of jumping.
        Position* searching = pos;
        // Without helper threads (none created yet) the search runs as in single-thread mode.
        const bool without_threads = titanic_mode && !threads_created;
        if (without_threads) titanic_mode = 0;
        if (titanic_mode) {
            SmpStart();
            started_parallel = true;
            searching = &thread_slots[0][0];
        }
        holds_abort_point = !started_parallel;
        try {
            if (searching->white_to_move)
                IterateWhite(searching);
            else
                IterateBlack(searching);
        } catch (const SearchAbort&) {
            // A halt left the iterations from some depth; the stack is unwound below.
        }
        holds_abort_point = false;
        if (without_threads) titanic_mode = 1;

        // After the iterations
        input_blocked = 1;
        if (started_parallel) {
            LockEnter(&smp_lock);
            smp_running = 0;
            LockLeave(&smp_lock);
            SMP_STAT(SmpStatsReport());
        }
        jump_armed = 0;
        previous_depth = root_depth;
        if (!started_parallel) UnwindTo(pos, pos->ply_stack + 1);
        OutputInfo(pos, ClockMicros() - search_start_time, -32767, root_best_score, 32767);
    }
    input_blocked = 0;

    // Infinite and ponder searches wait for their command. The waits are sliced: a "stop" the control
    // thread took before it stopped reading may still end them.
    if (infinite && !stop_received) {
        search_reads_input = 1;
        while (!stop_received) read_input_hook(pos, WAIT_SLICE_MILLIS);
    }
    if (pondering && !stop_received && !ponderhit_received) {
        search_reads_input = 1;
        while (!stop_received && !ponderhit_received) read_input_hook(pos, WAIT_SLICE_MILLIS);
    }
    search_reads_input = 0;
    input_blocked = 1;
    OutputBestMove(pos);
    input_blocked = 0;
    search_done = 1;
    if (deferred_new_game) NewGame(pos, 1);
    // A parallel search parks the control thread until it has seen the end of the search.
    if (started_parallel) {
        Send("complete-search\n");
        while (control_parked) SleepMillis(1);
    }
}

void NewGame(Position* pos, int full) {
    SetStartPosition(pos);
    previous_depth = 1000;
    search_finished = 0;
    new_game = 1;

    if (!full) return;
    ClearPVHash();
    ClearHash();
    ClearEvalHash();
    ResetHistory();
    ResetPositionalGains();
    ClearThreadSlots();
    ClearPawnsHash();
    TripleResetCounters();
}
