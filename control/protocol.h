// Command loop, console input, locked output, the clock and the fatal exits.
#pragma once

#include <atomic>

#include "board/position.h"

constexpr int INPUT_BUFFER_SIZE = 65536;
constexpr int INPUT_LINE_MAX = 65534;  // characters kept of one line

extern char* input_line;
extern std::atomic<u8> quit_requested;
extern std::atomic<u8> stall_input;
extern std::atomic<u8> deferred_new_game;

void InitPrintLock();
// Called by the thread that runs the command loop (the main thread).
void MarkCommandThread();
void AllocateInputBuffer();
void ReadInput(Position* pos);
void ParseCommand(Position* pos, char* line);
bool InputAvailable();
i64 GetClock();
void Send(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ErrorFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void FenError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void FreeAllMemory();
[[noreturn]] void QuitProgram();
