// Tablebase messages.
#include "tablebases/messages.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
// Measures and formats each message in full, then hands it to a replaceable print routine, by
// default one that flushes standard output.
void StdoutPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}
}  // namespace

TbPrintRoutine tb_print_routine = StdoutPrint;

void TbSend(const char* format, ...) {
    va_list args, copy;
    va_start(args, format);
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length >= 0) {
        std::vector<char> text(size_t(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        tb_print_routine("%s", text.data());
    }
    va_end(args);
}
