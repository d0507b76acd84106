#include "Platform/linux/LogindSleepMonitor.h"

#include "tests/Platform/linux/RecordingLogHandler.h"
#include "tests/support/dbus/BusStandIn.h"
#include "tests/support/desktop/XvfbSession.h"
#include "tests/support/runloop/RealTimePump.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>

namespace dravel::platform {
namespace {

using testing::BusStandIn;

constexpr const char* kManager =
    "<node><interface name='org.freedesktop.login1.Manager'>"
    "<signal name='PrepareForSleep'><arg type='b'/></signal></interface></node>";

// logind as far as sleep goes: its manager object, which says when the
// machine goes to sleep and when it is back.
class FakeLogind {
public:
    explicit FakeLogind(const std::string& address, const std::string& name = "org.freedesktop.login1")
        : bus_(std::make_unique<BusStandIn>(address, name,
                                            std::vector<BusStandIn::Object>{{"/org/freedesktop/login1", kManager}})) {}
    void prepareForSleep(bool goingToSleep) {
        bus_->emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                   g_variant_new("(b)", goingToSleep));
    }

private:
    std::unique_ptr<BusStandIn> bus_;
};

// The suite's private session bus stands for the system bus.
class LogindSleepMonitorTest : public testing::XvfbTest {
protected:
    std::string busAddress() { return session().busAddress(); }
    bool pump(const std::function<bool()>& done) {
        return testing::pumpUntil(loop, clock, done, std::chrono::seconds(10));
    }

    ManualClock clock;
    RunLoop loop{clock};
};

TEST_F(LogindSleepMonitorTest, WakingFromSleepIsToldOnceGoingToSleepIsNot) {
    FakeLogind logind(busAddress());
    int wakes = 0;
    LogindSleepMonitor monitor(loop, {.busAddress = busAddress()}, [&] { ++wakes; });
    ASSERT_TRUE(pump([&] { return monitor.isListening(); }));
    logind.prepareForSleep(true);
    logind.prepareForSleep(false);
    ASSERT_TRUE(pump([&] { return wakes == 1; }));
    // Going to sleep tells nothing: only the next waking does.
    logind.prepareForSleep(true);
    logind.prepareForSleep(false);
    ASSERT_TRUE(pump([&] { return wakes == 2; }));
}

TEST_F(LogindSleepMonitorTest, ASignalFromAnotherSenderIsNoWake) {
    FakeLogind logind(busAddress());
    FakeLogind impostor(busAddress(), "org.example.NotLogind");
    int wakes = 0;
    LogindSleepMonitor monitor(loop, {.busAddress = busAddress()}, [&] { ++wakes; });
    ASSERT_TRUE(pump([&] { return monitor.isListening(); }));
    impostor.prepareForSleep(false);
    // Sent after the impostor's: by the time it has come, so would have the other.
    logind.prepareForSleep(false);
    ASSERT_TRUE(pump([&] { return wakes == 1; }));
    loop.drain();
    EXPECT_EQ(wakes, 1);
}

TEST_F(LogindSleepMonitorTest, WithoutLogindThereAreNoWakeNoticesAndOneLogLine) {
    auto handler = std::make_shared<testing::RecordingLogHandler>();
    int wakes = 0;
    {
        LogindSleepMonitor monitor(loop, {.busAddress = busAddress()}, [&] { ++wakes; }, Logger("Workspace", handler));
        ASSERT_TRUE(pump([&] { return handler->count("logind is not on the system bus") == 1; }));
    }
    LogindSleepMonitor unreachable(loop, {.busAddress = "unix:path=/nonexistent/dravel-bus"}, [&] { ++wakes; },
                                   Logger("Workspace", handler));
    ASSERT_TRUE(pump([&] { return handler->count("The system bus cannot be reached") == 1; }));
    loop.drain();
    EXPECT_EQ(wakes, 0);
    EXPECT_EQ(handler->count("no wake notices"), 2);
}

}  // namespace
}  // namespace dravel::platform
