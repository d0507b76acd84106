#include "Dravel/base/DravelLog.h"
#include "Dravel/base/LoggingConfiguration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace dravel;
using namespace dravel::platform;
namespace fs = std::filesystem;

namespace {

// The process-wide entry: configured once, from the launch arguments and the
// environment's XDG folders.
TEST(LoggingBootstrapTest, ConfiguresOnceInTheProgramsLogFolder) {
    LoggingSystem::reset();
    std::string pattern = (fs::path(::testing::TempDir()) / "bootstrap-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path state = pattern;
    auto systemLog = std::make_shared<CapturingSystemLog>();
    ProcessInfo process({"/usr/bin/Dravel", "-dravel-debug"},
                        {{"HOME", state.string()}, {"XDG_STATE_HOME", state.string()}});

    const auto& setup = bootstrapLogging(process, std::make_shared<ManualClock>(), systemLog);
    EXPECT_TRUE(setup.debugMode);
    EXPECT_EQ(setup.level, LogLevel::trace);
    const fs::path folder = state / "Dravel" / "Logs";
    EXPECT_EQ(setup.eventLogPath, folder / "dravel.jsonl");
    EXPECT_EQ(setup.llmIOLogPath, folder / "llm-io.jsonl");
    EXPECT_TRUE(fs::exists(folder / "llm-io.jsonl"));
    EXPECT_TRUE(systemLog->contains("Logging initialized"));

    // A second call changes nothing.
    const auto& again = bootstrapLogging(ProcessInfo({"/usr/bin/Dravel"}, {}), nullptr, nullptr);
    EXPECT_EQ(&again, &setup);
    EXPECT_TRUE(again.debugMode);

    DravelLog::runtime().info("Model loaded");
    std::ifstream in(folder / "dravel.jsonl");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"message\":\"Logging initialized\""), std::string::npos);
    EXPECT_NE(text.str().find("\"category\":\"runtime\",\"level\":\"info\",\"message\":\"Model loaded\""),
              std::string::npos);

    LoggingSystem::reset();
    fs::remove_all(state);
}

}  // namespace
