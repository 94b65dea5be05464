// Command loop, console input, locked output, the clock and the fatal exits.
#pragma once

#include <atomic>

#include "board/position.h"

extern std::atomic<u8> quit_requested;
extern std::atomic<u8> stall_input;
extern std::atomic<u8> deferred_new_game;

void InitPrintLock();
// Called by the thread that runs the command loop (the main thread).
void MarkCommandThread();
// Reads one whole line and obeys it; waits at most wait_millis for it (negative: for ever).
void ReadInput(Position* pos, int wait_millis = -1);
void ParseCommand(Position* pos, char* line);
bool InputAvailable();
i64 GetClock();
void Send(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ErrorFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void FenError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void FreeAllMemory();
[[noreturn]] void QuitProgram();
