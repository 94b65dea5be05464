// Brings the engine's tables into being once for every unit test.
#include <gtest/gtest.h>
#include <unistd.h>

#include "control/probes.h"
#include "control/protocol.h"
#include "control/startup.h"

namespace {
class EngineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // The engine's input is a pipe that stays open and silent: a search that polls it (an infinite
        // or ponder one) finds no line, and never the end of input, which would quit the test program.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
        close(fds[0]);
        exe_name = "brenlow_unit";
        log_path = "brenlow_unit.txt";
        MarkCommandThread();
        ProbePopcnt();
        InitEngine();
    }
};
const auto* const engine_environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
}  // namespace
