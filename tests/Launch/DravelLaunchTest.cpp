#include "tests/Launch/DravelProgram.h"
#include "tests/Platform/x11/MacWords.h"
#include "tests/Platform/x11/XProbe.h"
#include "tests/support/desktop/XvfbSession.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace dravel {
namespace {

namespace fs = std::filesystem;
using testing::DravelProgram;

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
    // Whether a window of the program shows within its start-up time.
    static bool showsAWindow(testing::XProbe& probe, const DravelProgram& dravel) {
        return probe.waitUntil(
            [&] {
                for (auto w : probe.windowsOf(dravel.pid()))
                    if (probe.isViewable(w)) return true;
                return false;
            },
            std::chrono::seconds(60));
    }

    fs::path home;
};

TEST_F(DravelLaunchTest, ShowsItsWindowsOnTheDisplayAndQuitsCleanly) {
    testing::XProbe probe;
    ASSERT_TRUE(probe.connected());
    DravelProgram dravel(home, {}, {{"WAYLAND_DISPLAY", std::nullopt}, {"XDG_SESSION_TYPE", "x11"}});
    ASSERT_GT(dravel.pid(), 0);
    // The first launch welcomes the user in a window of its own.
    ASSERT_TRUE(showsAWindow(probe, dravel)) << dravel.errors();
    ::kill(dravel.pid(), SIGTERM);
    EXPECT_EQ(dravel.exitStatus(std::chrono::seconds(30)), 0) << dravel.errors();
    EXPECT_EQ(dravel.errors().find("Wayland"), std::string::npos) << dravel.errors();
}

// What the program writes to standard error on a Linux desktop, from its
// first line through its windows (the welcome window, settings) to its quit,
// names nothing of the Mac: no macOS, no event taps, no Apple products.
TEST_F(DravelLaunchTest, ItsStandardErrorNamesNothingOfTheMac) {
    testing::XProbe probe;
    ASSERT_TRUE(probe.connected());
    DravelProgram dravel(home, {"-dravel-open-settings"}, {{"WAYLAND_DISPLAY", std::nullopt}, {"XDG_SESSION_TYPE", "x11"}});
    ASSERT_GT(dravel.pid(), 0);
    ASSERT_TRUE(showsAWindow(probe, dravel)) << dravel.errors();
    ASSERT_TRUE(probe.waitUntil([&] { return dravel.errors().find("All services started") != std::string::npos; },
                                std::chrono::seconds(60)))
        << dravel.errors();
    ::kill(dravel.pid(), SIGTERM);
    EXPECT_EQ(dravel.exitStatus(std::chrono::seconds(30)), 0) << dravel.errors();
    const std::string errors = dravel.errors();
    EXPECT_NE(errors.find(") launching on "), std::string::npos) << errors;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) EXPECT_FALSE(testing::namesTheMac(line)) << line;
}

TEST_F(DravelLaunchTest, OnAWaylandSessionItSaysOnceThatItServesXWaylandApplications) {
    testing::XProbe probe;
    ASSERT_TRUE(probe.connected());
    DravelProgram dravel(home, {}, {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}});
    ASSERT_GT(dravel.pid(), 0);
    ASSERT_TRUE(showsAWindow(probe, dravel)) << dravel.errors();
    ::kill(dravel.pid(), SIGTERM);
    EXPECT_EQ(dravel.exitStatus(std::chrono::seconds(30)), 0) << dravel.errors();
    const std::string errors = dravel.errors();
    const std::string said = "Dravel: This is a Wayland session";
    const auto first = errors.find(said);
    ASSERT_NE(first, std::string::npos) << errors;
    EXPECT_EQ(errors.find(said, first + 1), std::string::npos) << errors;
    EXPECT_NE(errors.find("XWayland"), std::string::npos) << errors;
}

TEST_F(DravelLaunchTest, PutsItselfInTheApplicationMenuOnceWithoutADisplay) {
    const fs::path entry = home / "data" / "applications" / "Dravel.desktop";
    for (int run = 0; run < 2; ++run) {
        DravelProgram dravel(home, {"--install-desktop-entry"}, {{"DISPLAY", std::nullopt}});
        ASSERT_GT(dravel.pid(), 0);
        EXPECT_EQ(dravel.exitStatus(std::chrono::seconds(30)), 0) << dravel.errors();
        ASSERT_TRUE(fs::exists(entry));
    }
    std::ifstream in(entry);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\nExec=\"" + fs::canonical(DRAVEL_BINARY).string() + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DravelLogo.svg"), std::string::npos) << text;
    // It only wrote the entry: it never registered to open at login.
    EXPECT_FALSE(fs::exists(home / "config" / "autostart"));
}

TEST_F(DravelLaunchTest, WithoutAReachableDisplayItSaysWhyAndRefuses) {
    struct Case {
        std::optional<std::string> display;
        std::string said;
    };
    const Case cases[] = {{std::nullopt, "DISPLAY is not set"}, {":4242", "cannot be reached"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display.value_or("(unset)"));
        DravelProgram dravel(home, {}, {{"DISPLAY", c.display}});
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
