#include "Platform/linux/DBusSession.h"

#include <gio/gio.h>

#include <chrono>

namespace dravel::platform {

namespace {

// The descriptor that signals work for `context`: its wake-up, the one
// descriptor of a context that holds no source of its own.
int wakeupDescriptor(GMainContext* context) {
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    GPollFD fds[8];
    gint timeout = 0;
    const gint count = g_main_context_query(context, priority, &timeout, fds, 8);
    g_main_context_check(context, priority, fds, std::min(count, 8));
    return count > 0 ? fds[0].fd : -1;
}

}  // namespace

std::expected<GDBusConnection*, std::string> DBusSession::connect() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        std::string why = error ? error->message : "no session bus address";
        g_clear_error(&error);
        return std::unexpected("no D-Bus session bus: " + why);
    }
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!connection) {
        std::string why = error ? error->message : "unknown error";
        g_clear_error(&error);
        return std::unexpected("the D-Bus session bus is not reachable: " + why);
    }
    // The program ends by its own decision, not when the bus goes away.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

void DBusSession::keepProcessWhenSharedBusCloses() {
    if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(shared, FALSE);
        g_object_unref(shared);
    }
}

std::expected<std::unique_ptr<DBusSession>, std::string> DBusSession::open(RunLoop& loop) {
    auto connection = connect();
    if (!connection) return std::unexpected(connection.error());
    return std::unique_ptr<DBusSession>(new DBusSession(loop, *connection));
}

DBusSession::DBusSession(RunLoop& loop, GDBusConnection* connection)
    : loop_(loop), connection_(connection), context_(g_main_context_new()) {
    if (const gchar* name = g_dbus_connection_get_unique_name(connection_)) uniqueName_ = name;
    // Held by the main thread for good: GDBus's own thread then wakes it
    // whenever it queues a message for it.
    g_main_context_acquire(context_);
    const int fd = wakeupDescriptor(context_);
    if (fd >= 0) watch_ = std::make_unique<FileWatch>(loop_, fd, [this] { dispatch(); });
}

DBusSession::~DBusSession() {
    timeout_.cancel();
    watch_.reset();
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    // Whatever the closing queued (cancelled calls) runs and frees its data.
    dispatch();
    timeout_.cancel();
    g_main_context_release(context_);
    g_main_context_unref(context_);
}

DBusSession::Scope::Scope(const DBusSession& session) : context_(session.context_) {
    g_main_context_push_thread_default(context_);
}

DBusSession::Scope::~Scope() { g_main_context_pop_thread_default(context_); }

void DBusSession::dispatch() {
    // Bounded, so that a flood of messages cannot hold the main thread.
    for (int i = 0; i < 256 && g_main_context_iteration(context_, FALSE); ++i) {
    }
    scheduleTimeout();
}

void DBusSession::scheduleTimeout() {
    // A call's time-out is a timer of the context: it runs when due.
    gint priority = 0;
    g_main_context_prepare(context_, &priority);
    GPollFD fds[8];
    gint timeout = -1;
    const gint count = g_main_context_query(context_, priority, &timeout, fds, 8);
    g_main_context_check(context_, priority, fds, std::min(count, 8));
    timeout_.cancel();
    if (timeout < 0) return;
    timeout_ = loop_.postAfter(std::chrono::milliseconds(timeout), lifetime_, [this] { dispatch(); });
}

bool DBusSession::requestName(const std::string& name) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name.c_str(), 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply) return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    // 1: now the primary owner; 4: already was.
    return result == 1 || result == 4;
}

void DBusSession::releaseName(const std::string& name) {
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", name.c_str()),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
}

}  // namespace dravel::platform
