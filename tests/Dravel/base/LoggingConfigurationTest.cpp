#include "Dravel/base/LoggingConfiguration.h"

#include "Dravel/base/OSLogHandler.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

using namespace dravel;
using namespace dravel::platform;
namespace fs = std::filesystem;

namespace {

class LoggingConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoggingSystem::reset();
        std::string pattern = (fs::path(::testing::TempDir()) / "logging-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        folder_ = root_ / "Dravel" / "Logs";
    }
    void TearDown() override {
        LoggingSystem::reset();
        fs::remove_all(root_);
    }

    std::shared_ptr<LoggingConfiguration> configure(std::vector<std::string> arguments,
                                                    std::map<std::string, std::string, std::less<>> environment = {},
                                                    bool withFolder = true) {
        arguments.insert(arguments.begin(), "/usr/bin/Dravel");
        auto configuration = std::make_shared<LoggingConfiguration>(
            LoggingOptions{ProcessInfo(std::move(arguments), std::move(environment)),
                           withFolder ? std::optional(folder_) : std::nullopt, clock_, systemLog_});
        EXPECT_TRUE(configuration->install());
        configuration->announceConfiguration(configuration->fileSinks(), Logger("com.dravel.app"));
        return configuration;
    }

    std::vector<nlohmann::json> fileLines(std::string_view name) const {
        std::ifstream in(folder_ / name);
        std::vector<nlohmann::json> lines;
        for (std::string text; std::getline(in, text);) lines.push_back(nlohmann::json::parse(text));
        return lines;
    }
    static mode_t modeOf(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    }

    fs::path root_, folder_;
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    std::shared_ptr<CapturingSystemLog> systemLog_ = std::make_shared<CapturingSystemLog>();
};

TEST_F(LoggingConfigurationTest, WithoutDebugModeOnlyTheSystemLogAtInfo) {
    auto configuration = configure({});
    EXPECT_FALSE(configuration->fileSinks());

    Logger app("com.dravel.app");
    EXPECT_EQ(app.level(), LogLevel::info);
    EXPECT_NE(std::dynamic_pointer_cast<OSLogHandler>(app.handler()), nullptr);
    app.debug("hidden");
    Logger("com.dravel.llm-io").critical("prompt");

    auto entries = systemLog_->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Logging initialized");
    EXPECT_EQ(entries[0].type, SystemLogType::info);
    EXPECT_EQ(entries[0].subsystem, "com.dravel.app");
    EXPECT_EQ(entries[0].category, "app");
    EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(LoggingConfigurationTest, DebugModeAddsTheOwnerOnlyFiles) {
    auto configuration = configure({"-dravel-debug"});
    ASSERT_TRUE(configuration->fileSinks());
    EXPECT_EQ(modeOf(folder_), 0700u);
    EXPECT_EQ(modeOf(folder_ / "dravel.jsonl"), 0600u);
    EXPECT_EQ(modeOf(folder_ / "llm-io.jsonl"), 0600u);

    Logger focus("com.dravel.focus");
    EXPECT_EQ(focus.level(), LogLevel::trace);
    focus.trace("Focus changed", {{"pid", 42}});
    Logger("com.dravel.llm-io").trace("model output", {{"tokens", 5}});

    auto events = fileLines("dravel.jsonl");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (nlohmann::json{{"category", "app"},
                                         {"debug_mode", "true"},
                                         {"event_log", (folder_ / "dravel.jsonl").string()},
                                         {"file_sinks", "true"},
                                         {"level", "info"},
                                         {"llm_io_log", (folder_ / "llm-io.jsonl").string()},
                                         {"message", "Logging initialized"},
                                         {"min_log_level", "trace"},
                                         {"timestamp", "2026-01-01T00:00:00.000Z"}}));
    EXPECT_EQ(events[1]["message"], "Focus changed");
    EXPECT_EQ(events[1]["category"], "focus");
    EXPECT_EQ(events[1]["level"], "trace");
    EXPECT_EQ(events[1]["pid"], "42");

    auto io = fileLines("llm-io.jsonl");
    ASSERT_EQ(io.size(), 1u);
    EXPECT_EQ(io[0]["category"], "llm-io");
    EXPECT_EQ(io[0]["message"], "model output");

    EXPECT_TRUE(systemLog_->contains("Focus changed"));
    EXPECT_FALSE(systemLog_->contains("model output"));
}

TEST_F(LoggingConfigurationTest, UserTextGoesOnlyToTheFiles) {
    configure({"-dravel-debug"});
    Logger suggestion("com.dravel.suggestion");
    suggestion.info(LogMessage::userText("Prefix: dear Mrs Smith"), {{"length", 22}});
    suggestion.info("Suggestion shown");

    EXPECT_FALSE(systemLog_->contains("Prefix: dear Mrs Smith"));
    EXPECT_TRUE(systemLog_->contains("Suggestion shown"));
    auto events = fileLines("dravel.jsonl");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1]["message"], "Prefix: dear Mrs Smith");
}

TEST_F(LoggingConfigurationTest, TheVariableSetsEveryLabelButTheModelFile) {
    configure({"-dravel-debug"}, {{"DRAVEL_LOG_LEVEL", "WARNING"}});
    Logger app("com.dravel.app");
    Logger debug("com.dravel.debug");
    Logger io("com.dravel.llm-io");
    EXPECT_EQ(app.level(), LogLevel::warning);
    EXPECT_FALSE(debug.enabled(LogLevel::debug));
    EXPECT_EQ(io.level(), LogLevel::trace);

    app.info("dropped");
    app.warning("kept");
    io.trace("every model record");
    auto events = fileLines("dravel.jsonl");
    ASSERT_EQ(events.size(), 1u);  // the configuration line itself is at info
    EXPECT_EQ(events[0]["message"], "kept");
    ASSERT_EQ(fileLines("llm-io.jsonl").size(), 1u);
}

TEST_F(LoggingConfigurationTest, WithoutALogFolderTheLineHasNoPathsAndNoFileIsWritten) {
    auto configuration = std::make_shared<LoggingConfiguration>(
        LoggingOptions{ProcessInfo({"/usr/bin/Dravel", "-dravel-debug"}, {}), std::nullopt, clock_, systemLog_});
    ASSERT_TRUE(configuration->install());
    auto capture = std::make_shared<CapturingLogHandler>();
    configuration->announceConfiguration(true, Logger("com.dravel.app", capture));
    auto records = capture->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Logging initialized");
    EXPECT_EQ(records[0].metadata,
              (LogMetadata{{"debug_mode", "true"}, {"min_log_level", "trace"}, {"file_sinks", "true"}}));

    Logger("com.dravel.app").info("still fine");
    Logger("com.dravel.llm-io").info("nowhere to go");
    EXPECT_TRUE(systemLog_->contains("still fine"));
    EXPECT_FALSE(configuration->eventLogWriter()->isOpen());
    EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(LoggingConfigurationTest, LevelsMapToSystemLogTypes) {
    const std::vector<std::pair<LogLevel, SystemLogType>> cases = {
        {LogLevel::trace, SystemLogType::debug},   {LogLevel::debug, SystemLogType::debug},
        {LogLevel::info, SystemLogType::info},     {LogLevel::notice, SystemLogType::info},
        {LogLevel::warning, SystemLogType::error}, {LogLevel::error, SystemLogType::error},
        {LogLevel::critical, SystemLogType::fault},
    };
    auto log = std::make_shared<CapturingSystemLog>();
    Logger logger("com.dravel.runtime", std::make_shared<OSLogHandler>(LogLevel::trace, "runtime", log));
    for (const auto& [level, type] : cases) logger.log(level, std::string(toString(level)), {{"ignored", "x"}});
    auto entries = log->entries();
    ASSERT_EQ(entries.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(entries[i].type, cases[i].second);
        EXPECT_EQ(entries[i].message, toString(cases[i].first));  // the text alone, no metadata
        EXPECT_EQ(entries[i].category, "runtime");
    }
}

TEST_F(LoggingConfigurationTest, ADisabledSystemLogTypeStillReachesTheFile) {
    systemLog_ = std::make_shared<CapturingSystemLog>(SystemLogType::info);
    configure({"-dravel-debug"});
    Logger("com.dravel.models").debug("Download progress");
    EXPECT_FALSE(systemLog_->contains("Download progress"));
    auto events = fileLines("dravel.jsonl");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["message"], "Download progress");
    EXPECT_EQ(events[1]["category"], "models");
}

}  // namespace
