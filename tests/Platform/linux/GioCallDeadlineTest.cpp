// The overall deadline of a blocking D-Bus call, against a peer of the
// test's own on the session bus that never answers and against the bus
// itself, which does.

#include "Platform/linux/GioCallDeadline.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace dravel::platform {
namespace {

GDBusConnection* connectToSessionBus() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) return nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    return connection;
}

// A peer whose method calls are handed to a main context nobody runs: it
// never answers.
class SilentPeer {
public:
    SilentPeer() : context_(g_main_context_new()), connection_(connectToSessionBus()) {
        if (!connection_) return;
        static const char* kXml =
            "<node><interface name='com.dravel.test.Silent'><method name='Wait'/></interface></node>";
        info_ = g_dbus_node_info_new_for_xml(kXml, nullptr);
        static const GDBusInterfaceVTable kVTable{[](GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                                     const gchar*, GVariant*, GDBusMethodInvocation*, gpointer) {},
                                                  nullptr, nullptr, {}};
        g_main_context_push_thread_default(context_);
        registration_ = g_dbus_connection_register_object(connection_, "/silent", info_->interfaces[0], &kVTable,
                                                          nullptr, nullptr, nullptr);
        g_main_context_pop_thread_default(context_);
    }
    ~SilentPeer() {
        if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        if (info_) g_dbus_node_info_unref(info_);
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_unref(context_);
    }
    bool ready() const { return registration_ != 0; }
    std::string name() const { return g_dbus_connection_get_unique_name(connection_); }

private:
    GMainContext* context_;
    GDBusConnection* connection_;
    GDBusNodeInfo* info_ = nullptr;
    guint registration_ = 0;
};

TEST(GioCallDeadlineTest, ACallThatGetsNoAnswerEndsAtTheDeadlineAndOneAnsweredInTimeDoesNot) {
    SilentPeer peer;
    ASSERT_TRUE(peer.ready()) << "no session bus (run under scripts/with-keyring)";
    GDBusConnection* caller = connectToSessionBus();
    ASSERT_NE(caller, nullptr);

    {
        // The bus's own default time-out would be 25 s.
        const GioCallDeadline deadline(std::chrono::milliseconds(100));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(caller, peer.name().c_str(), "/silent", "com.dravel.test.Silent",
                                                      "Wait", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                                                      deadline.cancellable(), &error);
        EXPECT_EQ(reply, nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) << error->message;
        EXPECT_TRUE(deadline.expired());
        g_error_free(error);
    }
    {
        const GioCallDeadline deadline(std::chrono::seconds(5));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(caller, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                                      G_DBUS_CALL_FLAGS_NONE, -1, deadline.cancellable(), &error);
        ASSERT_NE(reply, nullptr) << (error ? error->message : "");
        g_variant_unref(reply);
        EXPECT_FALSE(deadline.expired());
    }
    g_dbus_connection_close_sync(caller, nullptr, nullptr);
    g_object_unref(caller);
}

}  // namespace
}  // namespace dravel::platform
