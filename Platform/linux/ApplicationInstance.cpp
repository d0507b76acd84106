#include "Platform/linux/ApplicationInstance.h"

#include <gio/gio.h>

namespace dravel::platform {

namespace {

constexpr const char* kInterface = "org.freedesktop.Application";

constexpr const char* kIntrospection = R"(<node>
  <interface name='org.freedesktop.Application'>
    <method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>
    <method name='Open'>
      <arg type='as' name='uris' direction='in'/><arg type='a{sv}' name='platform_data' direction='in'/>
    </method>
    <method name='ActivateAction'>
      <arg type='s' name='action_name' direction='in'/><arg type='av' name='parameter' direction='in'/>
      <arg type='a{sv}' name='platform_data' direction='in'/>
    </method>
  </interface>
</node>)";

GDBusInterfaceInfo* interfaceInfo() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return node->interfaces[0];
}

void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<ApplicationInstance*>(data);
    std::string action;
    if (g_strcmp0(method, "ActivateAction") == 0) {
        const gchar* name = nullptr;
        g_variant_get_child(parameters, 0, "&s", &name);
        action = name ? name : "";
        if (action.empty()) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                       "The action has no name");
            return;
        }
    } else if (g_strcmp0(method, "Activate") != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                   "Dravel opens no documents");
        return;
    }
    if (self->onActivate && !self->onActivate(action)) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                   "Dravel has no such action");
        return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kVTable = {methodCall, nullptr, nullptr, {}};

}  // namespace

ApplicationInstance::ApplicationInstance(DBusSession& session, std::string name)
    : session_(session), name_(std::move(name)) {}

ApplicationInstance::~ApplicationInstance() {
    if (registration_ != 0) g_dbus_connection_unregister_object(session_.connection(), registration_);
    if (owned_) session_.releaseName(name_);
}

std::string ApplicationInstance::objectPath(const std::string& name) {
    std::string path = "/" + name;
    for (char& c : path)
        if (c == '.') c = '/';
        else if (c == '-') c = '_';
    return path;
}

bool ApplicationInstance::claim() {
    if (isPrimary()) return true;
    if (registration_ == 0) {
        // Served before the name is taken, so that a later launch that sees
        // the name finds the object too.
        DBusSession::Scope scope(session_);
        registration_ = g_dbus_connection_register_object(session_.connection(), objectPath(name_).c_str(),
                                                          interfaceInfo(), &kVTable, this, nullptr, nullptr);
    }
    if (registration_ == 0) return false;
    owned_ = session_.requestName(name_);
    return owned_;
}

ApplicationInstance::Forwarded ApplicationInstance::forward(const std::string& name, const std::string& action) {
    auto connection = DBusSession::connect();
    if (!connection) return Forwarded::none;
    GDBusConnection* c = *connection;
    Forwarded outcome = Forwarded::none;
    GVariant* owned = g_dbus_connection_call_sync(c, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean hasOwner = FALSE;
    if (owned) {
        g_variant_get(owned, "(b)", &hasOwner);
        g_variant_unref(owned);
    }
    if (hasOwner) {
        GVariantBuilder platformData;
        g_variant_builder_init(&platformData, G_VARIANT_TYPE("a{sv}"));
        GVariant* parameters = nullptr;
        const char* method = "Activate";
        if (action.empty()) {
            parameters = g_variant_new("(a{sv})", &platformData);
        } else {
            method = "ActivateAction";
            GVariantBuilder none;
            g_variant_builder_init(&none, G_VARIANT_TYPE("av"));
            parameters = g_variant_new("(sava{sv})", action.c_str(), &none, &platformData);
        }
        GVariant* reply = g_dbus_connection_call_sync(c, name.c_str(), objectPath(name).c_str(), kInterface, method,
                                                      parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000,
                                                      nullptr, nullptr);
        outcome = reply ? Forwarded::done : Forwarded::failed;
        if (reply) g_variant_unref(reply);
    }
    g_dbus_connection_close_sync(c, nullptr, nullptr);
    g_object_unref(c);
    return outcome;
}

}  // namespace dravel::platform
