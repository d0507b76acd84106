#include "Platform/linux/SystemBusPowerSources.h"

#include <gio/gio.h>

#include <algorithm>

namespace dravel::platform {

namespace {

const BusPropertyWatch::Property kOnBattery{"org.freedesktop.UPower", "/org/freedesktop/UPower",
                                            "org.freedesktop.UPower", "OnBattery"};
// power-profiles-daemon under its first name and under the one it moved to.
const BusPropertyWatch::Property kActiveProfiles[] = {
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles", "ActiveProfile"},
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles",
     "org.freedesktop.UPower.PowerProfiles", "ActiveProfile"},
};
constexpr const char* kPowerSaver = "power-saver";

}  // namespace

SystemBusPowerSources::SystemBusPowerSources(RunLoop& loop, Options options, Logger logger)
    : loop_(loop), options_(std::move(options)), logger_(std::move(logger)), lowPower_(std::size(kActiveProfiles)) {
    owner_ = lifetime_;
    bus_ = std::make_unique<BusConnectionThread>(
        options_.busAddress,
        [this](GDBusConnection* connection, GCancellable* cancellable, const std::string& error) {
            started(connection, cancellable, error);
        },
        [this](GDBusConnection*) { watches_.clear(); });
    std::unique_lock lock(mutex_);
    firstReading_.wait_for(lock, options_.firstReadingLimit, [this] {
        return onBattery_.read && std::all_of(lowPower_.begin(), lowPower_.end(), [](const Reading& r) { return r.read; });
    });
    // From here on a reader may have seen the state: changes are announced.
    constructing_ = false;
}

SystemBusPowerSources::~SystemBusPowerSources() {
    lifetime_.invalidate();
    bus_.reset();
}

void SystemBusPowerSources::started(GDBusConnection* connection, GCancellable* cancellable, const std::string& error) {
    if (!connection) {
        {
            // This one line says it for both services.
            std::lock_guard lock(mutex_);
            sourceAbsenceLogged_ = profileAbsenceLogged_ = true;
        }
        logger_.notice("The system bus cannot be reached: the power source is unknown (taken as mains power) and "
                       "Low Power Mode reads as off: " + error);
        updateSource(std::nullopt);
        for (std::size_t i = 0; i < lowPower_.size(); ++i) updateProfile(i, std::nullopt);
        return;
    }
    watches_.push_back(std::make_unique<BusPropertyWatch>(connection, cancellable, kOnBattery, [this](GVariant* value) {
        if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
            updateSource(g_variant_get_boolean(value) != 0);
        else
            updateSource(std::nullopt);
    }));
    for (std::size_t i = 0; i < std::size(kActiveProfiles); ++i)
        watches_.push_back(
            std::make_unique<BusPropertyWatch>(connection, cancellable, kActiveProfiles[i], [this, i](GVariant* value) {
                if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
                    updateProfile(i, std::string(g_variant_get_string(value, nullptr)));
                else
                    updateProfile(i, std::nullopt);
            }));
}

std::optional<PowerSourcesInfo> SystemBusPowerSources::copyPowerSourcesInfo() const {
    std::lock_guard lock(mutex_);
    if (!onBattery_.value) return std::nullopt;
    return PowerSourcesInfo{std::string(*onBattery_.value ? kIOPMBatteryPowerKey : kIOPMACPowerKey)};
}

bool SystemBusPowerSources::isServiceReachable() const {
    std::lock_guard lock(mutex_);
    return onBattery_.value.has_value();
}

bool SystemBusPowerSources::isLowPowerModeEnabled() const {
    std::lock_guard lock(mutex_);
    return std::any_of(lowPower_.begin(), lowPower_.end(), [](const Reading& r) { return r.value.value_or(false); });
}

std::optional<Subscription> SystemBusPowerSources::createNotificationRunLoopSource(std::function<void()> handler) {
    return sourcesChanged_.subscribe([handler = std::move(handler)](bool) { handler(); });
}

Subscription SystemBusPowerSources::observePowerStateDidChange(std::function<void()> handler) {
    return powerState_.subscribe([handler = std::move(handler)](bool) { handler(); });
}

void SystemBusPowerSources::updateSource(std::optional<bool> onBattery) {
    bool changed = false;
    bool announceAbsence = false;
    {
        std::lock_guard lock(mutex_);
        changed = onBattery_.value != onBattery && !constructing_;
        onBattery_ = {true, onBattery};
        if (!onBattery && !sourceAbsenceLogged_) announceAbsence = sourceAbsenceLogged_ = true;
    }
    firstReading_.notify_all();
    if (announceAbsence)
        logger_.notice("UPower is not on the system bus: the power source is unknown, taken as mains power");
    if (changed) loop_.post(owner_, [this] { sourcesChanged_.send(true); });
}

void SystemBusPowerSources::updateProfile(std::size_t service, std::optional<std::string> profile) {
    const auto lowPower = [this] {
        return std::any_of(lowPower_.begin(), lowPower_.end(), [](const Reading& r) { return r.value.value_or(false); });
    };
    bool changed = false;
    bool announceAbsence = false;
    {
        std::lock_guard lock(mutex_);
        const bool before = lowPower();
        lowPower_[service] = {true, profile ? std::optional(*profile == kPowerSaver) : std::nullopt};
        changed = before != lowPower() && !constructing_;
        const bool allRead = std::all_of(lowPower_.begin(), lowPower_.end(), [](const Reading& r) { return r.read; });
        const bool noneThere =
            std::none_of(lowPower_.begin(), lowPower_.end(), [](const Reading& r) { return r.value.has_value(); });
        if (allRead && noneThere && !profileAbsenceLogged_) announceAbsence = profileAbsenceLogged_ = true;
    }
    firstReading_.notify_all();
    if (announceAbsence)
        logger_.notice("power-profiles-daemon is not on the system bus: Low Power Mode reads as off");
    if (changed) loop_.post(owner_, [this] { powerState_.send(true); });
}

}  // namespace dravel::platform
