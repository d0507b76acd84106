#include "tests/Platform/x11/XProbe.h"
#include "tests/support/desktop/XvfbSession.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace dravel {
namespace {

namespace fs = std::filesystem;

// The program started with its own home and data folders and the given
// environment on top of the test's; its standard error kept.
class Program {
public:
    Program(const fs::path& home, const std::vector<std::string>& arguments,
            const std::vector<std::pair<std::string, std::optional<std::string>>>& environment) {
        std::vector<std::string> env;
        auto overridden = [&](const std::string& name) {
            for (const auto& [n, v] : environment)
                if (n == name) return true;
            return name == "HOME" || name.starts_with("XDG_");
        };
        for (char** e = ::environ; *e; ++e) {
            const std::string entry(*e);
            if (!overridden(entry.substr(0, entry.find('=')))) env.push_back(entry);
        }
        env.push_back("HOME=" + home.string());
        for (const char* xdg : {"XDG_CONFIG_HOME=config", "XDG_DATA_HOME=data", "XDG_STATE_HOME=state",
                                "XDG_CACHE_HOME=cache"}) {
            const std::string s(xdg);
            env.push_back(s.substr(0, s.find('=') + 1) + (home / s.substr(s.find('=') + 1)).string());
        }
        for (const auto& [name, value] : environment)
            if (value) env.push_back(name + "=" + *value);
        std::vector<std::string> args{DRAVEL_BINARY};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        errorPath_ = home / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errorPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    int pid() const { return pid_; }
    // The exit status once the program ends within `limit`; nothing if it
    // does not (or died of a signal).
    std::optional<int> exitStatus(std::chrono::seconds limit) {
        if (status_) return status_;
        const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (pidFd < 0) return std::nullopt;
        pollfd waiting{pidFd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::chrono::milliseconds(limit).count()));
        ::close(pidFd);
        if (ready <= 0) return std::nullopt;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }
    std::string errors() const {
        std::string text;
        if (FILE* f = std::fopen(errorPath_.c_str(), "r")) {
            char buffer[512];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    fs::path errorPath_;
};

class DravelLaunchTest : public testing::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        char folder[] = "/tmp/dravel-launch-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        home = folder;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    fs::path home;
};

TEST_F(DravelLaunchTest, ShowsItsWindowsOnTheDisplayAndQuitsCleanly) {
    testing::XProbe probe;
    ASSERT_TRUE(probe.connected());
    Program dravel(home, {}, {});
    ASSERT_GT(dravel.pid(), 0);
    // The first launch welcomes the user in a window of its own.
    std::vector<xcb_window_t> windows;
    ASSERT_TRUE(probe.waitUntil(
        [&] {
            windows = probe.windowsOf(dravel.pid());
            for (auto w : windows)
                if (probe.isViewable(w)) return true;
            return false;
        },
        std::chrono::seconds(60)))
        << dravel.errors();
    ::kill(dravel.pid(), SIGTERM);
    EXPECT_EQ(dravel.exitStatus(std::chrono::seconds(30)), 0) << dravel.errors();
}

TEST_F(DravelLaunchTest, WithoutAReachableDisplayItSaysWhyAndRefuses) {
    struct Case {
        std::optional<std::string> display;
        std::string said;
    };
    const Case cases[] = {{std::nullopt, "DISPLAY is not set"}, {":4242", "cannot be reached"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display.value_or("(unset)"));
        Program dravel(home, {}, {{"DISPLAY", c.display}});
        ASSERT_GT(dravel.pid(), 0);
        EXPECT_EQ(dravel.exitStatus(std::chrono::seconds(30)), 1);
        const std::string errors = dravel.errors();
        EXPECT_NE(errors.find("Dravel cannot start"), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.said), std::string::npos) << errors;
        EXPECT_NE(errors.find("--simulated"), std::string::npos) << errors;
    }
}

}  // namespace
}  // namespace dravel
