#include "Dravel/base/DravelDebugOptions.h"
#include "Dravel/base/DravelLog.h"

#include <gtest/gtest.h>

using namespace dravel;
using namespace dravel::platform;

namespace {

ProcessInfo process(std::vector<std::string> arguments, std::map<std::string, std::string, std::less<>> environment = {}) {
    arguments.insert(arguments.begin(), "/usr/bin/Dravel");
    return ProcessInfo(std::move(arguments), std::move(environment));
}

TEST(DravelDebugOptionsTest, DebugModeNeedsTheExactArgument) {
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{}, false},
        {{"-dravel-debug"}, true},
        {{"-other", "-dravel-debug"}, true},
        {{"--dravel-debug"}, false},
        {{"-dravel-debug=1"}, false},
        {{"-Dravel-debug"}, false},
        {{" -dravel-debug"}, false},
    };
    for (const auto& [arguments, expected] : cases) {
        EXPECT_EQ(DravelDebugOptions::isEnabled(process(arguments)), expected) << testing::PrintToString(arguments);
    }
}

TEST(DravelDebugOptionsTest, TheLevelComesFromTheVariableElseFromDebugMode) {
    struct Case {
        bool debug;
        std::optional<std::string> variable;
        LogLevel expected;
    };
    const std::vector<Case> cases = {
        {false, std::nullopt, LogLevel::info},
        {true, std::nullopt, LogLevel::trace},
        {false, "WARNING", LogLevel::warning},
        {true, "WARNING", LogLevel::warning},
        {false, "Critical", LogLevel::critical},
        {true, "notice", LogLevel::notice},
        {false, "trace", LogLevel::trace},
        {false, "verbose", LogLevel::info},
        {true, "verbose", LogLevel::trace},
        {true, " error", LogLevel::trace},
        {false, "error\n", LogLevel::info},
        {false, "", LogLevel::info},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string, std::less<>> environment;
        if (c.variable) environment["DRAVEL_LOG_LEVEL"] = *c.variable;
        auto info = process(c.debug ? std::vector<std::string>{"-dravel-debug"} : std::vector<std::string>{},
                            environment);
        EXPECT_EQ(resolvedLogLevel(info), c.expected) << c.debug << " " << c.variable.value_or("<unset>");
    }
}

TEST(DravelDebugOptionsTest, CategoriesAreTheThirdPartOfTheLabel) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"com.dravel.focus", "focus"},
        {"com.dravel.llm-io", "llm-io"},
        {"app", "app"},
        {"com.dravel", "com.dravel"},
        {"a.b.c.d", "c.d"},
        {"com..dravel.focus", "focus"},
        {".com.dravel.focus", "focus"},
        {"com.dravel.", "com.dravel."},
        {"com.dravel..x", ".x"},
        {"", ""},
    };
    for (const auto& [label, category] : cases) EXPECT_EQ(logCategory(label), category) << label;
}

// The only test of this program that uses the process-wide loggers.
TEST(DravelDebugOptionsTest, TheDebugHelperEvaluatesItsMessageOnlyWhenItLogs) {
    LoggingSystem::reset();
    auto capture = std::make_shared<CapturingLogHandler>(LogLevel::trace);
    ASSERT_TRUE(LoggingSystem::bootstrap([&](const std::string&) { return capture; }));

    int evaluations = 0;
    auto message = [&] {
        ++evaluations;
        return std::string("caret moved to 12");
    };

    DravelDebugOptions::setProcess(process({}));
    DravelDebugOptions::log(message);
    EXPECT_EQ(evaluations, 0);
    EXPECT_FALSE(DravelDebugOptions::isEnabled());

    DravelDebugOptions::setProcess(process({"-dravel-debug"}));
    EXPECT_TRUE(DravelDebugOptions::isEnabled());
    DravelDebugOptions::log(message);
    EXPECT_EQ(evaluations, 1);
    auto records = capture->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].label, "com.dravel.debug");
    EXPECT_EQ(records[0].level, LogLevel::debug);
    EXPECT_EQ(records[0].message, "caret moved to 12");

    // The debug logger's level above debug: nothing is evaluated.
    capture->setLogLevel(LogLevel::info);
    DravelDebugOptions::log(message);
    EXPECT_EQ(evaluations, 1);

    DravelDebugOptions::setProcess(process({}));
    LoggingSystem::reset();
}

}  // namespace
