#include "tests/support/desktop/AccessibleDesktop.h"

#include "Platform/atspi/AccessibilitySwitch.h"
#include "Platform/atspi/AtspiAccessibility.h"
#include "Platform/atspi/AtspiConnection.h"
#include "Platform/linux/PosixProcessLauncher.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace dravel::testing {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr const char* kBusLauncher = "/usr/libexec/at-spi-bus-launcher";

// Waits until the accessibility bus's launcher answers on the session bus,
// at most `limit`.
bool waitForAccessibilityBus(std::chrono::seconds limit) {
    const platform::AccessibilitySwitch desktopSwitch(std::chrono::milliseconds(1000));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!desktopSwitch.isEnabled().has_value()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Names the accessibility bus on the root window (AT_SPI_BUS), as a desktop
// session does for its programs: Qt 5 connects to the bus named there at once
// and publishes its tree, where its other way of finding the bus loses a
// race with its own start more often than not.
bool publishBusOnRootWindow(const std::string& address) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const char name[] = "AT_SPI_BUS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (atom) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(address.size()), address.data());
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    const bool done = atom != nullptr;
    std::free(atom);
    xcb_disconnect(c);
    return done;
}

}  // namespace

AccessibleDesktop& AccessibleDesktop::shared() {
    static AccessibleDesktop desktop;
    return desktop;
}

std::unique_ptr<AccessibleDesktop> AccessibleDesktop::startPrivate() {
    return std::unique_ptr<AccessibleDesktop>(new AccessibleDesktop());
}

std::vector<int> AccessibleDesktop::processTrees() const {
    std::vector<int> all = session_ ? session_->processTrees() : std::vector<int>{};
    if (busLauncher_) {
        const std::vector<int> tree = XvfbSession::processTree(busLauncher_->processIdentifier());
        all.insert(all.end(), tree.begin(), tree.end());
    }
    return all;
}

AccessibleDesktop::AccessibleDesktop() : launcher_(std::make_unique<platform::PosixProcessLauncher>(clock_)) {
    session_ = std::make_unique<XvfbSession>();
    if (!session_->ready()) {
        error_ = session_->error();
        return;
    }
    ready_ = startAccessibilityBus();
}

AccessibleDesktop::~AccessibleDesktop() {
    if (busLauncher_) {
        busLauncher_->terminate();
        busLauncher_->waitUntilExit();
    }
    session_.reset();
}

bool AccessibleDesktop::startAccessibilityBus() {
    platform::ProcessRequest request;
    request.executable = kBusLauncher;
    request.arguments = {"--launch-immediately"};
    // Settings from memory: nothing of the user's desktop is read or written.
    request.environmentOverrides = {{"GSETTINGS_BACKEND", "memory"}};
    auto started = launcher_->launch(std::move(request), {});
    if (!started) {
        error_ = "at-spi-bus-launcher could not be started: " + started.error().description();
        return false;
    }
    busLauncher_ = *started;
    if (!waitForAccessibilityBus(kStartLimit)) {
        error_ = "the accessibility bus did not come up";
        return false;
    }
    if (!platform::AccessibilitySwitch(std::chrono::duration_cast<std::chrono::milliseconds>(kStartLimit))
             .setEnabled(true)) {
        error_ = "the accessibility switch could not be turned on";
        return false;
    }
    const auto address = platform::AccessibilitySwitch().busAddress();
    if (!address || !publishBusOnRootWindow(*address)) {
        error_ = "the accessibility bus could not be named on the root window";
        return false;
    }
    return true;
}

bool AccessibleDesktop::setKeyboardLayouts(const std::string& layouts) {
    platform::ProcessRequest request;
    request.executable = "/usr/bin/setxkbmap";
    request.arguments = {"-layout", layouts};
    auto started = launcher().launch(std::move(request), {});
    return started && (*started)->waitUntilExit().succeeded();
}

void AccessibleDesktopTest::SetUp() {
    ASSERT_TRUE(desktop().ready()) << desktop().error();
}

bool waitForAccessibility(platform::AtspiAccessibility& ax, const std::function<bool()>& condition,
                          std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        ax.processEvents();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        platform::AtspiConnection::waitForMessages(20);
    }
}

std::optional<platform::AXElement> focusedElement(platform::AtspiAccessibility& ax) {
    auto v = ax.copyAttributeValue(ax.createSystemWide(), "AXFocusedUIElement");
    if (!v || !v->is<platform::AXElement>()) return std::nullopt;
    return *v->get<platform::AXElement>();
}

}  // namespace dravel::testing
