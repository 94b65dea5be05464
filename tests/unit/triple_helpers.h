// Shared by the triple-base tests: temporary directories, quiet loading, and probes checked against the
// solver over whole endings.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "../tbmaker/maker.h"
#include "../tbmaker/triple_fixtures.h"
#include "../tbmaker/triple_writer.h"
#include "board/fen.h"
#include "eval_helpers.h"
#include "tablebases/registry.h"
#include "tablebases/tablebases.h"
#include "tablebases/triple/triple.h"

namespace triple_test {

inline std::string MakeDir(const std::string& parent = "") {
    std::string tmpl = (parent.empty() ? std::string("/tmp") : parent) + "/triple_XXXXXX";
    if (!mkdtemp(&tmpl[0])) ADD_FAILURE() << "mkdtemp";
    return tmpl;
}

// Output of fn (the engine's messages).
inline std::string Quiet(const std::function<void()>& fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

inline std::string LoadDirectory(const std::string& dir) {
    return Quiet([&] { TripleDirectoryOption(dir.c_str()); });
}

inline void UnloadAll() {
    Quiet([] { TripleUnloadAllOption(); });
}

// Sets the position up from FEN without the test framework's capture (fast enough for whole endings).
inline bool SetUp(Position* pos, const std::string& fen) {
    ReadFen(pos, fen.c_str());
    return position_valid == 1;
}

// Probes every placement (every stride-th) of material with TripleProbeSearch and counts the
// disagreements with the solver (reporting the first few).
inline long Disagreements(const std::string& material, int stride = 1, int weak = 0, int wait = 1) {
    const auto solution = tbmaker::Solve(material);
    eval_test::TestPosition t;
    long n = 0, bad = 0;
    tbmaker::ForEachPlacement(material, [&](const tbmaker::Placement& p) {
        if (n++ % stride) return;
        const std::string fen = tbmaker::PlacementFen(p);
        if (!SetUp(&t.pos, fen)) {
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
        dir = MakeDir();
    }
    void TearDown() override {
        UnloadAll();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

}  // namespace triple_test
