#include "Platform/linux/BusPropertyWatch.h"

#include <gio/gio.h>

namespace dravel::platform {

namespace {

constexpr int kCallTimeoutMilliseconds = 2000;

}  // namespace

BusPropertyWatch::BusPropertyWatch(GDBusConnection* connection, GCancellable* cancellable, Property property,
                                   Changed changed)
    : connection_(connection), cancellable_(cancellable), property_(std::move(property)), changed_(std::move(changed)) {
    signal_ = g_dbus_connection_signal_subscribe(
        connection_, property_.service.c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged",
        property_.path.c_str(), property_.interface.c_str(), G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            auto* self = static_cast<BusPropertyWatch*>(data);
            if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
            GVariant* changedValues = g_variant_get_child_value(parameters, 1);
            GVariant* invalidated = g_variant_get_child_value(parameters, 2);
            if (GVariant* value = g_variant_lookup_value(changedValues, self->property_.name.c_str(), nullptr)) {
                self->changed_(value);
                g_variant_unref(value);
            } else {
                gsize count = 0;
                const gchar** names = g_variant_get_strv(invalidated, &count);
                for (gsize i = 0; i < count; ++i)
                    if (self->property_.name == names[i]) self->read();
                g_free(names);
            }
            g_variant_unref(invalidated);
            g_variant_unref(changedValues);
        },
        this, nullptr);
    watch_ = g_bus_watch_name_on_connection(
        connection_, property_.service.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) { static_cast<BusPropertyWatch*>(data)->read(); },
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<BusPropertyWatch*>(data)->changed_(nullptr); },
        this, nullptr);
}

BusPropertyWatch::~BusPropertyWatch() {
    g_bus_unwatch_name(watch_);
    g_dbus_connection_signal_unsubscribe(connection_, signal_);
}

void BusPropertyWatch::read() {
    // The reply comes after this watch may have gone (the connection's
    // closing cancels the call first): it reaches the watch only if the
    // call was not cancelled.
    g_dbus_connection_call(
        connection_, property_.service.c_str(), property_.path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", property_.interface.c_str(), property_.name.c_str()), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (!reply) {
                const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                g_clear_error(&error);
                if (!cancelled) static_cast<BusPropertyWatch*>(data)->changed_(nullptr);
                return;
            }
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            static_cast<BusPropertyWatch*>(data)->changed_(value);
            g_variant_unref(value);
            g_variant_unref(reply);
        },
        this);
}

}  // namespace dravel::platform
