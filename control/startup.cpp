/*
 * Brings the engine from its program path to a state in which commands can be obeyed. Startup
 * names the engine and its log, shows the banner, lets InitEngine build the tables and set the
 * options, and creates the threads last. The banner step also does real work: it selects the
 * population count routine, so it has to precede the table building.
 */
#include "control/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/make.h"
#include "board/position.h"
#include "board/see.h"
#include "control/options.h"
#include "control/probes.h"
#include "control/protocol.h"
#include "control/table_memory.h"
#include "control/timecheck.h"
#include "eval/endings.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/smp/threads.h"
#include "search/state.h"
#include "tablebases/messages.h"
#include "tablebases/tablebases.h"

std::string exe_name;
std::string log_path;
Position root_position;

#if UINTPTR_MAX == 0xffffffffu
#ifdef MODE_ANALYSIS
const char* const VERSION_CODE = "M31fDx32a";
#else
const char* const VERSION_CODE = "M31fDx32";
#endif
#else
#ifdef MODE_ANALYSIS
const char* const VERSION_CODE = "M31fDx64a";
#else
const char* const VERSION_CODE = "M31fDx64";
#endif
#endif

std::string ProgramName(const char* path) {
    std::string name = path ? path : "";
    // Either kind of slash ends the directory part, so "bin/engine.exe" and "bin\engine.exe" both
    // give "engine". The suffix test below is case-sensitive: "engine.EXE" keeps its ending.
    size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
    return name;
}

void LogStart() {
    FILE* log = fopen(log_path.c_str(), "a+");
    // A log that cannot be opened is only reported; start-up goes on without it.
    if (!log) {
        printf("The Log file could not be created or opened\n");
        return;
    }
    fprintf(log, "\nBrenlow started on  %s\n", LocalTimeText().c_str());
    fclose(log);
}

void ShowBanner() {
    printf("%s %s\n", "Brenlow", VERSION_CODE);
    ProbePopcnt();
    printf("WINDOWS capitalist mode in severance\n");
#ifdef MODE_ANALYSIS
    printf("MODE_ANALYSIS\n");
    allow_null_move = 1;
#else
    printf("Battle Mode\n");
#endif
    printf("compiled with PREFETCH\n");
    printf("Capitalist multicore mode compiled\n");
    printf("KaltoBases enabled by compile\n");
#ifdef MODE_ANALYSIS
    printf("HYPER_HASH in use\n");
#endif
}

void InitEngine() {
    // Comes before the allocations below, because these can already report through Send.
    InitPrintLock();
    // The hooks are installed before the first table is sized, so a sizing routine that calls one
    // finds its target in place.
    poll_hook = PollClock;
    hash_table_alloc = LargePagesAlloc;
    slab_rebuild_hook = RebuildSlab;
    time_check_hook = DebugTime;
    read_input_hook = ReadInput;
    fflush(stdout);

    // Root position with its own state stack; the second record is the current one.
    root_position.ply_stack = static_cast<PlyState*>(calloc(PLY_STACK_SIZE, sizeof(PlyState)));
    if (!root_position.ply_stack) {
        printf("out of memory for the state stack\n");
        fflush(stdout);
        exit(1);
    }
    // Leaves one zeroed record below the current one, so a look one ply back from the root stays
    // inside the stack.
    root_position.ply = root_position.ply_stack + 1;
    root_position.stop = 0;

    thread_count = CountProcessors();
    if (thread_count > MAX_THREADS) thread_count = MAX_THREADS;
    InitSmp();
    smp_running = 0;

    // Piece values of the material table and the evaluation weights.
    SetPieceValues();
    material_weighting = king_safety_weighting = static_weighting = mobility_weighting = pawns_weighting = 1024;

    SetPawnsHash(32);
    hash_mb = 32;
    SetHash();
    SetPVHash(2);
    SetEvalHash(256);
    SetTripleHash(1);
    // Also builds the attack, material and piece-square tables and clears the history, so it
    // stands before NewGame. It frees an existing slab first, so repeating it leaks nothing.
    CreateSlab(SLAB_MB);

    InitCaptureValues();
    InitShelter();
    InitKpk();
    NewGame(&root_position, 1);

    // Option start-up values, first group.
    split_depth_cut = 16;
    split_depth_all = 14;
    split_depth_pv = 14;
    split_at_cut = 1;
    send_currmove = 0;
    alternative_time_usage = 0;
    time_more_when_winning = 0;
    time_more_when_losing = 0;
    time_imitate_opponent = 0;
    buffer_time = 0;
    // In milliseconds; InfoTimeLine stays silent until this much search time has passed, so zero
    // delays nothing.
    output_delay = 0;
    ponder = 0;
    verify_null_move = 1;
    multi_pv = 1;
    send_hash = 0;
    do_hash_full = 1;
    allow_instant_move_from_hash = 1;
    multi_centipawn_pv = 65535;
    random_count = 0;
    random_bits = 1;
    always_analyze = 0;
    try_pv_in_analysis = 1;
    fixed_age_analysis = 0;
    triple_base_directory[0] = 0;
    total_base_directory[0] = 0;
    // Declares that no search is running: StopCommand then returns at once, and FreeAllMemory may
    // release the tables.
    search_done = 1;
    search_reads_input = 0;
    // Set before TablebasesInit so that the routine is already in place during that call.
    tb_print_routine = Send;
    TablebasesInit();

    try_large_pages = 0;
    input_blocked = 0;

    control_parked = 0;
    search_count = 0;
    // Option start-up values, second group.
    time_easy_factor = 15;
    time_easy_factor_ponder = 33;
    time_battle_factor = 100;
    time_ordinary_factor = 75;
    time_absolute_percent = 25;
    time_desired_millis = 40;
    time_book_exit_moves = 0;
    extra_extend_in_check = 0;
    triple_weak_probe_depth = -10;
    triple_definite_probe_depth = 40;
    triple_definite_probe_height = 5;
    load_on_weak_probe = 1;
    stall_input = 0;
    // With this set PollClock does nothing, and HaltSearch raises smp_stop instead of jumping to
    // the abort point.
    titanic_mode = 1;
}

void Startup(const char* program_path) {
    // The mark is thread-local, so this must run on the thread that reads the commands. Without it
    // ParseCommand would ignore "go" and "position", and FreeAllMemory would free nothing.
    MarkCommandThread();
    exe_name = ProgramName(program_path);
    log_path = exe_name + ".txt";
    LogStart();
    ShowBanner();
    InitEngine();
    CreateThreads();
}
