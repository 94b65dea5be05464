#include "control/protocol.h"

#include <unistd.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "board/fen.h"
#include "control/diagnostics.h"
#include "control/go.h"
#include "control/options.h"
#include "control/position_command.h"
#include "control/table_memory.h"
#include "control/timecheck.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/state.h"
#include "tablebases/tablebases.h"

std::atomic<u8> quit_requested;
std::atomic<u8> stall_input;

// The command loop's thread; other threads (the control thread during a parallel search) obey only
// the commands that may come during a search, and never free the tables under a running search.
static thread_local bool command_thread;
static Lock quit_lock;
static bool quit_lock_ready;
static bool memory_freed;
static std::mutex reader_mutex;  // the hand-over of input between the control and the main thread

i64 GetClock() { return ClockMicros(); }

void MarkCommandThread() { command_thread = true; }

void FreeAllMemory() {
    if (!quit_lock_ready) return;
    LockEnter(&quit_lock);
    // Tables are left to the system while a search may still read them.
    if (!memory_freed && search_done && command_thread) {
        FreePVHash();
        FreePawnsHash();
        FreeHash();
        FreeEvalHash();
        FreeTripleHash();
        FreeSlab();
        memory_freed = true;
    }
    LockLeave(&quit_lock);
}

void QuitProgram() {
    FreeAllMemory();
    fflush(stdout);
    // No destructors: other threads may still be running.
    _exit(0);
}

bool InputAvailable() {
    if (input_blocked) return false;
    // "stall" holds input back only from a search that ends by its own limits: an infinite or ponder
    // search would otherwise never read its "stop" or "ponderhit".
    if (stall_input && !search_done && !infinite && !pondering) return false;
    return LineInputWaiting(StdinLines());
}

void ReadInput(Position* pos, int wait_millis) {
    if (input_blocked) return;
    if (quit_requested) {
        char quit[] = "quit";
        ParseCommand(pos, quit);
    }

    // The control thread reads only inside a parallel search's iterations; the main thread waits
    // until a line the control thread is taking has been taken, so no line is split or read twice.
    std::string line;
    LineStatus status;
    if (!command_thread) {
        std::lock_guard<std::mutex> hold(reader_mutex);
        if (!smp_running || !jump_armed) return;
        status = LineInputNext(StdinLines(), &line, 0);
    } else {
        { std::lock_guard<std::mutex> hold(reader_mutex); }
        status = LineInputNext(StdinLines(), &line, wait_millis);
    }
    if (status == LineStatus::None) return;
    if (status == LineStatus::TooLong) {
        // Never obeyed cut: a cut move list or number would be a different command.
        Send("info string input line longer than %zu characters dropped\n", STDIN_LINE_MAX);
        return;
    }

    if (status == LineStatus::End) {
        // A closed input ends the engine like "quit".
        quit_requested = 1;
        char quit[] = "quit";
        ParseCommand(pos, quit);
    }
    // A second zero after the line: commands read their text from one character past a word.
    line.push_back(0);
    ParseCommand(pos, &line[0]);
    if (quit_requested) {
        char quit[] = "quit";
        ParseCommand(pos, quit);
    }
}

static bool Prefix(const char* line, const char* word) { return strncmp(line, word, strlen(word)) == 0; }

// Obeys "stop": halts the search and waits for it to end unless the driver reads the input itself.
static void StopCommand() {
    if (search_done) return;
    HaltSearch(0);
    if (search_reads_input) return;
    control_parked = 1;
    while (!search_done) SleepMillis(1);
    control_parked = 0;
    input_blocked = 0;
}

void ParseCommand(Position* pos, char* line) {
    if (!quit_lock_ready) {
        LockInit(&quit_lock);
        quit_lock_ready = true;
    }
    deferred_new_game = 0;

    if (!strcmp(line, "quit")) {
        quit_requested = 1;
        StopCommand();
        QuitProgram();
    }
    if (!strcmp(line, "stop")) {
        StopCommand();
        return;
    }
    if (!strcmp(line, "isready")) {
        Send("readyok\n");
        return;
    }
    if (!strcmp(line, "stall")) {
        stall_input = 1;
        return;
    }
    if (!strcmp(line, "ponderhit")) {
        PonderHit();
        return;
    }
    if (!strcmp(line, "ucinewgame")) {
        if (search_done)
            NewGame(pos, 1);
        else {
            deferred_new_game = 1;
            StopCommand();
        }
        return;
    }
    // Inside the iterations and in the driver's waits only the commands above are obeyed.
    if (jump_armed || search_reads_input || !command_thread) return;

    if (!strcmp(line, "benchmark"))
        Benchmark(pos, "go movetime 1000");
    else if (Prefix(line, "benchmark"))
        Benchmark(pos, line + 10);
    if (!strcmp(line, "makeundo")) MakeUndoTiming(pos);
    // The lookups move and probe only a position that passed validation (one king of each colour).
    if (Prefix(line, "mainline")) {
        if (position_valid)
            TotalMainLine(pos);
        else
            Send("info string Failure in main_line\n");
    }
    if (Prefix(line, "triple-lookup")) {
        int value;
        if (!position_valid || !TripleProbeSearch(pos, &value, 0, 1)) value = -100;
        printf("KaltoTripleValue %d\n", value);
        fflush(stdout);
    }
    if (Prefix(line, "total-lookup")) {
        int value;
        if (!position_valid || !TotalProbeEp(pos, &value)) value = -100;
        printf("KaltoTotalValue %d\n", value);
        fflush(stdout);
    }
    if (Prefix(line, "go")) {
        ParseGo(pos, line);
        if (position_valid && !montecarlo_ran) RunSearch(pos);
    }
    if (Prefix(line, "position")) PositionCommand(pos, line + 9);
    if (Prefix(line, "setoption name")) SetOption(line + 15);
    if (!strcmp(line, "uci")) UciIdentify();
    if (!strcmp(line, "kzp")) KzpIdentify();
#ifdef MODE_ANALYSIS
    if (Prefix(line, "kzp-age")) {
        hash_age = static_cast<u64>(strtoll(line + 8, nullptr, 10)) & 255;
        Send("info string kzp-age %d\n", static_cast<int>(hash_age));
    }
#endif
    if (!strcmp(line, "kzpoff")) {}
    input_blocked = 0;
}
