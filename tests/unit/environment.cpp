// Brings the engine's tables into being once for every unit test.
#include <gtest/gtest.h>

#include "control/probes.h"
#include "control/protocol.h"
#include "control/startup.h"

namespace {
class EngineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        exe_name = "brenlow_unit";
        log_path = "brenlow_unit.txt";
        MarkCommandThread();
        ProbePopcnt();
        InitEngine();
    }
};
const auto* const engine_environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
}  // namespace
