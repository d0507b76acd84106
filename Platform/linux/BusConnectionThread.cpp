#include "Platform/linux/BusConnectionThread.h"

#include <gio/gio.h>

namespace dravel::platform {

BusConnectionThread::BusConnectionThread(std::string address, Started started, Stopping stopping)
    : started_(std::move(started)),
      stopping_(std::move(stopping)),
      context_(g_main_context_new()),
      mainLoop_(g_main_loop_new(context_, FALSE)),
      cancellable_(g_cancellable_new()) {
    thread_ = std::thread([this, address = std::move(address)] { serve(address); });
}

BusConnectionThread::~BusConnectionThread() {
    // Also ends a connection attempt the bus thread may still be making.
    g_cancellable_cancel(cancellable_);
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        mainLoop_);
    thread_.join();
    g_object_unref(cancellable_);
    g_main_loop_unref(mainLoop_);
    g_main_context_unref(context_);
}

void BusConnectionThread::serve(const std::string& address) {
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    gchar* resolved = address.empty() ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error)
                                      : g_strdup(address.c_str());
    GDBusConnection* connection = nullptr;
    if (resolved)
        connection = g_dbus_connection_new_for_address_sync(
            resolved,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable_, &error);
    g_free(resolved);
    if (!connection) {
        if (!g_cancellable_is_cancelled(cancellable_))
            started_(nullptr, cancellable_, error ? error->message : "unknown error");
        g_clear_error(&error);
        g_main_context_pop_thread_default(context_);
        return;
    }
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    started_(connection, cancellable_, {});

    g_main_loop_run(mainLoop_);

    // Calls whose replies are already queued answer "cancelled" from here
    // on, so none reaches a client object that `stopping` ends.
    g_cancellable_cancel(cancellable_);
    stopping_(connection);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    // Lets the cancelled calls and the closing finish before the context goes.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_object_unref(connection);
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
}

}  // namespace dravel::platform
