#include "platform/platform.h"

#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

struct LineInput {
    int descriptor;
    size_t max_line;
    std::mutex mutex;
    std::deque<std::pair<LineStatus, std::string>> lines;  // whole lines not yet taken
    std::string partial;                                   // bytes after the last line feed
    bool partial_too_long = false;                         // partial was dropped; the line is skipped
    bool ended = false;                                    // end of input or a read error
    char chunk[65536];
};

namespace {
constexpr int WAIT_SLICE_MILLIS = 10;

// Files the bytes of a read: whole lines go to the queue, the rest waits in partial.
void Ingest(LineInput* in, const char* bytes, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const char c = bytes[i];
        if (c != '\n') {
            // One character of slack keeps a carriage return before the line feed.
            if (in->partial_too_long) continue;
            if (in->partial.size() > in->max_line) {
                in->partial_too_long = true;
                in->partial.clear();
                continue;
            }
            in->partial.push_back(c);
            continue;
        }
        if (!in->partial.empty() && in->partial.back() == '\r') in->partial.pop_back();
        if (in->partial_too_long || in->partial.size() > in->max_line)
            in->lines.emplace_back(LineStatus::TooLong, std::string());
        else
            in->lines.emplace_back(LineStatus::Text, std::move(in->partial));
        in->partial.clear();
        in->partial_too_long = false;
    }
}

void EndInput(LineInput* in) {
    in->ended = true;
    // The last line may lack its line feed.
    if (!in->partial.empty() || in->partial_too_long) {
        const char feed = '\n';
        Ingest(in, &feed, 1);
    }
}

// Reads whatever is waiting, without blocking, until a whole line is queued. Mutex held.
void Pull(LineInput* in) {
    while (!in->ended && in->lines.empty()) {
        pollfd fd = {in->descriptor, POLLIN, 0};
        const int ready = poll(&fd, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return;
        if (ready < 0) {
            EndInput(in);  // a failed peek counts as the end, as on a broken pipe
            return;
        }
        const ssize_t n = read(in->descriptor, in->chunk, sizeof in->chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            EndInput(in);
            return;
        }
        Ingest(in, in->chunk, static_cast<size_t>(n));
    }
}
}  // namespace

LineInput* LineInputOpen(int descriptor, size_t max_line) {
    LineInput* in = new LineInput;
    in->descriptor = descriptor;
    in->max_line = max_line;
    return in;
}

void LineInputClose(LineInput* in) { delete in; }

LineInput* StdinLines() {
    static LineInput* in = LineInputOpen(STDIN_FILENO, STDIN_LINE_MAX);
    return in;
}

bool LineInputWaiting(LineInput* in) {
    std::lock_guard<std::mutex> hold(in->mutex);
    Pull(in);
    return !in->lines.empty() || in->ended;
}

LineStatus LineInputNext(LineInput* in, std::string* text, int wait_millis) {
    const int64_t deadline = wait_millis > 0 ? ClockMicros() + int64_t(wait_millis) * 1000 : 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(in->mutex);
            Pull(in);
            if (!in->lines.empty()) {
                const LineStatus status = in->lines.front().first;
                *text = std::move(in->lines.front().second);
                in->lines.pop_front();
                return status;
            }
            if (in->ended) {
                text->clear();
                return LineStatus::End;
            }
        }
        if (wait_millis == 0) return LineStatus::None;
        // Wait for bytes outside the lock, so that another reader may still look; the wait is sliced
        // because that reader may queue the bytes this one would wake for.
        int timeout = WAIT_SLICE_MILLIS;
        if (wait_millis > 0) {
            const int64_t left = deadline - ClockMicros();
            if (left <= 0) return LineStatus::None;
            timeout = std::min<int64_t>((left + 999) / 1000, WAIT_SLICE_MILLIS);
        }
        pollfd fd = {in->descriptor, POLLIN, 0};
        poll(&fd, 1, timeout);
    }
}

namespace {
Lock print_lock;

[[noreturn]] void FatalExit(const char* header, const char* format, va_list args) {
    fputs(header, stdout);
    vfprintf(stdout, format, args);
    fflush(stdout);
    _exit(1);
}
}  // namespace

void InitPrintLock() { LockInit(&print_lock); }

void Send(const char* format, ...) {
    LockEnter(&print_lock);
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fflush(stdout);
    LockLeave(&print_lock);
}

void ErrorFatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FatalExit("*** ERRORE ***\n", format, args);
}

void FenError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FatalExit("*** FEN ERR ***\n", format, args);
}
