// Thin layer over the operating system: everything the engine needs from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Threads
struct ThreadHandle {
    void* impl = nullptr;
};
typedef unsigned (*ThreadRoutine)(void* arg);
bool ThreadStart(ThreadHandle* handle, ThreadRoutine routine, void* arg);
// Waits for the thread to end and returns the routine's result.
unsigned ThreadJoin(ThreadHandle* handle);

// Auto-reset event: a set before the wait is kept, one wait consumes it.
struct Event {
    void* impl = nullptr;
};
void EventCreate(Event* event);
void EventDestroy(Event* event);
void EventSet(Event* event);
void EventWait(Event* event);

// Critical section (recursive, like its Windows namesake).
struct Lock {
    void* impl = nullptr;
};
void LockInit(Lock* lock);
void LockDestroy(Lock* lock);
void LockEnter(Lock* lock);
void LockLeave(Lock* lock);

void SleepMillis(int millis);
// Gives the processor to another runnable thread, if there is one.
void YieldThread();

// A spin-wait pause: lets the sibling hardware thread run and spares the memory bus.
inline void CpuRelax() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// Monotonic clock in microseconds.
int64_t ClockMicros();
// CPU time used by the whole process, in microseconds.
int64_t ProcessCpuMicros();
// Local date and time as the 24-character text of ctime, with its line feed.
std::string LocalTimeText();

int ProcessorCount();

// Input in whole lines. Bytes wait in a buffer until their line feed arrives, so a waiting line is
// always a whole one; a carriage return before the line feed is dropped; a line longer than the limit
// is dropped whole. Any thread may call these; each line goes to exactly one caller.
struct LineInput;
enum class LineStatus { Text, TooLong, End, None };
constexpr size_t STDIN_LINE_MAX = size_t(1) << 20;  // characters of the longest line kept
LineInput* LineInputOpen(int descriptor, size_t max_line);
void LineInputClose(LineInput* in);
LineInput* StdinLines();
// True when a whole line (or the end of input) waits; never blocks.
bool LineInputWaiting(LineInput* in);
// The next line: Text (in *text), TooLong (a dropped line), End, or None when nothing whole came
// within wait_millis (0: no wait, negative: wait for ever).
LineStatus LineInputNext(LineInput* in, std::string* text, int wait_millis);

// Output: whole messages to stdout under one lock, so lines of several threads never mix; the fatal
// exits print a header and the message and end the process at once.
void InitPrintLock();
void Send(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ErrorFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void FenError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Memory for large tables.
struct MemoryBlock {
    void* base = nullptr;
    size_t size = 0;
    bool large_pages = false;
};
typedef MemoryBlock TableHandle;  // a hash table's or the slab's memory
// Large pages only; false (and errno-like reason in *out_of_resources) on refusal.
bool LargePagesMap(MemoryBlock* block, size_t size, bool* out_of_resources);
// Ordinary memory aligned to alignment (a power of two); false on failure.
bool AlignedMap(MemoryBlock* block, size_t alignment, size_t size);
void MemoryRelease(MemoryBlock* block);
// Lets the process lock memory in large pages as far as it is allowed; only the 64-bit builds use large
// pages, so the 32-bit ones leave the limit as it is.
void EnableLockMemoryPrivilege();

// Files and directories.
// Entry names of a directory (without "." and ".."), sorted; empty when unreadable.
std::vector<std::string> ListDirectory(const std::string& path);
// Size and kind of a path (any out-argument may be null); false when it cannot be read.
bool FileStatus(const std::string& path, uint64_t* size, bool* is_directory, bool* is_regular = nullptr);
// Opens a regular file for binary reading, with 64-bit offsets in every build; null on failure. The open
// never blocks; anything but a regular file (FIFO, device, socket, directory) is refused and, when
// not_regular is given, reported through it.
std::FILE* FileOpenRead(const std::string& path, bool* not_regular = nullptr);
// Size of an open file in bytes; false on failure.
bool FileSize(std::FILE* file, uint64_t* size);
// Moves to a byte offset from the start of the file; false on failure.
bool FileSeek(std::FILE* file, uint64_t offset);
// Reads exactly length bytes at offset; false on a seek failure or a short read.
bool FileReadAt(std::FILE* file, uint64_t offset, void* buffer, size_t length);
// The path exists and may be read.
bool FileReadable(const std::string& path);

// Processor.
bool CpuHasPopcnt();
int PopcountInstruction(uint64_t x);
