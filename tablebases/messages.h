// Message lines of the tablebase layer, printed through the engine's print routine.
#pragma once

// The engine's printf-like print routine; control sets it at start-up, until then standard output.
using TbPrintRoutine = void (*)(const char* format, ...);
extern TbPrintRoutine tb_print_routine;

// Prints one formatted message through tb_print_routine.
void TbSend(const char* format, ...) __attribute__((format(printf, 1, 2)));
