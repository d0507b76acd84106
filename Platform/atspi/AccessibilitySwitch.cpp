#include "Platform/atspi/AccessibilitySwitch.h"

#include "Platform/linux/GioCallDeadline.h"

#include <gio/gio.h>

namespace dravel::platform {

namespace {

constexpr const char* kBusName = "org.a11y.Bus";
constexpr const char* kPath = "/org/a11y/bus";
constexpr const char* kInterface = "org.a11y.Status";

// A connection of its own, so that nothing else of the process is involved.
// Connecting, asking and closing all end by `deadline`.
GDBusConnection* sessionConnection(const GioCallDeadline& deadline) {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, deadline.cancellable(), nullptr);
    if (!address) return nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, deadline.cancellable(), nullptr);
    g_free(address);
    return connection;
}

}  // namespace

std::optional<bool> AccessibilitySwitch::isEnabled() const {
    const GioCallDeadline deadline(timeout_);
    GDBusConnection* connection = sessionConnection(deadline);
    if (!connection) return std::nullopt;
    GVariant* reply = g_dbus_connection_call_sync(connection, kBusName, kPath, "org.freedesktop.DBus.Properties",
                                                  "Get", g_variant_new("(ss)", kInterface, "IsEnabled"),
                                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  static_cast<gint>(timeout_.count()), deadline.cancellable(), nullptr);
    std::optional<bool> result;
    if (reply) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) result = g_variant_get_boolean(value);
        if (value) g_variant_unref(value);
        g_variant_unref(reply);
    }
    g_dbus_connection_close_sync(connection, deadline.cancellable(), nullptr);
    g_object_unref(connection);
    return result;
}

bool AccessibilitySwitch::setEnabled(bool enabled) const {
    const GioCallDeadline deadline(timeout_);
    GDBusConnection* connection = sessionConnection(deadline);
    if (!connection) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, kBusName, kPath, "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", kInterface, "IsEnabled", g_variant_new_boolean(enabled)), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<gint>(timeout_.count()), deadline.cancellable(), nullptr);
    const bool done = reply != nullptr;
    if (reply) g_variant_unref(reply);
    g_dbus_connection_close_sync(connection, deadline.cancellable(), nullptr);
    g_object_unref(connection);
    return done;
}

std::optional<std::string> AccessibilitySwitch::busAddress() const {
    const GioCallDeadline deadline(timeout_);
    GDBusConnection* connection = sessionConnection(deadline);
    if (!connection) return std::nullopt;
    GVariant* reply = g_dbus_connection_call_sync(connection, kBusName, kPath, kBusName, "GetAddress", nullptr,
                                                  G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  static_cast<gint>(timeout_.count()), deadline.cancellable(), nullptr);
    std::optional<std::string> result;
    if (reply) {
        const gchar* address = nullptr;
        g_variant_get(reply, "(&s)", &address);
        if (address && *address) result = address;
        g_variant_unref(reply);
    }
    g_dbus_connection_close_sync(connection, deadline.cancellable(), nullptr);
    g_object_unref(connection);
    return result;
}

}  // namespace dravel::platform
