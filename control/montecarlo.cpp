// MonteCarlo analysis: worker threads play fixed-depth games from random root moves until input arrives.
#include "control/montecarlo.h"

// Defined outside the MODE_ANALYSIS block, so the variable exists in every build.
i64 montecarlo_time_limit;

#ifdef MODE_ANALYSIS
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "board/bitboards.h"
#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/pseudolegal.h"
#include "board/setup.h"
#include "board/zobrist.h"
#include "control/options.h"
#include "control/protocol.h"
#include "search/driver.h"
#include "search/fixed_depth.h"
#include "search/history.h"
#include "search/nodes.h"
#include "search/state.h"

namespace {

constexpr int DEFAULT_DEPTH = 10, MIN_DEPTH = 5;
constexpr int DEFAULT_LENGTH = 65535;
constexpr int RESULT_HIGH = 10000, RESULT_LOW = -10000;
constexpr int MAX_FLOOR = -9000, MIN_CEILING = 9000;
constexpr int NOISE_COUNT = 8, NOISE_BITS = 1;
constexpr int POLL_MILLIS = 1;
constexpr int RULE50_DRAW = 100;
constexpr size_t STATE_STACK_BYTES = 256 * 1024;
constexpr int STATE_RECORDS = STATE_STACK_BYTES / sizeof(PlyState);
static_assert(STATE_RECORDS == PLY_STACK_SIZE, "a worker's state stack is a full Position stack");
constexpr int MOVE_TEXT = 8;
// 64 characters for the fixed part, then eight per recorded move, enough for a blank and a text
// that fits the MOVE_TEXT buffer with its terminator.
constexpr int RESULT_LINE = 64 + MONTECARLO_RECORD_MOVES * MOVE_TEXT;

// One static setup serves every run and keeps its old contents, so MonteCarloParse has to reset
// the fields it fills.
MonteCarloSetup setup_record;
std::atomic<int> started_workers;

// Compares in 64 bits before narrowing, so a huge number ends at the bound instead of wrapping.
int Clamp(i64 v, int lo, int hi) { return static_cast<int>(v < lo ? lo : v > hi ? hi : v); }

i64 ReadNumber(const std::string& word) { return strtoll(word.c_str(), nullptr, 10); }

// The workers share one generator, so each draw is made under the lock.
u64 DrawRandom(MonteCarloSetup* setup) {
    LockEnter(&setup->random_lock);
    const u64 r = Random64();
    LockLeave(&setup->random_lock);
    return r;
}

Position* NewGamePosition() {
    Position* pos = new Position();
    pos->ply_stack = new PlyState[STATE_RECORDS]();
    // The game starts at the second record, so ply[-1] is valid from the outset. Release the
    // position with FreeGamePosition, which deletes the stack too.
    pos->ply = pos->ply_stack + 1;
    return pos;
}

void FreeGamePosition(Position* pos) {
    delete[] pos->ply_stack;
    delete pos;
}

// Board, the current record and the one before it (into the first two records), the repetition list.
void MonteCarloCopy(Position* to, const Position* from) {
    memcpy(to->board, from->board, POSITION_PLAIN_BYTES);
    // Only two records are taken, so nothing may look further back than ply[-1] in the copy. The
    // source needs a record before its current one.
    to->ply_stack[0] = *(from->ply - 1);
    to->ply_stack[1] = *from->ply;
    to->ply = to->ply_stack + 1;
    to->key_count = from->key_count;
    // key_count is itself a used index, hence the one extra key.
    memcpy(to->key_stack, from->key_stack, sizeof(u64) * (from->key_count + 1));
}

int MonteCarloPick(MonteCarloSetup* setup) {
    // Needs a root_count above zero; MonteCarlo starts no workers otherwise.
    return static_cast<int>(DrawRandom(setup) % static_cast<u64>(setup->root_count));
}

// One game from the position after the root move; the result from the root side's view.
int MonteCarloGame(MonteCarloSetup* setup, Position* pos, int w) {
    const bool root_white = setup->master->white_to_move != 0;
    // Flips a score when the side to move is not the root's: with White at the root, +120 for
    // Black to move becomes -120.
    auto root_view = [&](int v) { return (pos->white_to_move != 0) == root_white ? v : -v; };
    pos->height = 0;
    pos->ply->age = static_cast<u8>(DrawRandom(setup));
    for (int plies = 0;;) {
        const int result = root_view(FixedDepth(pos, setup->depth));
        // A stopped search has no usable score. The 0 returned here is dropped by the worker,
        // which checks the same flag.
        if (montecarlo_stop) return 0;
        // The length is tested after the search, so a length of 1 plays one move and searches both
        // before and after it.
        if (result > setup->max || result < setup->min || plies >= setup->length) return result;
        plies++;
        const u32 move = FixedDepthBestMove(pos);
        if (!move) return 0;
        if (setup->verbose && setup->record_count[w] < MONTECARLO_RECORD_MOVES)
            setup->record[w][setup->record_count[w]++] = static_cast<u16>(move);

        // The move, on the stack's second record: a game never grows the state stack
        const int from = MoveFrom(move), to = MoveTo(move);
        // A pawn move or capture cannot be reversed, so earlier positions no longer matter for
        // repetition. This has to look at the board before Make changes it. En passant is covered
        // by the pawn test, its target square being empty.
        if ((pos->board[from] & 7) == W_PAWN || pos->board[to]) pos->key_count = 0;
        Make(pos, move);
        pos->height = 0;
        // The age must be taken before the copy below: once ply is back at the second record,
        // ply[-1] is the record left from the root, not the previous move's.
        pos->ply->age = static_cast<u8>(pos->ply[-1].age + 1);
        pos->ply_stack[1] = *pos->ply;
        pos->ply = pos->ply_stack + 1;
        if (Stopped(pos)) return 0;

        // Fifty-move rule (a mate given with the hundredth move stands) and repetition
        const int rule50 = pos->ply->rule50;
        if (rule50 == RULE50_DRAW) {
            // InCheck is asked only after AttackInfo has run on the new position, the same order
            // as in MonteCarloRootMoves.
            AttackInfo(pos);
            if (InCheck(pos)) return root_view(CheckmateScore(pos));
        }
        if (rule50 >= RULE50_DRAW) return 0;
        if (Repetition(pos)) return 0;
    }
}

unsigned MonteCarloWorker(void* arg) {
    MonteCarloSetup* setup = static_cast<MonteCarloSetup*>(arg);
    LockEnter(&setup->start_lock);
    // Numbers are handed out in the order the threads get here, not the order of creation, so a
    // thread that failed to start leaves no gap.
    const int w = started_workers++;
    LockLeave(&setup->start_lock);
    Position* pos = setup->workers[w];
    char line[RESULT_LINE];
    char text[MOVE_TEXT];

    while (!montecarlo_stop) {
        // A fresh copy of the root in its own key space, so that games share the hash tables only
        // where they transpose into each other's lines within one game
        MonteCarloCopy(pos, setup->master);
        pos->thread_index = static_cast<u8>(w);
        const u64 salt = DrawRandom(setup);
        pos->ply->key ^= salt;
        // The same salt goes on the current key and on every listed one, so two keys are equal
        // after it exactly when they were equal before. Salting only some would hide repetitions
        // of earlier positions.
        for (i64 i = 0; i <= pos->key_count; i++) pos->key_stack[i] ^= salt;

        const u32 root = setup->root_moves[MonteCarloPick(setup)];
        setup->record_count[w] = 0;
        // The root move is the first entry of the record and counts towards vlength: a vlength of
        // 3 shows it and two game moves.
        if (setup->verbose) setup->record[w][setup->record_count[w]++] = static_cast<u16>(root);
        Make(pos, root);
        const int result = MonteCarloGame(setup, pos, w);
        // A game cut short returns 0, which would read as a draw, so it is not reported.
        if (montecarlo_stop) break;

        int n = snprintf(line, sizeof line, "MCresult %s %d %d", MoveNotation(root, text), result, w);
        if (setup->verbose) {
            // vlength is 0 by default, so verbose alone adds no moves to the line.
            const int shown = std::min(setup->vlength, setup->record_count[w]);
            for (int i = 0; i < shown; i++)
                n += snprintf(line + n, sizeof line - n, " %s", MoveNotation(setup->record[w][i], text));
        }
        snprintf(line + n, sizeof line - n, "\n");
        // The whole line is built first and sent under the lock, so lines of different workers do
        // not mix.
        LockEnter(&setup->start_lock);
        Send("%s", line);
        LockLeave(&setup->start_lock);
    }
    return 0;
}

void MonteCarloRun(Position* pos, MonteCarloSetup* setup) {
    // The root's repetition list as an analysis sees it, however long the reversible run
    pos->height = 0;
    // Done before the master is copied, since each game takes its repetition list from there.
    RebuildKeyStack(pos, true, true);
    setup->master = NewGamePosition();
    MonteCarloCopy(setup->master, pos);
    // Every position exists before the first thread starts, because a worker picks its own by
    // number at once.
    for (int w = 0; w < setup->cpus; w++) setup->workers[w] = NewGamePosition();

    montecarlo_stop = 0;
    started_workers = 0;
    ThreadHandle threads[MAX_THREADS];
    // Counts only threads that did start, packed at the front of the array, so the joins below
    // touch no unused handle.
    int running = 0;
    for (int w = 0; w < setup->cpus; w++)
        if (ThreadStart(&threads[running], MonteCarloWorker, setup)) running++;

    // Any waiting line ends the analysis; the command loop reads it afterwards
    const i64 start = GetClock();
    while (!InputAvailable() && !(montecarlo_time_limit && GetClock() - start >= montecarlo_time_limit))
        SleepMillis(POLL_MILLIS);
    montecarlo_stop = 1;
    // The global flag ends the workers' loops, and each position's own stop flag is raised for the
    // search running on it. Both are set before the joins, which would otherwise wait on games
    // still in play.
    for (int w = 0; w < setup->cpus; w++) setup->workers[w]->stop = 1;
    for (int t = 0; t < running; t++) ThreadJoin(&threads[t]);

    // The analysed position's counter holds the games' nodes (the benchmark reports it)
    pos->nodes = 0;
    // Node counts are read and positions freed only after the joins, when no worker can still use
    // them.
    for (int w = 0; w < setup->cpus; w++) {
        pos->nodes += setup->workers[w]->nodes;
        FreeGamePosition(setup->workers[w]);
        setup->workers[w] = nullptr;
    }
    FreeGamePosition(setup->master);
    setup->master = nullptr;
}

}  // namespace

void MonteCarloParse(Position* pos, const char* arguments, MonteCarloSetup* setup) {
    setup->depth = DEFAULT_DEPTH;
    setup->length = DEFAULT_LENGTH;
    setup->max = RESULT_HIGH;
    setup->min = RESULT_LOW;
    setup->cpus = 1;
    setup->vlength = 0;
    setup->verbose = 0;
    setup->root_count = 0;
    setup->given_moves.clear();

    std::istringstream words(arguments);
    std::string word;
    bool moves = false;
    // A missing or unreadable number reads as 0 and is then clamped: "depth" with nothing after it
    // gives 5, while "max" gives 0.
    auto next = [&] {
        std::string number;
        words >> number;
        return ReadNumber(number);
    };
    // Option words keep their meaning after "moves". Other words are ignored before it and stored
    // as moves after it.
    while (words >> word) {
        if (word == "length")
            setup->length = Clamp(next(), 1, INT32_MAX);
        else if (word == "vlength")
            setup->vlength = Clamp(next(), 1, INT32_MAX);
        else if (word == "depth")
            setup->depth = Clamp(next(), MIN_DEPTH, FIXED_DEPTH_MAX_PLIES);
        else if (word == "max")
            setup->max = Clamp(next(), MAX_FLOOR, RESULT_HIGH);
        else if (word == "min")
            setup->min = Clamp(next(), RESULT_LOW, MIN_CEILING);
        else if (word == "cpus")
            setup->cpus = Clamp(next(), 1, MAX_THREADS);
        else if (word == "verbose")
            setup->verbose = 1;
        else if (word == "moves")
            moves = true;
        else if (moves)
            setup->given_moves.push_back(static_cast<u16>(TextToMove(pos, word.c_str())));
    }
}

void MonteCarloRootMoves(Position* pos, MonteCarloSetup* setup) {
    AttackInfo(pos);
    const bool in_check = InCheck(pos);
    MoveList generated;
    // The quiet moves are appended where the captures end, and the zero written next closes the
    // list for the loops below.
    u32* end = in_check ? GenEvasions(pos, generated, ~0ULL) : GenQuiet(pos, GenCaptures(pos, generated, ~0ULL));
    *end = 0;

    // The given words in their order, each only where it names a generated move (as searchmoves does),
    // or else every generated move
    std::vector<u32> candidates;
    if (setup->given_moves.empty()) {
        for (const u32* e = generated; *e; e++) candidates.push_back(*e & ENTRY_MOVE_BITS);
    } else {
        for (const u16 word : setup->given_moves) {
            bool found = false;
            // A word of 0 matches nothing, so text that is no move drops out here.
            for (const u32* e = generated; word && *e && !found; e++) found = (*e & ENTRY_MOVE_BITS) == word;
            if (found) candidates.push_back(word);
        }
    }

    // Legal moves, each once; the list's limit counts only those
    int kept = 0;
    for (const u32 move : candidates) {
        if (kept == MONTECARLO_ROOT_MOVES) break;
        const bool pseudo = pos->white_to_move ? PseudoLegalWhite(pos, move) : PseudoLegalBlack(pos, move);
        if (!pseudo || (in_check && MoveKind(move) == KIND_CASTLE)) continue;
        // Searches only the moves kept so far, so the first mention of a move fixes its place in
        // the list.
        if (std::find(setup->root_moves, setup->root_moves + kept, move) != setup->root_moves + kept) continue;
        Make(pos, move);
        AttackInfo(pos);
        // Pseudo-legal moves may leave the own king attacked, so each is played and tested. The
        // verdict is stored before Undo and used after it.
        const bool illegal = MoverKingAttacked(pos);
        Undo(pos, move);
        if (!illegal) setup->root_moves[kept++] = static_cast<u16>(move);
    }
    setup->root_count = kept;
}

void MonteCarlo(Position* pos, char* arguments) {
    const u8 saved_titanic = titanic_mode;
    const i32 saved_count = random_count, saved_bits = random_bits;
    Send("Fact: MonteCarlo notes occurrence\n");
    montecarlo_ran = 1;
    // The workers search on their own; the helper and control threads stay idle.
    titanic_mode = 0;
    // Applies only when no noise is set; a random_count already chosen is kept together with its
    // random_bits.
    if (random_count == 0) {
        random_count = NOISE_COUNT;
        random_bits = NOISE_BITS;
    }

    MonteCarloSetup* setup = &setup_record;
    LockInit(&setup->start_lock);
    LockInit(&setup->random_lock);
    MonteCarloParse(pos, arguments, setup);
    MonteCarloRootMoves(pos, setup);
    // Swapping with an empty vector gives the memory back, where clear() would leave the capacity
    // held by the static setup.
    std::vector<u16>().swap(setup->given_moves);
    if (setup->root_count == 0)
        Send("info string No legal moves for MonteCarlo\n");
    else
        MonteCarloRun(pos, setup);
    // The locks can go now, as MonteCarloRun returns only after joining its workers.
    LockDestroy(&setup->start_lock);
    LockDestroy(&setup->random_lock);

    // Both outcomes above pass through here, so the changed settings are put back even when no
    // legal move was found.
    titanic_mode = saved_titanic;
    random_count = saved_count;
    random_bits = saved_bits;
}
#endif
