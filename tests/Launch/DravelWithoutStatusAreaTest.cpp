// The program on a desktop whose panel has no status area (Openbox alone,
// as a person tries it first): how Dravel is found there, and what it says
// on standard error at the default level.

#include "tests/Launch/DravelDesktopTest.h"
#include "tests/Platform/x11/MacWords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace dravel {
namespace {

using testing::DravelProgram;

class DravelWithoutStatusAreaTest : public testing::DravelDesktopTest {};

// With onboarding done, every start opens the menu-bar window by itself
// once, its top right corner at the pointer: where the person is, not in a
// corner of the screen. Standard error at the default level (no
// -dravel-debug) meanwhile names no facility of the Mac: no macOS, no event
// taps, no update framework's keys, no foundation models.
TEST_F(DravelWithoutStatusAreaTest, EachStartOpensTheMenuAtThePointerAndStandardErrorNamesNoMacFacility) {
    writeSettings({{"dravelOnboardingCompletedVersion", 2}});
    const double x = 640, y = 320;
    probe->moveTo(x, y);
    probe->sync();
    DravelProgram dravel(home, {}, {{"WAYLAND_DISPLAY", std::nullopt}, {"XDG_SESSION_TYPE", "x11"}});
    ASSERT_GT(dravel.pid(), 0);
    xcb_window_t menu = 0;
    ASSERT_TRUE(waitUntil([&] { return (menu = shownMenu(dravel)) != 0; }, std::chrono::seconds(60))) << dravel.errors();
    const auto frame = probe->geometry(menu);
    ASSERT_TRUE(frame);
    EXPECT_LE(std::abs(frame->maxX() - x), 4) << frame->minX() << "," << frame->minY();
    EXPECT_LE(std::abs(frame->minY() - y), 4) << frame->minX() << "," << frame->minY();
    EXPECT_TRUE(waitUntil([&] { return dravel.errors().find("All services started") != std::string::npos; },
                          std::chrono::seconds(30)))
        << dravel.errors();

    quit(dravel);
    const std::string errors = dravel.errors();
    EXPECT_NE(errors.find(") launching on "), std::string::npos) << errors;
    EXPECT_NE(errors.find("No status notifier host is running on this desktop"), std::string::npos) << errors;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) EXPECT_FALSE(testing::namesTheMac(line)) << line;
}

// Before onboarding is done the welcome window is what shows; the menu does
// not open over it.
TEST_F(DravelWithoutStatusAreaTest, TheWelcomeWindowComesFirst) {
    DravelProgram dravel(home, {}, {});
    ASSERT_GT(dravel.pid(), 0);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (auto w : probe->windowsOf(dravel.pid()))
                if (probe->isViewable(w) && probe->title(w) == "Welcome to Dravel") return true;
            return false;
        },
        std::chrono::seconds(60)))
        << dravel.errors();
    ASSERT_TRUE(waitUntil([&] { return dravel.errors().find("No status notifier host") != std::string::npos; },
                          std::chrono::seconds(30)))
        << dravel.errors();
    EXPECT_EQ(shownMenu(dravel), 0u);
    quit(dravel);
}

}  // namespace
}  // namespace dravel
