// Starts a real engine program and talks to it over pipes, with timeouts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/types.h>

#include "files.h"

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
    // Next output line without its line feed; false on timeout or end of output.
    bool ReadLine(std::string* line, int timeout_ms = kWatchdogMs);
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
    int status_ = -1;
};

// Sends isready and asserts that readyok comes within timeout_ms (everything before it is dropped).
inline void Ready(EngineProcess& engine, int timeout_ms = kWatchdogMs) {
    engine.Send("isready\n");
    ASSERT_TRUE(engine.WaitFor("readyok", nullptr, timeout_ms));
}
