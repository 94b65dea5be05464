/*
 * Runs the engine as a child process with its stdin on one pipe and its stdout and stderr together
 * on another. Output collects in buffer_, from which ReadLine cuts one line at a time; WaitFor and
 * ReadAll are loops over ReadLine, so a line they pass over is gone for later calls. Each wait
 * turns its timeout into a deadline on the steady clock. WaitExit and the destructor share
 * exited_, so that the child is reaped once.
 */
#include "engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

EngineProcess::EngineProcess(std::string dir) : dir_(dir.empty() ? MakeTempDir() : dir) {
    // Writing to an engine that has ended then fails in write, and Send returns, instead of the
    // signal killing the test program.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe(in) || pipe(out)) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[0]);
        // If the child kept this write end of its own stdin, CloseInput would never give it end of
        // input.
        close(in[1]);
        close(out[0]);
        close(out[1]);
        if (chdir(dir_.c_str()) != 0) _exit(126);
        execl(ENGINE_PATH, ENGINE_PATH, static_cast<char*>(nullptr));
        // _exit skips the exit handlers and stdio buffers copied from the test program. A failed
        // start shows up in WaitExit as status 126 (chdir) or 127 (execl).
        _exit(127);
    }
    close(in[0]);
    // While the parent held this write end, read would never report end of output.
    close(out[1]);
    to_engine_ = in[1];
    from_engine_ = out[0];
}

EngineProcess::~EngineProcess() {
    if (to_engine_ >= 0) close(to_engine_);
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (from_engine_ >= 0) close(from_engine_);
}

void EngineProcess::Send(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(to_engine_, text.data() + done, text.size() - done);
        if (n <= 0) {
            if (errno == EINTR) continue;
            return;
        }
        done += n;
    }
}

void EngineProcess::CloseInput() {
    if (to_engine_ >= 0) close(to_engine_);
    to_engine_ = -1;
}

bool EngineProcess::ReadLine(std::string* line, int timeout_ms) {
    long long deadline = NowMs() + timeout_ms;
    for (;;) {
        // Buffered text is looked at before the deadline, so a complete line already here is
        // returned even with a timeout of 0.
        size_t nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            *line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return true;
        }
        long long left = deadline - NowMs();
        if (left <= 0 || from_engine_ < 0) return false;
        pollfd fd = {from_engine_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        char chunk[4096];
        ssize_t n = read(from_engine_, chunk, sizeof chunk);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            close(from_engine_);
            from_engine_ = -1;
            if (!buffer_.empty()) {
                *line = buffer_;
                buffer_.clear();
                unended_ = true;
                return true;
            }
            return false;
        }
        buffer_.append(chunk, n);
    }
}

bool EngineProcess::WaitFor(const std::string& text, std::vector<std::string>* seen, int timeout_ms, bool prefix) {
    // One deadline covers all lines, so steady output without a match cannot prolong the wait.
    long long deadline = NowMs() + timeout_ms;
    std::string line;
    while (ReadLine(&line, static_cast<int>(std::max(0LL, deadline - NowMs())))) {
        if (seen) seen->push_back(line);
        if (prefix ? line.compare(0, text.size(), text) == 0 : line == text) return true;
    }
    return false;
}

std::vector<std::string> EngineProcess::ReadAll(int timeout_ms) {
    std::vector<std::string> lines;
    long long deadline = NowMs() + timeout_ms;
    std::string line;
    while (ReadLine(&line, static_cast<int>(std::max(0LL, deadline - NowMs())))) lines.push_back(line);
    return lines;
}

int EngineProcess::WaitExit(int timeout_ms) {
    if (exited_) return status_;
    long long deadline = NowMs() + timeout_ms;
    for (;;) {
        int status;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            // A signal's number is added to 128: SIGKILL (9) gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        if (NowMs() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            exited_ = true;
            status_ = -1;
            return -1;
        }
        usleep(2000);
    }
}
