#pragma once

// The private desktop of the accessibility tests: an Xvfb server and a
// session bus (`XvfbSession`) with the accessibility bus on it
// (at-spi-bus-launcher, which starts the bus and, on demand, the AT-SPI
// registry) and the desktop's accessibility switch turned on.
//
// libatspi connects a process to one accessibility bus for good, so the
// desktop is started once per process, on first use, and ends with it.

#include "tests/support/desktop/XvfbSession.h"

#include "Platform/accessibility/AXValue.h"
#include "Platform/process/ProcessLauncher.h"
#include "Platform/runloop/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel::platform {
class AtspiAccessibility;
}

namespace dravel::testing {

class AccessibleDesktop {
public:
    static AccessibleDesktop& shared();
    // A desktop of a test's own, which the test may bring down; its session
    // names the process's display and buses while it lives. For a process
    // that uses no accessibility itself (libatspi would stay on its bus).
    static std::unique_ptr<AccessibleDesktop> startPrivate();
    ~AccessibleDesktop();

    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }
    platform::Clock& clock() { return clock_; }
    platform::ProcessLaunching& launcher() { return *launcher_; }
    XvfbSession& session() { return *session_; }
    // The X server, the session bus and the accessibility bus, with all
    // they started: what the end of a session ends (`XvfbSession::killAtOnce`).
    std::vector<int> processTrees() const;
    // Gives the keyboard these layouts (setxkbmap's list, "us" or "de,us"),
    // as a person switches layouts; whether the server took them. A test
    // that changes them sets "us" again when it ends.
    bool setKeyboardLayouts(const std::string& layouts);

private:
    AccessibleDesktop();
    bool startAccessibilityBus();

    platform::SystemClock clock_;
    std::unique_ptr<platform::ProcessLaunching> launcher_;
    std::unique_ptr<XvfbSession> session_;
    std::shared_ptr<platform::RunningProcess> busLauncher_;
    bool ready_ = false;
    std::string error_;
};

// A suite on the shared accessible desktop; a test fails at once when it did
// not come up.
class AccessibleDesktopTest : public ::testing::Test {
protected:
    void SetUp() override;
    static AccessibleDesktop& desktop() { return AccessibleDesktop::shared(); }
};

// Lets the accessibility events of `ax` arrive until `condition` holds, at
// most `limit` of real time; answers `condition` at the end.
bool waitForAccessibility(platform::AtspiAccessibility& ax, const std::function<bool()>& condition,
                          std::chrono::seconds limit = std::chrono::seconds(10));
// The element with the keyboard focus as `ax` reads it (none: nothing has it).
std::optional<platform::AXElement> focusedElement(platform::AtspiAccessibility& ax);

}  // namespace dravel::testing
