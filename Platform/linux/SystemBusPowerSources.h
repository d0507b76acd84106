#pragma once

// The power source and Low Power Mode from the system bus. UPower
// (org.freedesktop.UPower): its OnBattery property names "Battery Power" or
// "AC Power", and its PropertiesChanged signal is the power-source
// notification; without UPower the information cannot be obtained (said
// once in the log), which leaves the readers at their own default (plugged
// in). power-profiles-daemon (net.hadess.PowerProfiles, or its newer name
// org.freedesktop.UPower.PowerProfiles): Low Power Mode is on while its
// ActiveProfile is "power-saver", and each change of it is the power-state
// notification; without the daemon Low Power Mode reads as off (said once).
// The services' comings and goings on the bus count as changes too.
//
// The bus is served on a thread of its own (BusConnectionThread); the state
// it reads is kept under a lock and every change is announced on the main
// run loop. The first readings are waited for, briefly, at construction, so
// that the first reader finds them.

#include "Platform/linux/BusConnectionThread.h"
#include "Platform/linux/BusPropertyWatch.h"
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
#include <vector>

namespace dravel::platform {

class SystemBusPowerSources final : public PowerSources {
public:
    struct Options {
        // The bus the services are looked for on; empty: the system bus.
        std::string busAddress;
        // How long construction waits for the first readings.
        std::chrono::milliseconds firstReadingLimit{1000};
    };

    SystemBusPowerSources(RunLoop& loop, Options options, Logger logger = Logger("Power"));
    ~SystemBusPowerSources() override;
    SystemBusPowerSources(const SystemBusPowerSources&) = delete;
    SystemBusPowerSources& operator=(const SystemBusPowerSources&) = delete;

    std::optional<PowerSourcesInfo> copyPowerSourcesInfo() const override;
    std::optional<Subscription> createNotificationRunLoopSource(std::function<void()> handler) override;
    bool isLowPowerModeEnabled() const override;
    Subscription observePowerStateDidChange(std::function<void()> handler) override;

    // Whether UPower answered on the bus (as of the last change).
    bool isServiceReachable() const;

private:
    // What each service said; none: it is not there (yet).
    struct Reading {
        bool read = false;
        std::optional<bool> value;
    };
    // Bus thread.
    void started(GDBusConnection* connection, GCancellable* cancellable, const std::string& error);
    void updateSource(std::optional<bool> onBattery);
    void updateProfile(std::size_t service, std::optional<std::string> profile);

    RunLoop& loop_;
    Options options_;
    Logger logger_;
    mutable std::mutex mutex_;
    std::condition_variable firstReading_;
    bool constructing_ = true;
    Reading onBattery_;
    // One reading per name power-profiles-daemon may have on the bus.
    std::vector<Reading> lowPower_;
    bool sourceAbsenceLogged_ = false;
    bool profileAbsenceLogged_ = false;
    PassthroughSubject<bool> sourcesChanged_;
    PassthroughSubject<bool> powerState_;
    // For the bus thread, made on the main thread.
    LifetimeHandle owner_;
    Lifetime lifetime_;
    // The bus thread's own.
    std::vector<std::unique_ptr<BusPropertyWatch>> watches_;
    // Last: started once everything above is there, stopped first.
    std::unique_ptr<BusConnectionThread> bus_;
};

}  // namespace dravel::platform
