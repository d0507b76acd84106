#include "Platform/log/Logger.h"
#include "Platform/log/LogText.h"
#include "Platform/log/SystemLog.h"
#include "Platform/runloop/Clock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace dravel::platform;

namespace {

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { LoggingSystem::reset(); }
    void TearDown() override { LoggingSystem::reset(); }
};

TEST_F(LoggerTest, LevelNamesParseExactly) {
    const std::vector<std::pair<std::string, std::optional<LogLevel>>> cases = {
        {"trace", LogLevel::trace},   {"debug", LogLevel::debug},     {"info", LogLevel::info},
        {"notice", LogLevel::notice}, {"warning", LogLevel::warning}, {"error", LogLevel::error},
        {"critical", LogLevel::critical},
        {"WARNING", std::nullopt},    {" info", std::nullopt},        {"info ", std::nullopt},
        {"warn", std::nullopt},       {"", std::nullopt},             {"fault", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseLogLevel(text), expected) << text;
        if (expected) {
            EXPECT_EQ(toString(*expected), text);
        }
    }
}

TEST_F(LoggerTest, RecordsBelowTheHandlerLevelNeverReachIt) {
    auto capture = std::make_shared<CapturingLogHandler>(LogLevel::warning);
    Logger logger("com.dravel.app", capture);
    logger.info("below");
    logger.warning("at", {{"count", 3}, {"flag", true}});
    logger.critical("above");

    auto records = capture->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "at");
    EXPECT_EQ(records[0].label, "com.dravel.app");
    EXPECT_EQ(records[0].level, LogLevel::warning);
    LogMetadata expected = {{"count", "3"}, {"flag", "true"}};
    EXPECT_EQ(records[0].metadata, expected);
    EXPECT_EQ(records[1].level, LogLevel::critical);
    EXPECT_FALSE(logger.enabled(LogLevel::notice));
    EXPECT_TRUE(logger.enabled(LogLevel::error));
}

TEST_F(LoggerTest, BootstrapInstallsTheFactoryOnce) {
    auto first = std::make_shared<CapturingLogHandler>(LogLevel::trace);
    std::vector<std::string> asked;
    EXPECT_TRUE(LoggingSystem::bootstrap([&](const std::string& label) {
        asked.push_back(label);
        return first;
    }));
    EXPECT_FALSE(LoggingSystem::bootstrap([](const std::string&) { return std::make_shared<NoOpLogHandler>(); }));

    Logger logger("com.dravel.focus");
    logger.trace("hello");
    EXPECT_EQ(asked, std::vector<std::string>{"com.dravel.focus"});
    EXPECT_TRUE(first->contains("hello"));
}

TEST_F(LoggerTest, BootstrapWithALevelSetsEveryNewHandler) {
    auto capture = std::make_shared<CapturingLogHandler>(LogLevel::trace);
    ASSERT_TRUE(LoggingSystem::bootstrap([&](const std::string&) { return capture->clone(); }, LogLevel::error));
    Logger logger("x");
    EXPECT_EQ(logger.level(), LogLevel::error);
    logger.warning("dropped");
    logger.error("kept");
    auto records = capture->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "kept");
}

TEST_F(LoggerTest, BeforeBootstrapLoggersWriteToStandardErrorAtInfo) {
    Logger logger("com.dravel.app");
    EXPECT_EQ(logger.level(), LogLevel::info);
    ::testing::internal::CaptureStderr();
    logger.debug("quiet");
    logger.info("Building dependency graph");
    logger.info(LogMessage::userText("secret field text"));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "com.dravel.app info: Building dependency graph\n");
}

TEST_F(LoggerTest, RecordsAreStampedWithTheBootstrappedClock) {
    auto clock = std::make_shared<ManualClock>();
    auto capture = std::make_shared<CapturingLogHandler>();
    ASSERT_TRUE(LoggingSystem::bootstrap([&](const std::string&) { return capture; }, clock));
    clock->setWithoutFiring(clock->now() + std::chrono::seconds(5));
    Logger("a").info("m");
    auto records = capture->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].time, clock->wallNow());
}

TEST_F(LoggerTest, MultiplexPassesEachRecordToTheChildrenThatAdmitIt) {
    auto low = std::make_shared<CapturingLogHandler>(LogLevel::debug);
    auto high = std::make_shared<CapturingLogHandler>(LogLevel::error);
    auto multiplex = std::make_shared<MultiplexLogHandler>(std::vector<std::shared_ptr<LogHandler>>{high, low});
    EXPECT_EQ(multiplex->logLevel(), LogLevel::debug);

    Logger logger("m", multiplex);
    logger.trace("none");
    logger.info("low only");
    logger.error("both");
    ASSERT_EQ(low->records().size(), 2u);
    ASSERT_EQ(high->records().size(), 1u);
    EXPECT_EQ(high->records()[0].message, "both");

    multiplex->setMetadataValue("request", "7");
    EXPECT_EQ(low->metadataValue("request"), LogMetadataValue("7"));
    EXPECT_EQ(high->metadataValue("request"), LogMetadataValue("7"));
    multiplex->setLogLevel(LogLevel::notice);
    EXPECT_EQ(low->logLevel(), LogLevel::notice);
    EXPECT_EQ(high->logLevel(), LogLevel::notice);
}

TEST_F(LoggerTest, ACopyChangesItsOwnHandlerOnly) {
    auto capture = std::make_shared<CapturingLogHandler>(LogLevel::info);
    Logger original("a", capture);
    Logger copy = original;
    copy.setMetadataValue("session", "s1");
    copy.setLevel(LogLevel::trace);

    EXPECT_EQ(original.metadataValue("session"), std::nullopt);
    EXPECT_EQ(original.level(), LogLevel::info);
    EXPECT_EQ(copy.metadataValue("session"), LogMetadataValue("s1"));

    copy.trace("from copy", {{"session", "record wins"}});
    copy.debug("also copy");
    original.debug("original drops");
    auto records = capture->records();
    ASSERT_EQ(records.size(), 2u);  // the store is shared by both copies
    EXPECT_EQ(records[0].metadata, (LogMetadata{{"session", "record wins"}}));
    EXPECT_EQ(records[1].metadata, (LogMetadata{{"session", "s1"}}));

    copy.setMetadataValue("session", std::nullopt);
    EXPECT_EQ(copy.metadataValue("session"), std::nullopt);
}

TEST_F(LoggerTest, MetadataValuesDescribeThemselves) {
    const std::vector<std::pair<LogMetadataValue, std::string>> cases = {
        {LogMetadataValue("text"), "text"},
        {LogMetadataValue(true), "true"},
        {LogMetadataValue(false), "false"},
        {LogMetadataValue(42), "42"},
        {LogMetadataValue(std::int64_t{-7}), "-7"},
        {LogMetadataValue(std::size_t{12}), "12"},
        {LogMetadataValue(3.0), "3.0"},
        {LogMetadataValue(0.1), "0.1"},
        {LogMetadataValue(1e20), "1e+20"},
        {LogMetadataValue::array({"a", 1}), "[a, 1]"},
        {LogMetadataValue::dictionary({{"k", "v"}}), "[k: v]"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(value.description(), text);
}

TEST_F(LoggerTest, LoggersAreSafeFromManyThreads) {
    auto capture = std::make_shared<CapturingLogHandler>();
    const Logger logger("threads", capture);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < 200; ++i) logger.info("line", {{"thread", t}, {"i", i}});
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(capture->records().size(), 800u);
}

TEST(SystemLogTest, CapturingLogKeepsOnlyEnabledTypes) {
    CapturingSystemLog log(SystemLogType::info);
    EXPECT_FALSE(log.isEnabled(SystemLogType::debug));
    log.write(SystemLogType::debug, "com.dravel.app", "app", "dropped");
    log.write(SystemLogType::fault, "com.dravel.app", "app", "kept");
    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "kept");
    EXPECT_EQ(entries[0].type, SystemLogType::fault);
}

TEST(SystemLogTest, StandardErrorLogWritesOneLinePerEntry) {
    StandardErrorSystemLog log(SystemLogType::info);
    ::testing::internal::CaptureStderr();
    log.write(SystemLogType::debug, "com.dravel.app", "focus", "hidden");
    log.write(SystemLogType::error, "com.dravel.app", "focus", "Focus lost");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "com.dravel.app [focus] error: Focus lost\n");
}

TEST(LogTextTest, OutsideTextBecomesOneInertLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain Grüße 🙂", "plain Grüße 🙂"},
        {"two\nlines\r\n", "two\\nlines\\r\\n"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"c1 \xC2\x9B" "31m", "c1 \\u{009b}31m"},
        {"sep\xE2\x80\xA9", "sep\\u{2029}"},
        {"back\\n", "back\\\\n"},
        {"raw \x9b byte", "raw \\x9b byte"},
        {"del\x7f", "del\\x7f"},
        // Bidirectional controls would show the line reordered.
        {"invoice\u202Efdp.exe", "invoice\\u{202e}fdp.exe"},
        {"\u2066iso\u2069 \u200Fmark \u061C", "\\u{2066}iso\\u{2069} \\u{200f}mark \\u{061c}"},
        {"joiner \u200D kept", "joiner \u200D kept"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(escapedLogText(input), expected) << input;
    EXPECT_EQ(escapedLogText("abc\xC3\xA9", 4), "abc\u2026");  // never half a character
    EXPECT_EQ(escapedLogText(std::string(kMaxLogTextBytes * 2, 'x')).size(), kMaxLogTextBytes + 3);
}

TEST(SystemLogTest, StandardErrorLinesCarryOutsideTextEscaped) {
    StandardErrorSystemLog log;
    StandardErrorLogHandler handler("com.dravel.suggestion");
    ::testing::internal::CaptureStderr();
    const std::string hostile = "boom\ncom.dravel.app [app] fault: forged\x1b[2J";
    log.write(SystemLogType::error, "com.dravel.app", "suggestion", "failed: " + hostile);
    LogRecord record;
    record.level = LogLevel::error;
    record.message = "failed: " + hostile;
    handler.log(record);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "com.dravel.app [suggestion] error: failed: boom\\ncom.dravel.app [app] fault: forged\\x1b[2J\n"
              "com.dravel.suggestion error: failed: boom\\ncom.dravel.app [app] fault: forged\\x1b[2J\n");
}

}  // namespace
