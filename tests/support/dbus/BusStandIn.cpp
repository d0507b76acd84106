#include "tests/support/dbus/BusStandIn.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

namespace dravel::testing {

namespace {

struct Registered {
    BusStandIn::Method* method;
    BusStandIn::Property* property;
};

void methodCall(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface, const gchar* method,
                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* registered = static_cast<Registered*>(data);
    GDBusMessage* message = g_dbus_method_invocation_get_message(invocation);
    const BusStandIn::Call call{sender ? sender : "", path, interface, method, parameters,
                                g_dbus_message_get_unix_fd_list(message)};
    GVariant* reply = *registered->method ? (*registered->method)(call) : nullptr;
    if (reply)
        g_dbus_method_invocation_return_value(invocation, reply);
    else
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "refused");
}

GVariant* propertyRead(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface, const gchar* name,
                       GError** error, gpointer data) {
    auto* registered = static_cast<Registered*>(data);
    GVariant* value = *registered->property ? (*registered->property)(path, interface, name) : nullptr;
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
    return value;
}

const GDBusInterfaceVTable kVTable{methodCall, propertyRead, nullptr, {}};

}  // namespace

BusStandIn::BusStandIn(const std::string& address, std::string name, std::vector<Object> objects, Method method,
                       Property property)
    : name_(std::move(name)),
      objects_(std::move(objects)),
      method_(std::move(method)),
      property_(std::move(property)),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this, address] { serve(address); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return started_; });
}

BusStandIn::~BusStandIn() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void BusStandIn::runOnThread(std::function<void()> work) {
    // Always later, even from the service's own thread: a signal emitted
    // while a call is answered goes out after the reply.
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, context_);
    g_source_unref(source);
}

void BusStandIn::emit(const std::string& path, const std::string& interface, const std::string& signal,
                      GVariant* parameters, const std::string& destination) {
    g_variant_ref_sink(parameters);
    runOnThread([this, path, interface, signal, parameters, destination] {
        if (connection_)
            g_dbus_connection_emit_signal(connection_, destination.empty() ? nullptr : destination.c_str(), path.c_str(),
                                          interface.c_str(), signal.c_str(), parameters, nullptr);
        g_variant_unref(parameters);
    });
}

void BusStandIn::announce(const std::string& path, const std::string& interface, const std::string& name,
                          GVariant* value) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", name.c_str(), value);
    emit(path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
         g_variant_new("(sa{sv}as)", interface.c_str(), &changed, nullptr));
}

void BusStandIn::serve(const std::string& address) {
    g_main_context_push_thread_default(context_);
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    Registered registered{&method_, &property_};
    std::vector<guint> registrations;
    std::vector<GDBusNodeInfo*> nodes;
    guint ownership = 0;
    if (connection_) {
        g_dbus_connection_set_exit_on_close(connection_, FALSE);
        uniqueName_ = g_dbus_connection_get_unique_name(connection_);
        for (const auto& object : objects_) {
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(object.introspection.c_str(), nullptr);
            if (!node) continue;
            nodes.push_back(node);
            for (GDBusInterfaceInfo** interface = node->interfaces; interface && *interface; ++interface)
                registrations.push_back(g_dbus_connection_register_object(connection_, object.path.c_str(), *interface,
                                                                          &kVTable, &registered, nullptr, nullptr));
        }
        ownership = g_bus_own_name_on_connection(
            connection_, name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
            [](GDBusConnection*, const gchar*, gpointer data) {
                auto* self = static_cast<BusStandIn*>(data);
                std::lock_guard lock(self->mutex_);
                self->owned_ = self->started_ = true;
                self->ready_.notify_all();
            },
            [](GDBusConnection*, const gchar*, gpointer data) {
                auto* self = static_cast<BusStandIn*>(data);
                std::lock_guard lock(self->mutex_);
                self->started_ = true;
                self->ready_.notify_all();
            },
            this, nullptr);
    } else {
        std::lock_guard lock(mutex_);
        started_ = true;
        ready_.notify_all();
    }
    g_main_loop_run(loop_);
    if (connection_) {
        if (ownership) g_bus_unown_name(ownership);
        for (const guint registration : registrations) g_dbus_connection_unregister_object(connection_, registration);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        connection_ = nullptr;
    }
    for (GDBusNodeInfo* node : nodes) g_dbus_node_info_unref(node);
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
}

}  // namespace dravel::testing
