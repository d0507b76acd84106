#include "tools/terminal-host/CrashReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravel::terminal {
namespace {

TEST(CrashReportTest, OnlyAReportsOwnHeaderStartsIt) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"==4711==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000000", true},
        {"SUMMARY: AddressSanitizer: SEGV (/build/bin/dravel-terminal-host+0x1234)", true},
        {"SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior Dravel/x.cpp:12:5", true},
        {"WARNING: ThreadSanitizer: data race (pid=12)", true},
        {"/work/Dravel/runtime/LlamaRuntimeManager.cpp:232:13: runtime error: signed integer overflow", true},
        {"terminate called after throwing an instance of 'std::bad_alloc'", true},
        // Ordinary log lines that mention an error, or quote a report.
        {"2026-12-16 23:50:01.123 [runtime] error: Generation runtime error: the model failed to decode", false},
        {"Generation runtime error: x.cpp:1:2: runtime error: quoted", false},
        {"[app] error: runtime error: something", false},
        {"the user typed: ERROR: AddressSanitizer is a tool", false},
        {"ERROR: Sanitizer: not a kind", false},
        {"note: terminate called by the user", false},
    };
    for (const auto& [line, header] : cases) EXPECT_EQ(CrashReport::isReportHeader(line), header) << line;
}

TEST(CrashReportTest, ShowsTheReportFromItsHeaderElseTheLastLines) {
    std::vector<std::string> log;
    for (int i = 0; i < 30; ++i) log.push_back("[runtime] error: Generation runtime error: line " + std::to_string(i));
    EXPECT_EQ(CrashReport::linesToShow(log).front(), "[runtime] error: Generation runtime error: line 10");
    EXPECT_EQ(CrashReport::linesToShow(log).size(), 20u);

    log.push_back("==9==ERROR: AddressSanitizer: heap-use-after-free");
    log.push_back("    #0 0x1 in main");
    const auto shown = CrashReport::linesToShow(log);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.front(), "==9==ERROR: AddressSanitizer: heap-use-after-free");
}

}  // namespace
}  // namespace dravel::terminal
