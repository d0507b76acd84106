#include "tests/support/desktop/AccessibleDesktop.h"

#include "Platform/atspi/AccessibilitySwitch.h"
#include "Platform/linux/PosixProcessLauncher.h"

#include <gio/gio.h>

#include <chrono>
#include <thread>

namespace dravel::testing {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr const char* kBusLauncher = "/usr/libexec/at-spi-bus-launcher";

bool nameHasOwner(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// Waits until `name` has an owner on the session bus, at most `limit`.
bool waitForName(const char* name, std::chrono::seconds limit) {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) return false;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (!bus) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool owned = false;
    while (!(owned = nameHasOwner(bus, name)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return owned;
}

}  // namespace

AccessibleDesktop& AccessibleDesktop::shared() {
    static AccessibleDesktop desktop;
    return desktop;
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
    if (!waitForName("org.a11y.Bus", kStartLimit)) {
        error_ = "the accessibility bus did not come up";
        return false;
    }
    if (!platform::AccessibilitySwitch(std::chrono::duration_cast<std::chrono::milliseconds>(kStartLimit))
             .setEnabled(true)) {
        error_ = "the accessibility switch could not be turned on";
        return false;
    }
    return true;
}

void AccessibleDesktopTest::SetUp() {
    ASSERT_TRUE(desktop().ready()) << desktop().error();
}

}  // namespace dravel::testing
