/*
 * Reads the system's monotonic, processor-time and calendar clocks, the first two in microseconds;
 * monotonic readings mean something only as differences.
 */
#include "platform/platform.h"

#include <ctime>

int64_t ClockMicros() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t ProcessCpuMicros() {
    timespec ts;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0;
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::string LocalTimeText() {
    time_t now = time(nullptr);
    tm local;
    char text[64];
    // The text ends in a line feed, even when conversion fails.
    if (!localtime_r(&now, &local) || !strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &local)) return "\n";
    return text;
}
