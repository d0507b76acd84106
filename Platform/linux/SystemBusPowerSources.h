#pragma once

// The power source from UPower (org.freedesktop.UPower on the system bus):
// its OnBattery property names "Battery Power" or "AC Power", and its
// PropertiesChanged signal is the power-source notification. UPower's comings
// and goings on the bus count as changes too. Without UPower on the bus the
// information cannot be obtained (said once in the log), which leaves the
// readers at their own default (plugged in).
//
// The bus is served on a thread of its own with its own GLib main context;
// the state it reads is kept under a lock and every change is announced on the
// main run loop. The first reading is waited for, briefly, at construction, so
// that the first reader finds it. Low Power Mode has no counterpart here: it
// reads as off and never changes.

#include "Platform/log/Logger.h"
#include "Platform/power/Power.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace dravel::platform {

class UPowerPowerSources final : public PowerSources {
public:
    struct Options {
        // The bus UPower is looked for on; empty: the system bus.
        std::string busAddress;
        // How long construction waits for the first reading.
        std::chrono::milliseconds firstReadingLimit{1000};
    };

    UPowerPowerSources(RunLoop& loop, Options options, Logger logger = Logger("Power"));
    ~UPowerPowerSources() override;
    UPowerPowerSources(const UPowerPowerSources&) = delete;
    UPowerPowerSources& operator=(const UPowerPowerSources&) = delete;

    std::optional<PowerSourcesInfo> copyPowerSourcesInfo() const override;
    std::optional<Subscription> createNotificationRunLoopSource(std::function<void()> handler) override;
    bool isLowPowerModeEnabled() const override { return false; }
    Subscription observePowerStateDidChange(std::function<void()> handler) override;

    // Whether UPower answered on the bus (as of the last change).
    bool isServiceReachable() const;

private:
    struct Bus;
    void serve();
    // Bus thread: asks UPower for OnBattery; the answer comes to `update`.
    void requestReading();
    // Bus thread: a new reading (none: UPower is not there).
    void update(std::optional<bool> onBattery);

    RunLoop& loop_;
    Options options_;
    Logger logger_;
    mutable std::mutex mutex_;
    std::condition_variable firstReading_;
    bool haveFirstReading_ = false;
    bool constructing_ = true;
    std::optional<bool> onBattery_;
    bool absenceLogged_ = false;
    std::unique_ptr<Bus> bus_;
    std::thread thread_;
    PassthroughSubject<bool> sourcesChanged_;
    PassthroughSubject<bool> powerState_;
    // For the bus thread, made on the main thread.
    LifetimeHandle owner_;
    Lifetime lifetime_;
};

}  // namespace dravel::platform
