// Command loop, console input and the clock; the locked output and the fatal exits are the platform's.
#pragma once

#include <atomic>

#include "board/position.h"
#include "platform/platform.h"

extern std::atomic<u8> quit_requested;
extern std::atomic<u8> stall_input;

// Called by the thread that runs the command loop (the main thread).
void MarkCommandThread();
// Reads one whole line and obeys it; waits at most wait_millis for it (negative: for ever).
void ReadInput(Position* pos, int wait_millis = -1);
void ParseCommand(Position* pos, char* line);
bool InputAvailable();
i64 GetClock();
void FreeAllMemory();
[[noreturn]] void QuitProgram();
