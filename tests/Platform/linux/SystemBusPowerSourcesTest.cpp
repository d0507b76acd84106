#include "Platform/linux/SystemBusPowerSources.h"

#include "tests/Platform/linux/RecordingLogHandler.h"
#include "tests/support/dbus/BusStandIn.h"
#include "tests/support/desktop/XvfbSession.h"
#include "tests/support/runloop/RealTimePump.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace dravel::platform {
namespace {

using testing::BusStandIn;

// A stand-in for the UPower daemon: its OnBattery property, each change
// announced with PropertiesChanged as the daemon does.
class FakeUPower {
public:
    FakeUPower(const std::string& address, bool onBattery) : onBattery_(onBattery) {
        bus_ = std::make_unique<BusStandIn>(
            address, "org.freedesktop.UPower",
            std::vector<BusStandIn::Object>{{kPath, "<node><interface name='org.freedesktop.UPower'>"
                                                    "<property name='OnBattery' type='b' access='read'/>"
                                                    "</interface></node>"}},
            BusStandIn::Method{}, [this](const std::string&, const std::string&, const std::string&) {
                return g_variant_new_boolean(onBattery_.load());
            });
    }
    void setOnBattery(bool onBattery) {
        onBattery_ = onBattery;
        bus_->announce(kPath, "org.freedesktop.UPower", "OnBattery", g_variant_new_boolean(onBattery));
    }

private:
    static constexpr const char* kPath = "/org/freedesktop/UPower";
    std::atomic<bool> onBattery_;
    std::unique_ptr<BusStandIn> bus_;
};

// A stand-in for power-profiles-daemon under either of its names.
class FakePowerProfiles {
public:
    FakePowerProfiles(const std::string& address, std::string profile, bool newName = false)
        : name_(newName ? "org.freedesktop.UPower.PowerProfiles" : "net.hadess.PowerProfiles"),
          path_(newName ? "/org/freedesktop/UPower/PowerProfiles" : "/net/hadess/PowerProfiles"),
          profile_(std::move(profile)) {
        bus_ = std::make_unique<BusStandIn>(
            address, name_,
            std::vector<BusStandIn::Object>{{path_, "<node><interface name='" + name_ +
                                                        "'><property name='ActiveProfile' type='s' access='read'/>"
                                                        "</interface></node>"}},
            BusStandIn::Method{}, [this](const std::string&, const std::string&, const std::string&) {
                std::lock_guard lock(mutex_);
                return g_variant_new_string(profile_.c_str());
            });
    }
    void setProfile(const std::string& profile) {
        {
            std::lock_guard lock(mutex_);
            profile_ = profile;
        }
        bus_->announce(path_, name_, "ActiveProfile", g_variant_new_string(profile.c_str()));
    }

private:
    std::string name_, path_;
    std::mutex mutex_;
    std::string profile_;
    std::unique_ptr<BusStandIn> bus_;
};

// A private session bus (the suite's desktop session's) stands for the
// system bus.
class SystemBusPowerSourcesTest : public testing::XvfbTest {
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

TEST_F(SystemBusPowerSourcesTest, GoingOnBatteryAndBackIsAnnouncedAndRead) {
    FakeUPower upower(busAddress(), false);
    SystemBusPowerSources power(loop, {.busAddress = busAddress()});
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
}

TEST_F(SystemBusPowerSourcesTest, WithoutUPowerTheSourceIsUnknownSaidOnceUntilItAppears) {
    auto handler = std::make_shared<testing::RecordingLogHandler>();
    SystemBusPowerSources power(loop, {.busAddress = busAddress()}, Logger("Power", handler));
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

TEST_F(SystemBusPowerSourcesTest, ThePowerSaverProfileIsLowPowerModeFollowedAsItChanges) {
    FakePowerProfiles profiles(busAddress(), "power-saver");
    SystemBusPowerSources power(loop, {.busAddress = busAddress()});
    EXPECT_TRUE(power.isLowPowerModeEnabled());
    int announced = 0;
    auto state = power.observePowerStateDidChange([&] { ++announced; });

    profiles.setProfile("balanced");
    ASSERT_TRUE(pump([&] { return announced == 1; }));
    EXPECT_FALSE(power.isLowPowerModeEnabled());
    // Another profile that is not the power saver changes nothing.
    profiles.setProfile("performance");
    profiles.setProfile("power-saver");
    ASSERT_TRUE(pump([&] { return announced == 2; }));
    EXPECT_TRUE(power.isLowPowerModeEnabled());
}

TEST_F(SystemBusPowerSourcesTest, TheDaemonsNewerNameIsFollowedToo) {
    FakePowerProfiles profiles(busAddress(), "power-saver", /*newName=*/true);
    SystemBusPowerSources power(loop, {.busAddress = busAddress()});
    EXPECT_TRUE(power.isLowPowerModeEnabled());
}

TEST_F(SystemBusPowerSourcesTest, WithoutPowerProfilesLowPowerModeIsOffSaidOnceUntilTheDaemonComes) {
    auto handler = std::make_shared<testing::RecordingLogHandler>();
    SystemBusPowerSources power(loop, {.busAddress = busAddress()}, Logger("Power", handler));
    EXPECT_FALSE(power.isLowPowerModeEnabled());
    ASSERT_TRUE(pump([&] { return handler->count("power-profiles-daemon is not on the system bus") == 1; }));
    int announced = 0;
    auto state = power.observePowerStateDidChange([&] { ++announced; });
    {
        FakePowerProfiles profiles(busAddress(), "power-saver");
        ASSERT_TRUE(pump([&] { return announced == 1; }));
        EXPECT_TRUE(power.isLowPowerModeEnabled());
    }
    ASSERT_TRUE(pump([&] { return announced == 2; }));
    EXPECT_FALSE(power.isLowPowerModeEnabled());
    EXPECT_EQ(handler->count("power-profiles-daemon is not on the system bus"), 1);
}

TEST_F(SystemBusPowerSourcesTest, AnUnreachableBusLeavesTheSourceUnknownAndLowPowerOff) {
    SystemBusPowerSources power(loop, {.busAddress = "unix:path=/nonexistent/dravel-bus"});
    EXPECT_FALSE(power.copyPowerSourcesInfo());
    EXPECT_FALSE(power.isLowPowerModeEnabled());
}

}  // namespace
}  // namespace dravel::platform
