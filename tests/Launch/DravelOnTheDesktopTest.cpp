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
    ASSERT_TRUE(app->focus("entry"));
    ASSERT_TRUE(app->type("entry", "Hello from the entry"));
    ASSERT_TRUE(app->focus("password"));
    ASSERT_TRUE(app->type("password", secret));
    ASSERT_TRUE(app->focus("view"));
    ASSERT_TRUE(app->type("view", "And the view"));

    // Its focus tracking reads the GTK application's field, named after the
    // application's process; the password typed never reaches the log.
    std::string log;
    EXPECT_TRUE(probe.waitUntil(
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
