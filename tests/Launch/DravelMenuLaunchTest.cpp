#include "tests/Launch/DravelProgram.h"
#include "tests/Platform/x11/XProbe.h"
#include "tests/support/desktop/XvfbSession.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace dravel {
namespace {

namespace fs = std::filesystem;
using testing::DravelProgram;

// The menu-bar window reached without a status notifier host: the launch
// option, and a second launch that hands over to the running program.
class DravelMenuLaunchTest : public testing::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        char folder[] = "/tmp/dravel-menu-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        home = folder;
        ASSERT_TRUE(probe.connected());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    // Whether `pid` shows its menu-bar window.
    bool showsMenu(int pid) {
        for (auto w : probe.windowsOf(pid))
            if (probe.isViewable(w) && probe.title(w) == "Dravel") return true;
        return false;
    }
    bool showsAnyWindow(int pid) {
        for (auto w : probe.windowsOf(pid))
            if (probe.isViewable(w)) return true;
        return false;
    }
    fs::path home;
    testing::XProbe probe;
};

TEST_F(DravelMenuLaunchTest, TheMenuOptionOpensTheMenuBarWindow) {
    DravelProgram dravel(home, {"--menu"}, {});
    ASSERT_GT(dravel.pid(), 0);
    ASSERT_TRUE(probe.waitUntil([&] { return showsMenu(dravel.pid()); }, std::chrono::seconds(60))) << dravel.errors();
    ::kill(dravel.pid(), SIGTERM);
    EXPECT_EQ(dravel.exitStatus(std::chrono::seconds(30)), 0) << dravel.errors();
}

TEST_F(DravelMenuLaunchTest, ASecondLaunchOpensTheRunningProgramsMenuAndEnds) {
    DravelProgram first(home, {}, {});
    ASSERT_GT(first.pid(), 0);
    ASSERT_TRUE(probe.waitUntil([&] { return showsAnyWindow(first.pid()); }, std::chrono::seconds(60)))
        << first.errors();
    EXPECT_FALSE(showsMenu(first.pid()));

    const fs::path secondHome = home / "second";
    fs::create_directories(secondHome);
    DravelProgram second(secondHome, {}, {});
    EXPECT_EQ(second.exitStatus(std::chrono::seconds(30)), 0) << second.errors();
    EXPECT_NE(second.errors().find("Dravel is already running"), std::string::npos) << second.errors();
    EXPECT_TRUE(probe.windowsOf(second.pid()).empty());
    ASSERT_TRUE(probe.waitUntil([&] { return showsMenu(first.pid()); }, std::chrono::seconds(30))) << first.errors();

    // Asked for by name while it shows, the menu-bar window goes, as a
    // second click on the status icon sends it.
    DravelProgram third(secondHome, {"--menu"}, {});
    EXPECT_EQ(third.exitStatus(std::chrono::seconds(30)), 0) << third.errors();
    EXPECT_TRUE(probe.waitUntil([&] { return !showsMenu(first.pid()); }, std::chrono::seconds(30))) << first.errors();

    ::kill(first.pid(), SIGTERM);
    EXPECT_EQ(first.exitStatus(std::chrono::seconds(30)), 0) << first.errors();
}

}  // namespace
}  // namespace dravel
