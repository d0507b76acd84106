#include "Platform/atspi/AtspiCallGuard.h"

#include "Platform/foundation/Text.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace dravel::platform {

namespace {

// libatspi reports D-Bus failures as text; the names that matter appear in
// it.
AXError mapped(const GError& error) {
    const std::string_view message = error.message ? error.message : "";
    auto mentions = [&](std::string_view word) { return text::containsIgnoringASCIICase(message, word); };
    if (mentions("NoReply") || mentions("Did not receive a reply") || mentions("timeout") || mentions("timed out"))
        return AXError::cannotComplete;
    if (mentions("UnknownObject") || mentions("ServiceUnknown") || mentions("Disconnected") ||
        mentions("not provided by any .service") || mentions("defunct") || mentions("does not exist"))
        return AXError::invalidUIElement;
    if (mentions("UnknownMethod") || mentions("UnknownInterface") || mentions("UnknownProperty") ||
        mentions("not supported") || mentions("No such interface"))
        return AXError::attributeUnsupported;
    if (mentions("InvalidArgs")) return AXError::illegalArgument;
    return AXError::failure;
}

}  // namespace

namespace {

struct Ping {
    AtspiCallGuard* guard;
    std::string busName;
};

}  // namespace

AtspiCallGuard::~AtspiCallGuard() {
    for (auto& [bus, call] : pings_) {
        dbus_pending_call_cancel(call);
        dbus_pending_call_unref(call);
    }
}

void AtspiCallGuard::ping(const std::string& busName) {
    if (pings_.contains(busName)) return;
    // A name that is no bus name (the bus library aborts the program on a
    // message to one) is left alone without a ping.
    if (!dbus_validate_bus_name(busName.c_str(), nullptr)) return;
    DBusConnection* bus = atspi_get_a11y_bus();
    if (!bus) return;
    DBusMessage* message = dbus_message_new_method_call(busName.c_str(), "/", DBUS_INTERFACE_PEER, "Ping");
    if (!message) return;
    DBusPendingCall* call = nullptr;
    const int waitMilliseconds = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(quietPeriod).count());
    const bool sent = dbus_connection_send_with_reply(bus, message, &call, waitMilliseconds) && call;
    dbus_message_unref(message);
    if (!sent) return;
    auto* pending = new Ping{this, busName};
    if (!dbus_pending_call_set_notify(call, &AtspiCallGuard::answered, pending,
                                      [](void* p) { delete static_cast<Ping*>(p); })) {
        delete pending;
        dbus_pending_call_cancel(call);
        dbus_pending_call_unref(call);
        return;
    }
    pings_.emplace(busName, call);
}

void AtspiCallGuard::answered(DBusPendingCall* call, void* data) {
    const auto* ping = static_cast<Ping*>(data);
    AtspiCallGuard& guard = *ping->guard;
    const std::string busName = ping->busName;
    DBusMessage* reply = dbus_pending_call_steal_reply(call);
    // Any answer of the application's own says it is back; one that the bus
    // gives for it (no reply in time, gone) does not.
    bool back = false;
    if (reply) {
        const char* error = dbus_message_get_error_name(reply);
        back = !error || (std::string_view(error) != DBUS_ERROR_NO_REPLY &&
                          std::string_view(error) != DBUS_ERROR_SERVICE_UNKNOWN &&
                          std::string_view(error) != DBUS_ERROR_NAME_HAS_NO_OWNER &&
                          std::string_view(error) != DBUS_ERROR_DISCONNECTED);
        dbus_message_unref(reply);
    }
    if (auto it = guard.pings_.find(busName); it != guard.pings_.end()) {
        guard.pings_.erase(it);
        dbus_pending_call_unref(call);
    }
    if (back) guard.noteAlive(busName);
}

AXError AtspiCallGuard::admit(std::string_view busName, float seconds) {
    if (!hung_.empty()) {
        if (auto it = hung_.find(std::string(busName)); it != hung_.end()) {
            if (clock_.now() - it->second.since < it->second.length) return AXError::cannotComplete;
            // A retry: its answer ends the quiet, a time-out doubles it.
            it->second.retrying = true;
        }
    }
    const int milliseconds = std::clamp(static_cast<int>(std::lround(seconds * 1000.0f)), 1, 60'000);
    atspi_set_timeout(milliseconds, -1);
    return AXError::success;
}

AXError AtspiCallGuard::finish(std::string_view busName, float seconds, MonotonicTime started, GError* error) {
    if (!error) {
        if (!hung_.empty()) noteAlive(busName);
        return AXError::success;
    }
    AXError result = mapped(*error);
    g_error_free(error);
    // However the failure was worded, a request that took the whole time-out
    // went unanswered.
    if (clock_.now() - started >= durationFromSeconds(seconds * 0.95)) result = AXError::cannotComplete;
    if (result == AXError::cannotComplete && !busName.empty()) {
        auto [it, first] = hung_.try_emplace(std::string(busName));
        Quiet& quiet = it->second;
        if (!first && quiet.retrying) quiet.length = std::min<Duration>(quiet.length * 2, quietPeriod);
        quiet.since = clock_.now();
        quiet.retrying = false;
        ping(std::string(busName));
    } else if (!hung_.empty()) {
        // It answered, if only with an error.
        noteAlive(busName);
    }
    return result;
}

void AtspiCallGuard::noteAlive(std::string_view busName) {
    if (hung_.empty()) return;
    if (auto it = hung_.find(std::string(busName)); it != hung_.end()) hung_.erase(it);
}

bool AtspiCallGuard::isQuarantined(std::string_view busName) const {
    if (hung_.empty()) return false;
    auto it = hung_.find(std::string(busName));
    return it != hung_.end() && clock_.now() - it->second.since < it->second.length;
}

}  // namespace dravel::platform
