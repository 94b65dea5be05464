// Protocol fuzzer: random and mutated command lines and FENs against a real engine program.
//
//   protocol_fuzz ENGINE [SESSIONS] [FIRST_SEED] [BUDGET_SECONDS]
//
// Each session (seed FIRST_SEED + i) starts the engine and sends a few hundred lines. Checked: every
// accepted "go" ends in exactly one "bestmove", legal in the position the fuzzer knows (or "NULL"
// exactly when there is no legal move), with a legal ponder move; "isready" is always answered; the
// only exits are status 1 after "*** ERRORE ***" or "*** FEN ERR ***" (and only after a mutated line)
// and status 0 after "quit"; standard error holds no sanitizer report. The budget only cuts the number
// of sessions run, never fails a run. The engine's own board code is the move oracle.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "control/position_command.h"
#include "control/probes.h"
#include "control/protocol.h"
#include "control/startup.h"
#include "tests/support/fen_text.h"

namespace {

constexpr int HANG_MS = 120000;  // a reply this late is a hang, not a slow machine
const char* engine_path;

// Reads the steady clock, so a change of the system time moves no deadline; only differences
// between two readings mean anything.
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Points into the current Engine, so Start must set it again for each new one. It is null until
// the first engine has been started, which Fail allows for.
const std::vector<std::string>* engine_output;  // the running engine's last lines, for the report

// Prints the failure with the tail of both sides of the dialogue and ends the whole run. Since
// exit skips the destructors of local objects, the engine's standard error file stays in /tmp and
// can still be read.
[[noreturn]] void Fail(int seed, const std::string& what, const std::vector<std::string>& sent) {
    fprintf(stderr, "protocol_fuzz: %s: seed %d: %s\nlast lines sent:\n", engine_path, seed, what.c_str());
    const size_t from = sent.size() > 25 ? sent.size() - 25 : 0;
    for (size_t i = from; i < sent.size(); i++) fprintf(stderr, "  %s\n", sent[i].substr(0, 300).c_str());
    if (engine_output) {
        fprintf(stderr, "last lines received:\n");
        for (const std::string& line : *engine_output) fprintf(stderr, "  %s\n", line.substr(0, 300).c_str());
    }
    exit(1);
}

// ---- The engine program over pipes

class Engine {
  public:
    // Pipe in carries our lines to the engine's standard input, and pipe out brings its standard
    // output back. Standard error goes to a file, so sanitizer text cannot mix with protocol lines
    // and can be searched after the exit.
    explicit Engine(const std::string& err_path) : err_path_(err_path) {
        int in[2], out[2];
        if (pipe(in) || pipe(out)) abort();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            // Were the child to keep the write end of its own input, it would still hold that pipe
            // open after we close ours and would wait for input without end.
            close(in[1]);
            close(out[0]);
            // The working directory changes before the exec, so engine_path has to be absolute;
            // main makes it so with realpath.
            if (chdir("/tmp") != 0) _exit(127);
            // The exit codes 86 and 87 differ from the statuses 0 and 1 that the session accepts,
            // so a sanitizer stop cannot pass for a normal or a documented fatal exit.
            setenv("ASAN_OPTIONS", "detect_leaks=0:exitcode=86", 1);
            setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1:exitcode=87", 1);
            // Returns only on failure. The child then leaves through _exit, so it does not run the
            // exit handlers or flush the stdio buffers copied from the parent.
            execl(engine_path, engine_path, static_cast<char*>(nullptr));
            _exit(127);
        }
        // Our copies of the child's ends must go: with out[1] still open here, read would not
        // report the end of output when the engine exits.
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    // Kills and reaps the engine unless Status has reaped it already. After that the process
    // number may belong to another process, hence the test of exited_.
    ~Engine() {
        if (!exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(to_);
        close(from_);
    }
    // Write may take only part of the text, so the loop goes on from done until all of it is out.
    void Send(const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(to_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // the engine has gone; the reader sees it
            done += size_t(n);
        }
    }
    // Next line; false at the end of output or at the deadline.
    bool ReadLine(std::string* line, long long end) {
        // The buffer is searched before the clock is looked at, so a complete line already
        // received is returned even after the deadline. A partial line stays in buffer_ for the
        // next call.
        for (;;) {
            const size_t at = buffer_.find('\n');
            if (at != std::string::npos) {
                *line = buffer_.substr(0, at);
                buffer_.erase(0, at + 1);
                output_.push_back(*line);
                if (output_.size() > 40) output_.erase(output_.begin());
                return true;
            }
            const long long left = end - NowMs();
            if (left <= 0) return false;
            pollfd fd = {from_, POLLIN, 0};
            // A timeout or an interrupted poll goes round again, and the deadline test above
            // decides whether to give up.
            if (poll(&fd, 1, int(left)) <= 0) continue;
            char chunk[65536];
            const ssize_t n = read(from_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            buffer_.append(chunk, size_t(n));
        }
    }
    // Exit status after the output has ended (-1 if the process does not end).
    int Status() {
        // Polls up to 1000 times with 10 ms between, about ten seconds. A normal exit gives its
        // own status and a signal gives 128 plus its number, so signal 11 becomes 139. Once the
        // process is reaped, later calls return the stored status.
        for (int i = 0; i < 1000 && !exited_; i++) {
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            usleep(10000);
        }
        return exited_ ? status_ : -1;
    }
    // Output lines before the end, most recent last.
    const std::vector<std::string>& Output() const { return output_; }
    // Searches everything the engine wrote to standard error, but returns at most the first 4000
    // characters. Other text there is no fault, and neither is a file that cannot be opened; both
    // give an empty string.
    std::string SanitizerReport() const {
        FILE* f = fopen(err_path_.c_str(), "r");
        if (!f) return "";
        std::string text;
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
        fclose(f);
        for (const char* mark : {"Sanitizer", "runtime error", "LeakSanitizer"})
            if (text.find(mark) != std::string::npos) return text.substr(0, 4000);
        return "";
    }

  private:
    std::string err_path_;
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string buffer_;
    std::vector<std::string> output_;
    bool exited_ = false;
    int status_ = -1;
};

// ---- The oracle: positions on the engine's own board code

std::vector<std::string> LegalMoves(Position* pos) {
    // AttackInfo is run again after each Make and Undo, so that the king test and the next move
    // work from data for the board as it then stands.
    AttackInfo(pos);
    MoveList list;
    // In check only evasions are generated. Otherwise GenQuiet appends at the end pointer
    // GenCaptures returns, so both kinds of move form one run in list.
    u32* end = InCheck(pos) ? GenEvasions(pos, list, ~0ULL) : GenQuiet(pos, GenCaptures(pos, list, ~0ULL));
    std::vector<std::string> moves;
    for (u32* e = list; e < end; e++) {
        const u32 move = *e & ENTRY_MOVE_BITS;
        Make(pos, move);
        AttackInfo(pos);
        // The generated moves may leave the mover's own king attacked, so each is played on the
        // board, tested and taken back before it counts as legal.
        const bool legal = !MoverKingAttacked(pos);
        Undo(pos, move);
        AttackInfo(pos);
        char text[16];
        if (legal) moves.push_back(MoveNotation(move, text));
    }
    return moves;
}

// The placement and side of the position (castling and en passant dropped: a position of its own).
std::string WriteFen(const Position* pos) {
    char letters[64];
    // The string is indexed by piece code: 1 gives P, 9 gives p, and the codes 4 and 5 both give
    // B. Empty squares become 0.
    for (int s = 0; s < 64; s++) letters[s] = pos->board[s] ? ".PNKBBRQ.pnkbbrq"[pos->board[s]] : 0;
    return BoardText(letters) + (pos->white_to_move ? " w - - 0 1" : " b - - 0 1");
}

// Starting points for PositionLine. They include castling rights, an en passant square, a pawn one
// step from promotion, and two positions without a legal move, where the answer must be "bestmove
// NULL".
const char* const kFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "8/P7/8/8/8/8/7p/K6k w - - 0 1",
    "5k2/8/5K2/8/8/8/8/8 w - - 0 1",
    "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1",
    "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1",
    "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",     // stalemate
    "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1",  // mate
    "2kn4/ppN1R3/3p4/6rp/2NP3n/2P5/PP5r/4KR2 b - - 4 28",
};

// Used in four ways: as a whole line, as text inserted by Mutate, as a searchmoves entry and as an
// option name. No entry holds a newline, so inserting one cannot turn one command into two.
const char* const kJunk[] = {"",          " ",
                             "hello",     "uci ",
                             "stop",      "isready",
                             "go",        "position",
                             "setoption", "setoption name",
                             "ponderhit", "kzpoff",
                             "uci",       "kzp",
                             "\t",        "moves",
                             "fen",       "searchmoves",
                             "infinite",  "depth",
                             "-1",        "99999999999999999999",
                             "e2e4",      "a7a8q",
                             "zzzz",      "e1g1",
                             "0000",      "\r"};

// ---- A session

class Session {
  public:
    // The seed fixes the sequence of random choices, though not the engine's timing. The process
    // number in the file name keeps parallel fuzzers apart; sessions of one process reuse the
    // name, and each engine start truncates the file.
    Session(int seed)
        : seed_(seed), rng_(unsigned(seed)), err_path_("/tmp/protocol_fuzz_" + std::to_string(getpid()) + ".err") {}

    void Run(int lines) {
        try {
            Start();
        } catch (const std::string&) {
            Fail(seed_, "the program did not start", sent_);
        }
        for (int i = 0; i < lines; i++) Step();
        // After "quit" the output is read to its end before the status is asked for, so the engine
        // cannot block on a full pipe while it is shutting down.
        Send("quit\n", false);
        Drain();
        const int status = engine_->Status();
        if (status != 0) Fail(seed_, "quit ended with status " + std::to_string(status), sent_);
        CheckSanitizer();
        engine_.reset();
        unlink(err_path_.c_str());
    }

  private:
    int seed_;
    std::mt19937 rng_;
    std::string err_path_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> sent_;
    // Cleared when a mutated or bare "position" line may have changed the engine's board, and set
    // again by an intact position line, "ucinewgame" or a restart. While it is false, Go does not
    // judge the best move.
    bool known_ = true;  // the fuzzer knows the engine's position
    // Either "startpos" or a FEN. Together with moves_ it is the whole record of the position,
    // from which Oracle rebuilds the board.
    std::string base_ = "startpos";
    std::vector<std::string> moves_;

    // Gives 0 to n - 1; n must be above zero because of the remainder. Chance(20) is thus true for
    // the draws 0 to 19 out of 100.
    int Random(int n) { return int(rng_() % unsigned(n)); }
    bool Chance(int percent) { return Random(100) < percent; }

    // Also used after a permitted fatal exit. The new process knows nothing of the old position,
    // so the record goes back to the start position. Ready waits for the first answer, so a failed
    // start surfaces here as the string thrown by Died.
    void Start() {
        engine_.reset(new Engine(err_path_));
        engine_output = &engine_->Output();
        known_ = true;
        base_ = "startpos";
        moves_.clear();
        Ready();
    }

    // The text must end in its newline, because the record for the report drops the last
    // character.
    void Send(const std::string& text, bool split) {
        sent_.push_back(text.substr(0, text.size() - 1));
        if (sent_.size() > 200) sent_.erase(sent_.begin());
        if (split && text.size() > 2) {
            // Half a line first: the engine must keep it until the rest comes.
            const size_t cut = 1 + size_t(Random(int(text.size()) - 1));
            // Neither part is empty: for "stop\n", five characters, the cut falls between 1 and 4.
            // The pause lets the engine read the first part alone.
            engine_->Send(text.substr(0, cut));
            usleep(useconds_t(Random(5000)));
            engine_->Send(text.substr(cut));
        } else {
            engine_->Send(text);
        }
    }

    // The engine has ended its output: a documented fatal exit after a mutated line, or a fault.
    [[noreturn]] void Died(const std::string& waiting_for) { throw waiting_for; }

    // Reads lines until one starts with prefix; the lines before it are returned.
    std::vector<std::string> ReadUntil(const std::string& prefix) {
        // The matching line is returned too, as the last element; Go depends on that to find its
        // bestmove. One deadline covers the whole wait, so a steady flow of other lines cannot
        // extend it.
        std::vector<std::string> lines;
        std::string line;
        const long long end = NowMs() + HANG_MS;
        for (;;) {
            if (!engine_->ReadLine(&line, end)) {
                // ReadLine returns false both at the deadline and at the end of output, and the
                // clock tells them apart. A hang fails at once; an ended engine is thrown to Step,
                // which decides whether the exit was permitted.
                if (NowMs() >= end) Fail(seed_, "no \"" + prefix + "\" within the hang limit", sent_);
                Died(prefix);
            }
            lines.push_back(line);
            if (line.rfind(prefix, 0) == 0) return lines;
        }
    }

    void Drain() {
        std::string line;
        // Here each line gets a fresh deadline, unlike in ReadUntil.
        while (engine_->ReadLine(&line, NowMs() + HANG_MS)) {}
    }

    void CheckSanitizer() {
        const std::string report = engine_->SanitizerReport();
        if (!report.empty()) Fail(seed_, "sanitizer report:\n" + report, sent_);
    }

    // Brings both sides into step: everything the engine printed before "readyok" is returned, so
    // Go can look through it for a stray bestmove.
    std::vector<std::string> Ready() {
        Send("isready\n", Chance(10));
        return ReadUntil("readyok");
    }

    // The position the engine holds, on the oracle's board.
    Position* Oracle() {
        // Rebuilds the position from the record on every call. All calls share root_position, so a
        // new call overwrites the board behind any pointer returned earlier.
        std::string fen = base_ == "startpos" ? START_FEN : base_;
        ReadFen(&root_position, fen.c_str());
        std::string list;
        for (const std::string& m : moves_) list += m + " ";
        if (!list.empty()) ApplyMoves(&root_position, list.c_str());
        AttackInfo(&root_position);
        return &root_position;
    }

    // Plays a random walk of legal moves on the oracle's board and records it in base_ and moves_
    // as it goes. A caller that may not get the line obeyed must save and restore both.
    std::string PositionLine() {
        base_ = Chance(30) ? "startpos" : kFens[Random(int(sizeof kFens / sizeof *kFens))];
        moves_.clear();
        Position* pos = Oracle();
        // One walk in five is long, 40 to 119 plies; the others have 0 to 11. A mate or stalemate
        // ends the walk early.
        const int plies = Chance(20) ? 40 + Random(80) : Random(12);
        for (int i = 0; i < plies; i++) {
            std::vector<std::string> legal = LegalMoves(pos);
            if (legal.empty()) break;
            const std::string m = legal[size_t(Random(int(legal.size())))];
            moves_.push_back(m);
            ApplyMoves(pos, m.c_str());
        }
        // Sometimes the reached position as a FEN of its own.
        if (!moves_.empty() && Chance(25)) {
            // The FEN replaces both the old base and the moves. WriteFen drops castling and en
            // passant, so the record must hold this text and not the walk, or the oracle could
            // allow moves the engine does not have.
            base_ = WriteFen(pos);
            moves_.clear();
        }
        std::string line = "position " + (base_ == "startpos" ? base_ : "fen " + base_);
        // An empty move list is sometimes sent with the bare word "moves", which leaves the
        // position unchanged.
        if (!moves_.empty() || Chance(10)) line += " moves";
        for (const std::string& m : moves_) line += " " + m;
        return line;
    }

    std::string GoLine(bool* unbounded) {
        std::string line = "go";
        *unbounded = false;
        // Depths, move times and clocks are small so that a session gets through many searches.
        // Clock times start at 0 and "movestogo" may be 0, to reach the edges of time control.
        switch (Random(6)) {
        case 0:
        case 1: line += " depth " + std::to_string(1 + Random(4)); break;
        case 2: line += " movetime " + std::to_string(1 + Random(40)); break;
        case 3: {
            const int ms = Random(3000);
            line += " wtime " + std::to_string(ms) + " btime " + std::to_string(Random(3000));
            if (Chance(50)) line += " winc " + std::to_string(Random(100)) + " binc " + std::to_string(Random(100));
            if (Chance(30)) line += " movestogo " + std::to_string(Random(40));
            break;
        }
        case 4: line += Chance(50) ? " infinite" : " ponder wtime 500 btime 500"; break;
        default: line += " depth " + std::to_string(1 + Random(3)) + " infinite"; break;
        }
        if (Chance(25)) {
            line += " searchmoves";
            std::vector<std::string> legal = LegalMoves(Oracle());
            // Adds one to four entries, legal moves mixed with junk; without a legal move all of
            // them are junk.
            for (int i = Random(4); i >= 0; i--) {
                if (!legal.empty() && Chance(60))
                    line += " " + legal[size_t(Random(int(legal.size())))];
                else
                    line += std::string(" ") + kJunk[Random(int(sizeof kJunk / sizeof *kJunk))];
            }
        }
        // Infinite, also with a depth or among the searchmoves, waits for "stop" when the root has no move.
        *unbounded = line.find("infinite") != std::string::npos || line.find("ponder") != std::string::npos;
        // The text search also matches "ponderhit" among the junk; the result is merely an extra
        // "stop".
        return line;
    }

    std::string OptionLine() {
        switch (Random(6)) {
        case 0: return "setoption name MultiPV value " + std::to_string(1 + Random(4));
        case 1: return std::string("setoption name TitanicMode value ") + (Chance(50) ? "true" : "false");
        case 2: return "setoption name TitanicCPUsSizings value " + std::to_string(1 + Random(3));
        case 3: return "setoption name Hash value " + std::to_string(1 + Random(16));  // never mutated
        case 4: return "setoption name OutputDelay value " + std::to_string(Random(3));
        default: return std::string("setoption name ") + kJunk[Random(int(sizeof kJunk / sizeof *kJunk))] + " value 1";
        }
    }

    // Makes one to three edits: overwrite a character, erase, repeat a piece, insert junk, cut the
    // tail or insert one character. With at = 5 the cut turns "go depth 3" into "go de". On an
    // empty line at is 0, which each edit accepts.
    std::string Mutate(std::string line) {
        for (int n = 1 + Random(3); n > 0; n--) {
            const size_t at = line.empty() ? 0 : size_t(Random(int(line.size())));
            switch (Random(6)) {
            case 0:
                if (!line.empty()) line[at] = char(32 + Random(95));
                break;
            case 1: line.erase(at, size_t(1 + Random(8))); break;
            case 2: line.insert(at, line.substr(at, size_t(Random(12)))); break;
            case 3: line.insert(at, std::string(" ") + kJunk[Random(int(sizeof kJunk / sizeof *kJunk))]); break;
            case 4: line.resize(at); break;
            default: line.insert(at, std::string(1, "0123456789-/ \t"[Random(14)])); break;
            }
        }
        return line;
    }

    // Commands that would stop the dialogue or print without the protocol are never sent.
    static bool Harmless(const std::string& line) {
        for (const char* word : {"quit", "stall"})
            if (line == word) return false;
        for (const char* prefix : {"benchmark", "makeundo", "mainline", "triple-lookup", "total-lookup"})
            if (line.rfind(prefix, 0) == 0) return false;
        // The word is refused wherever it stands in the line. A newline would send two commands
        // where the caller expects the answer to one.
        return line.find("montecarlo") == std::string::npos && line.find('\n') == std::string::npos;
    }

    // One go and its bestmove; mutated says the line may be refused (a fatal exit).
    void Go(const std::string& line, bool unbounded, bool mutated) {
        // An unbounded search gives no bestmove until it is stopped, so waiting without this would
        // run into the hang limit. A mutated line may have become unbounded and gets a "stop" as
        // well.
        const bool stop = unbounded || mutated || Chance(20);
        Send(line + "\n", Chance(10));
        if (stop) {
            // Half of the stops follow the go at once and the others come up to 20 ms later, so
            // they meet the search at different stages.
            if (Chance(50)) usleep(useconds_t(Random(20000)));
            Send("stop\n", Chance(10));
        }
        std::vector<std::string> lines;
        if (!known_ || mutated) {
            // The position may not validate (no search then): bestmove at most once before readyok.
            Send("isready\n", false);
            lines = ReadUntil("readyok");
        } else {
            lines = ReadUntil("bestmove ");
        }
        std::vector<std::string> best;
        for (const std::string& l : lines)
            if (l.rfind("bestmove", 0) == 0) best.push_back(l);
        // A known position and an intact line require exactly one bestmove. With a mutated go, a
        // refusal would have ended the engine and thrown before this point, so an engine still
        // answering in a known position owes one too.
        if (known_ && !mutated && best.size() != 1) Fail(seed_, "no bestmove", sent_);
        if (best.size() > 1) Fail(seed_, "two bestmoves: " + best[1], sent_);
        if (known_ && best.empty()) Fail(seed_, "accepted go without bestmove", sent_);
        if (!best.empty() && known_) CheckBest(best[0]);
        // isready is answered after the search, and no second bestmove comes before it.
        std::vector<std::string> after = Ready();
        for (const std::string& l : after)
            if (l.rfind("bestmove", 0) == 0) Fail(seed_, "second bestmove: " + l, sent_);
    }

    void CheckBest(const std::string& line) {
        char best[32] = {}, ponder[32] = {};
        // A lone move is refused: "bestmove e2e4" fails while "bestmove e2e4 ponder NULL" passes
        // this test. Only the exact line "bestmove NULL" may lack the ponder part. The width 31
        // leaves room for the terminator.
        const int fields = sscanf(line.c_str(), "bestmove %31s ponder %31s", best, ponder);
        if (fields < 1 || (fields == 1 && (strcmp(best, "NULL") || line != "bestmove NULL")))
            Fail(seed_, "bad bestmove line: " + line, sent_);
        if (fields == 1) strcpy(ponder, "NULL");
        Position* pos = Oracle();
        const std::vector<std::string> legal = LegalMoves(pos);
        // Without legal moves only NULL is right. With legal moves NULL fails the lookup below,
        // since it is not in the set.
        if (legal.empty()) {
            if (strcmp(best, "NULL")) Fail(seed_, "bestmove without legal moves: " + line, sent_);
            return;
        }
        const std::set<std::string> set(legal.begin(), legal.end());
        if (!set.count(best)) Fail(seed_, "illegal bestmove: " + line, sent_);
        // The ponder move is a reply, so it is checked after the best move has been played on the
        // oracle's board. A ponder of NULL is accepted in any position.
        ApplyMoves(pos, best);
        const std::vector<std::string> replies = LegalMoves(pos);
        const std::set<std::string> reply_set(replies.begin(), replies.end());
        if (strcmp(ponder, "NULL") && !reply_set.count(ponder)) Fail(seed_, "illegal ponder move: " + line, sent_);
    }

    void Step() {
        try {
            StepOnce();
        } catch (const std::string& waiting_for) {
            // Output ended: only a mutated line may end the program, with a fatal message.
            const int status = engine_->Status();
            // Comes before the status test, so that a sanitizer stop is reported with its own text
            // and not just as a wrong status.
            CheckSanitizer();
            const std::vector<std::string>& out = engine_->Output();
            bool message = false;
            for (size_t i = out.size() > 3 ? out.size() - 3 : 0; i < out.size(); i++)
                message |= out[i] == "*** ERRORE ***" || out[i] == "*** FEN ERR ***";
            // An exit is excused only if all three hold: status 1, a fatal message among the last
            // three lines, and a junk or mutated line in this step. The session then goes on with
            // a new engine and the same random sequence.
            if (status != 1 || !message || !last_mutated_)
                Fail(seed_, "engine ended (status " + std::to_string(status) + ") while waiting for " + waiting_for,
                     sent_);
            try {
                Start();
            } catch (const std::string&) {
                Fail(seed_, "the program did not start again", sent_);
            }
        }
    }

    // Read by Step when the output ends. Each step that sets it waits for "readyok" before
    // returning, so a fatal exit surfaces while the flag still belongs to the line that caused it.
    bool last_mutated_ = false;

    void StepOnce() {
        last_mutated_ = false;
        // Out of 100 steps, about 20 send a position, 30 an intact go, 10 an option, 5
        // "ucinewgame", 5 plain junk and 30 a mutated line.
        const int kind = Random(100);
        if (kind < 20) {
            Send(PositionLine() + "\n", Chance(10));
            known_ = true;
            // Usually the next command follows without waiting, so the engine also meets lines
            // that arrive while it is still handling the position.
            if (Chance(30)) Ready();
        } else if (kind < 50) {
            // An intact go is held to the strict check of its best move, so the position must be
            // known first.
            if (!known_) {
                Send(PositionLine() + "\n", false);
                known_ = true;
            }
            bool unbounded;
            const std::string line = GoLine(&unbounded);
            Go(line, unbounded, false);
        } else if (kind < 60) {
            Send(OptionLine() + "\n", Chance(10));
            Ready();
        } else if (kind < 65) {
            Send("ucinewgame\n", false);
            base_ = "startpos";
            moves_.clear();
            known_ = true;
            Ready();
        } else {
            // A junk line, or a mutated line of any kind.
            bool unbounded = false;
            std::string line;
            const bool junk = kind < 70;
            switch (junk ? 4 : Random(4)) {
            case 0:
            case 1: {
                // The engine may not obey the mutated line: the known position stays.
                const std::string base = base_;
                const std::vector<std::string> moves = moves_;
                line = PositionLine();
                base_ = base;
                moves_ = moves;
                break;
            }
            case 2: line = GoLine(&unbounded); break;
            case 3: line = OptionLine(); break;
            default: line = kJunk[Random(int(sizeof kJunk / sizeof *kJunk))]; break;
            }
            // Tested before mutation, because one inserted digit could turn a small hash size into
            // a huge one. The step then sends nothing.
            if (line.find(" Hash ") != std::string::npos) return;
            const std::string mutated = junk ? line : Mutate(line);
            if (!Harmless(mutated)) return;
            last_mutated_ = true;
            if (mutated.rfind("go", 0) == 0) {
                Go(mutated, true, true);
                return;
            }
            Send(mutated + "\n", Chance(10));
            // The engine may have accepted the altered position in a form the record does not
            // describe, so best moves go unjudged until the two agree again.
            if (mutated.rfind("position", 0) == 0 || mutated == "ucinewgame") known_ = false;
            // This line earns a "readyok" of its own. It must be read first, or Ready would take
            // it for its own answer and every later exchange would be one behind.
            if (mutated == "isready") ReadUntil("readyok");
            Ready();
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: protocol_fuzz ENGINE [SESSIONS] [FIRST_SEED] [BUDGET_SECONDS]\n");
        return 2;
    }
    // Without this, writing to an engine that has ended would kill the fuzzer. Now the write
    // fails, Send returns, and the end of output leads Step to the exit status.
    signal(SIGPIPE, SIG_IGN);
    static char path[4096];
    if (!realpath(argv[1], path)) {
        fprintf(stderr, "protocol_fuzz: no program %s\n", argv[1]);
        return 2;
    }
    engine_path = path;
    const int sessions = argc > 2 ? atoi(argv[2]) : 20;
    const int first_seed = argc > 3 ? atoi(argv[3]) : 1;
    const int budget = argc > 4 ? atoi(argv[4]) : 60;

    // The oracle's board: the engine's tables, its output kept apart from ours.
    exe_name = "protocol_fuzz";
    log_path = "/dev/null";
    MarkCommandThread();
    InitEngine();

    const long long end = NowMs() + 1000LL * budget;
    int run = 0;
    // The budget is looked at only between sessions, so one that has begun runs all its 150 steps.
    for (; run < sessions && NowMs() < end; run++) Session(first_seed + run).Run(150);
    printf("protocol_fuzz: %s: %d sessions, seeds %d-%d, no fault\n", engine_path, run, first_seed,
           first_seed + run - 1);
    return 0;
}
