// Shared by the total-base tests: temporary directories, captured output, positions with their own stack.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/position.h"
#include "tablebases/total/total.h"

namespace total_test {

inline std::string TempDir() {
    char name[] = "/tmp/brenlow_total_XXXXXX";
    return mkdtemp(name);
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Registers the bases of a directory, quietly.
inline void Load(const std::string& dir) {
    testing::internal::CaptureStdout();
    TotalDirectoryOption(dir.c_str());
    testing::internal::GetCapturedStdout();
}

inline void Unload() {
    testing::internal::CaptureStdout();
    TotalDeregisterAll();
    testing::internal::GetCapturedStdout();
}

// A Position with its own state stack.
struct TestPosition {
    Position pos{};
    std::vector<PlyState> stack = std::vector<PlyState>(PLY_STACK_SIZE);
    TestPosition() { pos.ply_stack = stack.data(), pos.ply = pos.ply_stack + 1; }
    bool Set(const std::string& fen) {
        pos.ply = pos.ply_stack + 1;
        ReadFen(&pos, fen.c_str());
        return position_valid == 1;
    }
};

}  // namespace total_test
