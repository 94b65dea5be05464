// Shared by the total-base tests: quiet registration and deregistration of the bases of a directory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tablebases/total/total.h"
#include "tests/support/support.h"

namespace total_test {

// Registers the bases of a directory, quietly.
inline void Load(const std::string& dir) {
    Captured([&] { TotalDirectoryOption(dir.c_str()); });
}

inline void Unload() {
    Captured([] { TotalDeregisterAll(); });
}

}  // namespace total_test
