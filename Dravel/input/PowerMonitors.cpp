#include "Dravel/input/PowerMonitors.h"

namespace dravel {

LowPowerModeMonitor::LowPowerModeMonitor(platform::PowerSources& power)
    : power_(power), enabled_(power.isLowPowerModeEnabled()) {
    powerStateObserver_ = power_.observePowerStateDidChange(lifetime_.bind([this] { refresh(); }));
}

LowPowerModeMonitor::~LowPowerModeMonitor() {
    lifetime_.invalidate();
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
    : power_(power) {
    refresh();
    installPowerSourceRunLoopSource();
    wakeObserver_ = workspace.onDidWake(lifetime_.bind([this] { refresh(); }));
}

PowerSourceMonitor::~PowerSourceMonitor() {
    lifetime_.invalidate();
    wakeObserver_.cancel();
    runLoopSource_.reset();
}

void PowerSourceMonitor::refresh() {
    auto info = power_.copyPowerSourcesInfo();
    if (!info || !info->providingPowerSourceType) return;
    pluggedIn_.set(*info->providingPowerSourceType == platform::kIOPMACPowerKey);
}

void PowerSourceMonitor::installPowerSourceRunLoopSource() {
    runLoopSource_ = power_.createNotificationRunLoopSource(lifetime_.bind([this] { refresh(); }));
}

}  // namespace dravel
