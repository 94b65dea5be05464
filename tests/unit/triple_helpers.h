// Shared by the triple-base tests: quiet loading and unloading, a fixture with a fresh directory, and
// probes checked against the solver over whole endings.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/support.h"
#include "../tbmaker/maker.h"
#include "../tbmaker/triple_fixtures.h"
#include "../tbmaker/triple_writer.h"
#include "board/fen.h"
#include "tablebases/registry.h"
#include "tablebases/tablebases.h"
#include "tablebases/triple/triple.h"

namespace triple_test {

inline std::string LoadDirectory(const std::string& dir) {
    return Captured([&] { TripleDirectoryOption(dir.c_str()); });
}

inline void UnloadAll() {
    Captured([] { TripleUnloadAllOption(); });
}

// Probes every placement (every stride-th) of material with TripleProbeSearch and counts the
// disagreements with the solver (reporting the first few).
inline long Disagreements(const std::string& material, int stride = 1, int weak = 0, int wait = 1) {
    const auto solution = tbmaker::Solve(material);
    TestPosition t;
    long n = 0, bad = 0;
    tbmaker::ForEachPlacement(material, [&](const tbmaker::Placement& p) {
        if (n++ % stride) return;
        const std::string fen = tbmaker::PlacementFen(p);
        if (!t.Set(fen)) {
            if (bad++ < 5) ADD_FAILURE() << "set-up " << fen;
            return;
        }
        int value = -100;
        const bool ok = TripleProbeSearch(&t.pos, &value, weak, wait);
        const int truth = solution->Probe(p).outcome;
        if (!ok || value != truth)
            if (bad++ < 5) ADD_FAILURE() << fen << " probe " << ok << " value " << value << " truth " << truth;
    });
    return bad;
}

class TripleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UnloadAll();
        dir = MakeTempDir();
    }
    void TearDown() override {
        UnloadAll();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

}  // namespace triple_test
