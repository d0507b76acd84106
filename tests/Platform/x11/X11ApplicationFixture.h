#pragma once

// A test of the program against another application: the accessible desktop
// with the GTK test application on it, and the program's own connection to
// the display served by a run loop whose manual clock is pumped in real time.

#include "Platform/x11/X11Connection.h"

#include "tests/support/desktop/AccessibleDesktop.h"
#include "tests/support/desktop/TextFieldsApp.h"
#include "tests/support/runloop/RealTimePump.h"

#include <gtest/gtest.h>

#include <memory>

namespace dravel::testing {

class X11ApplicationTest : public AccessibleDesktopTest {
protected:
    void SetUp() override {
        AccessibleDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        app = TextFieldsApp::launch(desktop().launcher());
        ASSERT_TRUE(app) << "the GTK test application did not start";
        auto opened = platform::x11::X11Connection::open(loop);
        ASSERT_TRUE(opened) << opened.error();
        connection = std::move(*opened);
    }
    void TearDown() override {
        connection.reset();
        app.reset();
    }

    // Runs the program until `done` holds, at most a few seconds of real time.
    bool pump(const std::function<bool()>& done) { return pumpUntil(loop, clock, done, std::chrono::seconds(10)); }

    platform::ManualClock clock;
    platform::RunLoop loop{clock};
    std::unique_ptr<TextFieldsApp> app;
    std::unique_ptr<platform::x11::X11Connection> connection;
};

}  // namespace dravel::testing
