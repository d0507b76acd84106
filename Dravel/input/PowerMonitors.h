#pragma once

#include "Platform/power/Power.h"
#include "Platform/runloop/Published.h"
#include "Platform/workspace/Workspace.h"
#include "Platform/runloop/Lifetime.h"

#include <memory>
#include <optional>

namespace dravel {

// The suggestion coordinator's view of Low Power Mode.
class SuggestionLowPowerModeProviding {
public:
    virtual ~SuggestionLowPowerModeProviding() = default;
    virtual bool isLowPowerModeEnabled() const = 0;
    // Later changes only (not the current value), without repeats.
    virtual platform::Subscription lowPowerModePublisher(std::function<void(bool)> handler) = 0;
};

// Follows the system's Low Power Mode.
class LowPowerModeMonitor final : public SuggestionLowPowerModeProviding {
public:
    explicit LowPowerModeMonitor(platform::PowerSources& power);
    ~LowPowerModeMonitor() override;

    bool isLowPowerModeEnabled() const override { return enabled_.get(); }
    platform::Subscription lowPowerModePublisher(std::function<void(bool)> handler) override;
    void refresh();
    // Every assignment (for views).
    platform::Published<bool>& published() { return enabled_; }

private:
    platform::PowerSources& power_;
    platform::Published<bool> enabled_{false};
    platform::Subscription powerStateObserver_;
    platform::Lifetime lifetime_;
};

// Follows whether the machine runs on mains power. Observers of
// `isPluggedIn` hear every assignment, changed or not.
class PowerSourceMonitor {
public:
    PowerSourceMonitor(platform::PowerSources& power, platform::Workspace& workspace);
    ~PowerSourceMonitor();

    bool isPluggedIn() const { return pluggedIn_.get(); }
    platform::Published<bool>& isPluggedInPublisher() { return pluggedIn_; }
    void refresh();
    void installPowerSourceRunLoopSource();
    bool hasPowerSourceRunLoopSource() const { return runLoopSource_.has_value(); }

private:
    platform::PowerSources& power_;
    platform::Published<bool> pluggedIn_{true};
    platform::Subscription wakeObserver_;
    std::optional<platform::Subscription> runLoopSource_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
