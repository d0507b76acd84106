// The program on a real desktop: a private X server with the accessibility
// bus, and the GTK test application whose fields a person focuses and types
// into. The program's debug event log tells what its focus tracking saw.

#include "tests/Launch/DravelProgram.h"
#include "tests/Platform/x11/XProbe.h"
#include "tests/support/desktop/AccessibleDesktop.h"
#include "tests/support/desktop/TextFieldsApp.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace dravel {
namespace {

namespace fs = std::filesystem;
using testing::DravelProgram;
using testing::TextFieldsApp;

class DravelOnTheDesktopTest : public testing::AccessibleDesktopTest {
protected:
    void SetUp() override {
        AccessibleDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        char folder[] = "/tmp/dravel-desktop-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        home = folder;
        app = TextFieldsApp::launch(desktop().launcher());
        ASSERT_TRUE(app) << "the GTK test application did not start";
    }
    void TearDown() override {
        app.reset();
        std::error_code ec;
        if (!home.empty()) fs::remove_all(home, ec);
    }

    // Everything the program wrote to its event log so far.
    std::string eventLog() const {
        std::string text;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().filename() != "dravel.jsonl") continue;
            std::ifstream in(it->path());
            std::stringstream content;
            content << in.rdbuf();
            text += content.str();
        }
        return text;
    }

    fs::path home;
    std::unique_ptr<TextFieldsApp> app;
};

TEST_F(DravelOnTheDesktopTest, TracksTheFocusedFieldOfAGtkApplication) {
    DravelProgram dravel(home, {"-dravel-debug"}, {});
    ASSERT_GT(dravel.pid(), 0);
    testing::XProbe probe;
    ASSERT_TRUE(probe.connected());
    // Up once its services run and its first window has taken the focus.
    ASSERT_TRUE(probe.waitUntil(
        [&] {
            if (eventLog().find("All services started") == std::string::npos) return false;
            const xcb_window_t focus = probe.inputFocus();
            for (auto w : probe.windowsOf(dravel.pid()))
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
        EXPECT_TRUE(probe.waitUntil(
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
