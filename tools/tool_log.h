// Where a tool writes the engine's log: beside the tool's program (the build folder), or in the
// current folder when the program was found through PATH; never into the source tree by default.
#pragma once

#include <string>

inline std::string LogBesideProgram(const char* argv0, const std::string& name) {
    const std::string program = argv0 ? argv0 : "";
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? name : program.substr(0, slash + 1) + name;
}
