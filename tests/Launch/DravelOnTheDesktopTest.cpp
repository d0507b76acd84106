// The program on a real desktop follows the focused field of the GTK test
// application: its debug event log tells what its focus tracking saw.

#include "tests/Launch/DravelDesktopTest.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace dravel {
namespace {

namespace fs = std::filesystem;
using testing::DravelProgram;

class DravelOnTheDesktopTest : public testing::DravelDesktopTest {};

TEST_F(DravelOnTheDesktopTest, TracksTheFocusedFieldOfAGtkApplication) {
    DravelProgram dravel(home, {"-dravel-debug"}, {});
    ASSERT_GT(dravel.pid(), 0);
    // Up once its services run and its first window has taken the focus.
    ASSERT_TRUE(probe->waitUntil(
        [&] {
            if (eventLog().find("All services started") == std::string::npos) return false;
            const xcb_window_t focus = probe->inputFocus();
            for (auto w : probe->windowsOf(dravel.pid()))
                if (w == focus) return true;
            return false;
        },
        std::chrono::seconds(60)))
        << dravel.errors();

    const std::string appName = fs::path(DRAVEL_TEST_GTK_APP_PATH).filename().string();
    const std::string secret = "hunter2-not-for-the-log";
    ASSERT_TRUE(app->focus("entry"));
    ASSERT_TRUE(app->type("entry", "Hello from the entry"));
    ASSERT_TRUE(app->focus("password"));
    ASSERT_TRUE(app->type("password", secret));
    ASSERT_TRUE(app->focus("view"));
    ASSERT_TRUE(app->type("view", "And the view"));

    // Its focus tracking reads the GTK application's field, named after the
    // application's process; the password typed never reaches the log.
    std::string log;
    EXPECT_TRUE(probe->waitUntil(
        [&] {
            log = eventLog();
            return log.find("Focus snapshot changed: app=" + appName + " capability=Supported") != std::string::npos;
        },
        std::chrono::seconds(60)))
        << log << dravel.errors();
    EXPECT_EQ(log.find(secret), std::string::npos);

    ::kill(dravel.pid(), SIGTERM);
    EXPECT_EQ(dravel.exitStatus(std::chrono::seconds(30)), 0) << dravel.errors();
}

}  // namespace
}  // namespace dravel
