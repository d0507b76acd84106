#include "Platform/linux/PosixProcessLauncher.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace dravel::platform {
namespace {

using namespace std::chrono_literals;

struct Captured {
    std::mutex mutex;
    std::string out;
    std::string err;
};

ProcessHandlers capture(Captured& captured) {
    return {[&](std::string_view chunk) {
                std::lock_guard lock(captured.mutex);
                captured.out.append(chunk);
            },
            [&](std::string_view chunk) {
                std::lock_guard lock(captured.mutex);
                captured.err.append(chunk);
            },
            nullptr};
}

class PosixProcessLauncherTest : public ::testing::Test {
protected:
    ManualClock clock;
    PosixProcessLauncher launcher{clock};
};

TEST_F(PosixProcessLauncherTest, PassesArgumentsLiterallyWithoutAShell) {
    Captured captured;
    ProcessRequest request{.executable = "/bin/echo", .arguments = {"$(id)", "a;b", "*"},
                     .standardOutput = ProcessStream::pipe};
    auto process = launcher.launch(request, capture(captured));
    ASSERT_TRUE(process);
    auto status = (*process)->waitUntilExit();
    EXPECT_TRUE(status.succeeded());
    EXPECT_EQ(captured.out, "$(id) a;b *\n");
}

TEST_F(PosixProcessLauncherTest, ReportsExitStatusStandardErrorAndEnvironment) {
    Captured captured;
    ProcessRequest request{.executable = "/bin/sh",
                     .arguments = {"-c", "echo \"$DRAVEL_PROBE\" >&2; exit 3"},
                     .environmentOverrides = {{"DRAVEL_PROBE", "set-by-test"}},
                     .standardOutput = ProcessStream::pipe,
                     .standardError = ProcessStream::pipe};
    auto process = launcher.launch(request, capture(captured));
    ASSERT_TRUE(process);
    auto status = (*process)->waitUntilExit();
    EXPECT_EQ(status.kind, ProcessExitStatus::Kind::exited);
    EXPECT_EQ(status.code, 3);
    EXPECT_EQ(captured.err, "set-by-test\n");
}

TEST_F(PosixProcessLauncherTest, RefusesRelativeMissingAndNonExecutablePrograms) {
    auto folder = std::filesystem::temp_directory_path() / ("dravel-process-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "plain") << "#!/bin/sh\n";
    struct Case {
        std::filesystem::path executable;
        ProcessError::Code code;
    } cases[] = {{"echo", ProcessError::Code::executableNotFound},
                 {folder / "missing", ProcessError::Code::executableNotFound},
                 {folder / "plain", ProcessError::Code::notExecutable}};
    for (const auto& c : cases) {
        auto process = launcher.launch(ProcessRequest{.executable = c.executable}, {});
        ASSERT_FALSE(process) << c.executable;
        EXPECT_EQ(process.error().code(), c.code) << c.executable;
    }
    std::filesystem::remove_all(folder);
}

TEST_F(PosixProcessLauncherTest, TimeLimitTerminatesTheGroupAndKillsWhatIgnoresIt) {
    // The shell and its child both ignore SIGTERM, so only SIGKILL ends them.
    Captured captured;
    ProcessRequest request{.executable = "/bin/sh",
                     .arguments = {"-c", "trap '' TERM; echo started; sleep 300 & wait"},
                     .standardOutput = ProcessStream::pipe,
                     .timeLimit = 10s,
                     .gracePeriod = 5s};
    auto process = launcher.launch(request, capture(captured));
    ASSERT_TRUE(process);
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lock(captured.mutex);
            if (!captured.out.empty()) break;
        }
        std::this_thread::sleep_for(10ms);
    }
    clock.advance(11s);  // past the limit: SIGTERM, which both ignore
    clock.advance(6s);   // past the grace period: SIGKILL
    auto status = (*process)->waitUntilExit();
    EXPECT_TRUE(status.timedOut);
    EXPECT_EQ(status.kind, ProcessExitStatus::Kind::signalled);
    EXPECT_EQ(status.signal, SIGKILL);
}

TEST_F(PosixProcessLauncherTest, InterruptReachesTheChild) {
    ProcessRequest request{.executable = "/bin/sleep", .arguments = {"300"}};
    auto process = launcher.launch(request, {});
    ASSERT_TRUE(process);
    (*process)->interrupt();
    auto status = (*process)->waitUntilExit();
    EXPECT_EQ(status.kind, ProcessExitStatus::Kind::signalled);
    EXPECT_EQ(status.signal, SIGINT);
    EXPECT_FALSE((*process)->isRunning());
}

TEST_F(PosixProcessLauncherTest, AFileSizeLimitHoldsFromTheFirstWrite) {
    auto folder = std::filesystem::temp_directory_path() / ("dravel-fsize-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Case {
        std::optional<std::uint64_t> limit;
        std::uintmax_t size;
        bool succeeds;
    } cases[] = {{std::nullopt, 100000, true}, {100000, 100000, true}, {1000, 1000, false}};
    for (const auto& c : cases) {
        auto file = folder / "out";
        std::filesystem::remove(file);
        ProcessRequest request{.executable = "/bin/sh",
                               .arguments = {"-c", "head -c 100000 /dev/zero > \"$1\"", "sh", file.string()}};
        request.fileSizeLimit = c.limit;
        auto process = launcher.launch(request, {});
        ASSERT_TRUE(process);
        auto status = (*process)->waitUntilExit();
        EXPECT_EQ(status.succeeded(), c.succeeds);
        EXPECT_EQ(std::filesystem::file_size(file), c.size);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(PosixProcessLauncherTest, AProgramUnderAFileSizeLimitDumpsNoCore) {
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &own), 0);
    if (own.rlim_max == 0) GTEST_SKIP() << "core dumps are off for this process already";
    rlimit allowed = own;
    allowed.rlim_cur = own.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &allowed), 0);
    for (const bool limited : {false, true}) {
        Captured captured;
        ProcessRequest request{.executable = "/bin/sh", .arguments = {"-c", "ulimit -c"},
                               .standardOutput = ProcessStream::pipe};
        if (limited) request.fileSizeLimit = 1000;
        auto process = launcher.launch(request, capture(captured));
        ASSERT_TRUE(process);
        ASSERT_TRUE((*process)->waitUntilExit().succeeded());
        EXPECT_EQ(captured.out == "0\n", limited) << captured.out;
    }
    ::setrlimit(RLIMIT_CORE, &own);
}

TEST_F(PosixProcessLauncherTest, AFailedStartIsReportedAndNothingRuns) {
    ProcessRequest request{.executable = "/bin/true", .workingDirectory = "/nonexistent/dravel-folder"};
    auto process = launcher.launch(request, {});
    ASSERT_FALSE(process);
    EXPECT_EQ(process.error().code(), ProcessError::Code::launchFailed);
}

TEST(ExecutableLookupTest, IgnoresEmptyAndRelativePathEntries) {
    auto cwd = std::filesystem::current_path();
    auto folder = std::filesystem::temp_directory_path() / ("dravel-lookup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "bin");
    std::ofstream(folder / "bin" / "dravel-probe") << "#!/bin/sh\n";
    std::filesystem::permissions(folder / "bin" / "dravel-probe", std::filesystem::perms::owner_all);
    std::filesystem::current_path(folder);
    EXPECT_EQ(findExecutableInPath("dravel-probe", "bin::."), std::nullopt);
    EXPECT_EQ(findExecutableInPath("dravel-probe", "bin:" + (folder / "bin").string()), folder / "bin" / "dravel-probe");
    EXPECT_EQ(findExecutableInPath("../bin/dravel-probe", (folder / "bin").string()), std::nullopt);
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace dravel::platform
