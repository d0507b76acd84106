#include "tests/support/desktop/DBusTrafficMonitor.h"

#include <gio/gio.h>

#include <vector>

namespace dravel::testing {

struct DBusTrafficMonitor::Counts {
    std::mutex mutex;
    std::map<std::string, std::uint64_t> sent, received;
};

namespace {

GDBusConnection* connect(const std::string& address, std::string& error) {
    GError* failure = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure);
    if (!connection) {
        error = failure ? failure->message : "no connection";
        g_clear_error(&failure);
    }
    return connection;
}

// Runs on GDBus's own thread for every message the monitor sees; none goes
// on to be dispatched.
GDBusMessage* count(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    if (!incoming) return message;
    auto* counts = static_cast<DBusTrafficMonitor::Counts*>(data);
    const char* sender = g_dbus_message_get_sender(message);
    const char* destination = g_dbus_message_get_destination(message);
    {
        std::lock_guard lock(counts->mutex);
        if (sender) ++counts->sent[sender];
        if (destination) ++counts->received[destination];
    }
    g_object_unref(message);
    return nullptr;
}

}  // namespace

DBusTrafficMonitor::DBusTrafficMonitor(const std::string& address) {
    asker_ = connect(address, error_);
    if (!asker_) return;
    GDBusConnection* monitor = connect(address, error_);
    if (!monitor) return;
    counts_ = new Counts;
    GError* failure = nullptr;
    GVariantBuilder rules;
    g_variant_builder_init(&rules, G_VARIANT_TYPE("as"));
    GVariant* reply = g_dbus_connection_call_sync(monitor, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                                                  g_variant_new("(asu)", &rules, 0u), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &failure);
    if (!reply) {
        error_ = std::string("BecomeMonitor: ") + (failure ? failure->message : "no answer");
        g_clear_error(&failure);
        g_object_unref(monitor);
        return;
    }
    g_variant_unref(reply);
    // From here on the bus sends the monitor copies of every message.
    filter_ = g_dbus_connection_add_filter(monitor, count, counts_, nullptr);
    monitor_ = monitor;
}

DBusTrafficMonitor::~DBusTrafficMonitor() {
    if (monitor_) {
        g_dbus_connection_remove_filter(monitor_, filter_);
        g_dbus_connection_close_sync(monitor_, nullptr, nullptr);
        g_object_unref(monitor_);
    }
    if (asker_) g_object_unref(asker_);
    delete counts_;
}

std::uint64_t DBusTrafficMonitor::messagesOf(int pid) {
    if (!asker_ || !counts_) return 0;
    std::vector<std::string> names;
    if (GVariant* listed = g_dbus_connection_call_sync(asker_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "ListNames", nullptr,
                                                       G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                       nullptr)) {
        GVariantIter* iter = nullptr;
        g_variant_get(listed, "(as)", &iter);
        const char* name = nullptr;
        while (g_variant_iter_loop(iter, "&s", &name))
            if (name[0] == ':') names.emplace_back(name);
        g_variant_iter_free(iter);
        g_variant_unref(listed);
    }
    std::uint64_t total = 0;
    for (const auto& name : names) {
        GVariant* owner = g_dbus_connection_call_sync(asker_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (!owner) continue;
        guint32 owned = 0;
        g_variant_get(owner, "(u)", &owned);
        g_variant_unref(owner);
        if (static_cast<int>(owned) != pid) continue;
        std::lock_guard lock(counts_->mutex);
        total += counts_->sent[name] + counts_->received[name];
    }
    return total;
}

std::string DBusTrafficMonitor::accessibilityBusAddress() {
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session) return {};
    std::string address;
    if (GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                      "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr)) {
        const char* text = nullptr;
        g_variant_get(reply, "(&s)", &text);
        address = text ? text : "";
        g_variant_unref(reply);
    }
    g_object_unref(session);
    return address;
}

}  // namespace dravel::testing
