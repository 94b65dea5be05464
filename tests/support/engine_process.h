// Starts a real engine program and talks to it over pipes, with timeouts; the dialogue steps the
// process tests share.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

#include "files.h"
#include "line_tokens.h"

// Longest wait for an answer by default: a watchdog against a hung engine, generous enough for a machine
// busy with other work and for the sanitizer builds (a passing test never waits for it).
constexpr int kWatchdogMs = 30000;
// The same for one whole fixed-depth search, which a loaded machine may stretch many times over.
constexpr int kSearchWatchdogMs = 300000;

class EngineProcess {
  public:
    // Starts ENGINE_PATH with its working directory set to dir (a fresh temporary one when empty).
    explicit EngineProcess(std::string dir = "");
    ~EngineProcess();

    void Send(const std::string& text);  // written as is; add "\n" for a line
    void CloseInput();
    // Next output line without its line feed; false on timeout or end of output. The output's last
    // text is returned even when no line feed ends it; unended() then tells so.
    bool ReadLine(std::string* line, int timeout_ms = kWatchdogMs);
    bool unended() const { return unended_; }
    // Reads until a line equals (or, with prefix, starts with) text; collects everything read.
    bool WaitFor(const std::string& text, std::vector<std::string>* seen = nullptr, int timeout_ms = kWatchdogMs,
                 bool prefix = false);
    // Every line until the process closes its output.
    std::vector<std::string> ReadAll(int timeout_ms = kWatchdogMs);
    // Exit status, or -1 when the process did not end in time (it is then killed).
    int WaitExit(int timeout_ms = kWatchdogMs);
    const std::string& dir() const { return dir_; }

  private:
    pid_t pid_ = -1;
    int to_engine_ = -1;
    int from_engine_ = -1;
    std::string buffer_;
    std::string dir_;
    bool exited_ = false;
    bool unended_ = false;
    int status_ = -1;
};

#ifdef ENGINE_NAME
// The program under test and its kind.
const std::string kEngineName = ENGINE_NAME;
const bool kAnalysisBuild = kEngineName.back() == 'a';
#endif

// The twenty moves of the start position.
const std::set<std::string> kStartPositionMoves = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                                                   "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                                                   "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};

// Sends isready; true when readyok comes within timeout_ms (the lines up to it, readyok last, go to seen).
inline bool ReadyOk(EngineProcess& engine, std::vector<std::string>* seen = nullptr, int timeout_ms = kWatchdogMs) {
    engine.Send("isready\n");
    return engine.WaitFor("readyok", seen, timeout_ms);
}

// Sends isready and asserts that readyok comes within timeout_ms (everything before it is dropped).
inline void Ready(EngineProcess& engine, int timeout_ms = kWatchdogMs) {
    ASSERT_TRUE(ReadyOk(engine, nullptr, timeout_ms));
}

// Sends the position line (none when empty) and the go line; every line up to and including "bestmove".
inline std::vector<std::string> SearchLines(EngineProcess& engine, const std::string& position, const std::string& go,
                                            int timeout_ms = kSearchWatchdogMs) {
    engine.Send(position + "\n" + go + "\n");
    std::vector<std::string> lines;
    EXPECT_TRUE(engine.WaitFor("bestmove", &lines, timeout_ms, true)) << position << " / " << go;
    return lines;
}

// Reads one search to its end: its lines up to "bestmove" into *lines, then, in parallel mode, the
// "complete-search" after it, and an "isready" answered with no second "bestmove" before it. The best
// move, empty when the search did not end.
inline std::string EndOfSearch(EngineProcess& engine, bool parallel, std::vector<std::string>* lines,
                               const std::string& label) {
    EXPECT_TRUE(engine.WaitFor("bestmove ", lines, kSearchWatchdogMs, true)) << label;
    const std::string best = BestMove(*lines);
    if (best.empty()) return best;
    std::vector<std::string> after;
    if (parallel) {
        EXPECT_TRUE(engine.WaitFor("complete-search", &after, kWatchdogMs)) << label;
    }
    EXPECT_TRUE(ReadyOk(engine, &after)) << label;
    for (const std::string& line : after) EXPECT_NE(line.rfind("bestmove", 0), 0u) << "second bestmove: " << label;
    return best;
}
