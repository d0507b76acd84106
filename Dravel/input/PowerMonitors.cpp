#include "Dravel/input/PowerMonitors.h"

namespace dravel {

LowPowerModeMonitor::LowPowerModeMonitor(platform::PowerSources& power)
    : power_(power), enabled_(power.isLowPowerModeEnabled()), self_(std::make_shared<LowPowerModeMonitor*>(this)) {
    std::weak_ptr<LowPowerModeMonitor*> weak = self_;
    powerStateObserver_ = power_.observePowerStateDidChange([weak] {
        if (auto cell = weak.lock(); cell && *cell) (*cell)->refresh();
    });
}

LowPowerModeMonitor::~LowPowerModeMonitor() {
    *self_ = nullptr;
    powerStateObserver_.cancel();
}

void LowPowerModeMonitor::refresh() { enabled_.setIfChanged(power_.isLowPowerModeEnabled()); }

platform::Subscription LowPowerModeMonitor::lowPowerModePublisher(std::function<void(bool)> handler) {
    auto last = std::make_shared<bool>(enabled_.get());
    return enabled_.subscribe(
        [handler = std::move(handler), last](const bool& v) {
            if (v == *last) return;
            *last = v;
            handler(v);
        },
        false);
}

PowerSourceMonitor::PowerSourceMonitor(platform::PowerSources& power, platform::Workspace& workspace)
    : power_(power), self_(std::make_shared<PowerSourceMonitor*>(this)) {
    refresh();
    installPowerSourceRunLoopSource();
    std::weak_ptr<PowerSourceMonitor*> weak = self_;
    wakeObserver_ = workspace.onDidWake([weak] {
        if (auto cell = weak.lock(); cell && *cell) (*cell)->refresh();
    });
}

PowerSourceMonitor::~PowerSourceMonitor() {
    *self_ = nullptr;
    wakeObserver_.cancel();
    runLoopSource_.reset();
}

void PowerSourceMonitor::refresh() {
    auto info = power_.copyPowerSourcesInfo();
    if (!info || !info->providingPowerSourceType) return;
    pluggedIn_.set(*info->providingPowerSourceType == platform::kIOPMACPowerKey);
}

void PowerSourceMonitor::installPowerSourceRunLoopSource() {
    std::weak_ptr<PowerSourceMonitor*> weak = self_;
    runLoopSource_ = power_.createNotificationRunLoopSource([weak] {
        if (auto cell = weak.lock(); cell && *cell) (*cell)->refresh();
    });
}

}  // namespace dravel
