#include "Platform/linux/UPowerPowerSources.h"

#include "tests/support/desktop/XvfbSession.h"
#include "tests/support/runloop/RealTimePump.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace dravel::platform {
namespace {

// A stand-in for the UPower daemon: the org.freedesktop.UPower object with
// its OnBattery property, on a thread of its own, announcing each change
// with PropertiesChanged as the daemon does.
class FakeUPower {
public:
    FakeUPower(const std::string& address, bool onBattery) : onBattery_(onBattery) {
        thread_ = std::thread([this, address] { serve(address); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return owned_; });
    }
    ~FakeUPower() {
        g_main_context_invoke(
            context_, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
            loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    void setOnBattery(bool onBattery) {
        onBattery_ = onBattery;
        g_main_context_invoke(
            context_,
            [](gpointer data) {
                auto* self = static_cast<FakeUPower*>(data);
                GVariantBuilder changed;
                g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
                g_variant_builder_add(&changed, "{sv}", "OnBattery", g_variant_new_boolean(self->onBattery_));
                g_dbus_connection_emit_signal(self->connection_, nullptr, "/org/freedesktop/UPower",
                                              "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                              g_variant_new("(sa{sv}as)", "org.freedesktop.UPower", &changed, nullptr),
                                              nullptr);
                return G_SOURCE_REMOVE;
            },
            this);
    }

private:
    void serve(const std::string& address) {
        g_main_context_push_thread_default(context_);
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.UPower'>"
            "<property name='OnBattery' type='b' access='read'/></interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable{
            nullptr,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
               gpointer data) -> GVariant* {
                return g_variant_new_boolean(static_cast<FakeUPower*>(data)->onBattery_.load());
            },
            nullptr,
            {}};
        const guint object = g_dbus_connection_register_object(connection_, "/org/freedesktop/UPower",
                                                               node->interfaces[0], &vtable, this, nullptr, nullptr);
        const guint name = g_bus_own_name_on_connection(
            connection_, "org.freedesktop.UPower", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer data) {
                auto* self = static_cast<FakeUPower*>(data);
                std::lock_guard lock(self->mutex_);
                self->owned_ = true;
                self->ready_.notify_all();
            },
            nullptr, this, nullptr);
        g_main_loop_run(loop_);
        g_bus_unown_name(name);
        g_dbus_connection_unregister_object(connection_, object);
        g_dbus_node_info_unref(node);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
    }

    std::atomic<bool> onBattery_;
    GMainContext* context_ = g_main_context_new();
    GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* connection_ = nullptr;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool owned_ = false;
    std::thread thread_;
};

class RecordingLogHandler final : public BasicLogHandler {
public:
    RecordingLogHandler() : BasicLogHandler(LogLevel::trace) {}
    void log(const LogRecord& record) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(record.message);
    }
    std::shared_ptr<LogHandler> clone() const override { return std::make_shared<RecordingLogHandler>(); }
    int count(std::string_view part) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& m : messages_) n += m.find(part) != std::string::npos;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

// A private session bus (the suite's desktop session's) stands for the
// system bus.
class UPowerPowerSourcesTest : public testing::XvfbTest {
protected:
    std::string busAddress() { return session().busAddress(); }

    std::optional<std::string> providing(const PowerSources& power) {
        auto info = power.copyPowerSourcesInfo();
        if (!info) return std::nullopt;
        return info->providingPowerSourceType;
    }
    bool pump(const std::function<bool()>& done) {
        return testing::pumpUntil(loop, clock, done, std::chrono::seconds(10));
    }

    ManualClock clock;
    RunLoop loop{clock};
};

TEST_F(UPowerPowerSourcesTest, GoingOnBatteryAndBackIsAnnouncedAndRead) {
    FakeUPower upower(busAddress(), false);
    UPowerPowerSources power(loop, {.busAddress = busAddress()});
    EXPECT_EQ(providing(power), std::string(kIOPMACPowerKey));
    int announced = 0;
    auto source = power.createNotificationRunLoopSource([&] { ++announced; });
    ASSERT_TRUE(source);

    upower.setOnBattery(true);
    ASSERT_TRUE(pump([&] { return announced == 1; }));
    EXPECT_EQ(providing(power), std::string(kIOPMBatteryPowerKey));

    upower.setOnBattery(false);
    ASSERT_TRUE(pump([&] { return announced == 2; }));
    EXPECT_EQ(providing(power), std::string(kIOPMACPowerKey));
    EXPECT_FALSE(power.isLowPowerModeEnabled());
}

TEST_F(UPowerPowerSourcesTest, WithoutUPowerTheSourceIsUnknownSaidOnceUntilItAppears) {
    auto handler = std::make_shared<RecordingLogHandler>();
    UPowerPowerSources power(loop, {.busAddress = busAddress()}, Logger("Power", handler));
    EXPECT_FALSE(power.copyPowerSourcesInfo());
    EXPECT_FALSE(power.isServiceReachable());
    int announced = 0;
    auto source = power.createNotificationRunLoopSource([&] { ++announced; });

    {
        FakeUPower upower(busAddress(), true);
        ASSERT_TRUE(pump([&] { return announced == 1; }));
        EXPECT_EQ(providing(power), std::string(kIOPMBatteryPowerKey));
    }
    // The daemon leaves the bus: unknown again, announced, not logged twice.
    ASSERT_TRUE(pump([&] { return announced == 2; }));
    EXPECT_FALSE(power.copyPowerSourcesInfo());
    EXPECT_EQ(handler->count("UPower is not on the system bus"), 1);
}

TEST_F(UPowerPowerSourcesTest, AnUnreachableBusLeavesTheSourceUnknown) {
    UPowerPowerSources power(loop, {.busAddress = "unix:path=/nonexistent/dravel-bus"});
    EXPECT_FALSE(power.copyPowerSourcesInfo());
}

}  // namespace
}  // namespace dravel::platform
