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
    const std::string supported = "Focus snapshot changed: app=" + appName + " capability=Supported";
    // Each field in turn: focused and typed into, then its snapshot is in
    // the log after everything logged before. The password entry is a
    // secure field, which turns predictions off.
    struct Step {
        const char* widget;
        std::string typed;
        std::string logged;
    };
    const Step steps[] = {{"entry", "Hello from the entry", supported},
                          {"password", secret, "Predictions disabled: Secure text input is active."},
                          {"view", "And the view", supported}};
    std::string log;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.widget);
        const std::size_t before = eventLog().size();
        ASSERT_TRUE(app->focus(step.widget));
        ASSERT_TRUE(app->type(step.widget, step.typed));
        EXPECT_TRUE(probe->waitUntil(
            [&] {
                log = eventLog();
                return log.find(step.logged, before) != std::string::npos;
            },
            std::chrono::seconds(30)))
            << log.substr(before) << dravel.errors();
    }
    // Nothing typed into the password entry reaches the log.
    EXPECT_EQ(eventLog().find(secret), std::string::npos);

    ::kill(dravel.pid(), SIGTERM);
    EXPECT_EQ(dravel.exitStatus(std::chrono::seconds(30)), 0) << dravel.errors();
}

}  // namespace
}  // namespace dravel
