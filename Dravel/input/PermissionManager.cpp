#include "Dravel/input/PermissionManager.h"

namespace dravel {

std::string_view rawValue(DravelPermissionKind kind) {
    return kind == DravelPermissionKind::accessibility ? "Privacy_Accessibility" : "Privacy_ScreenCapture";
}

std::optional<DravelPermissionKind> dravelPermissionKind(std::string_view raw) {
    for (auto kind : allDravelPermissionKinds)
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

std::string systemSettingsURL(DravelPermissionKind kind) {
    return "x-apple.systempreferences:com.apple.preference.security?" + std::string(rawValue(kind));
}

PermissionManager::PermissionManager(const platform::PrivacyPermissions& system, platform::RunLoop& runLoop,
                                     const ObserveApplicationActivation& observeActivation, platform::Logger logger)
    : system_(system), runLoop_(runLoop), logger_(std::move(logger)) {
    if (observeActivation) {
        activationObserver_ = observeActivation(lifetime_.bind([this] { refresh(); }));
    }
    refresh();
}

PermissionManager::~PermissionManager() {
    lifetime_.invalidate();
    pollTimer_.cancel();
    activationObserver_.cancel();
}

bool PermissionManager::hasRequiredPermissions() const {
    for (auto kind : requiredPermissions) {
        const bool granted = kind == DravelPermissionKind::accessibility ? accessibilityGranted()
                                                                         : screenRecordingGranted();
        if (!granted) return false;
    }
    return true;
}

void PermissionManager::refresh() {
    const bool ax = system_.isProcessTrusted();
    const bool screen = system_.preflightScreenCaptureAccess();
    if (ax != accessibility_.get()) {
        logger_.info(std::string("Accessibility permission changed: ") + (ax ? "true" : "false"));
        objectWillChange.send(true);
        accessibility_.set(ax);
    }
    if (screen != screenRecording_) {
        logger_.info(std::string("Screen Recording permission changed: ") + (screen ? "true" : "false"));
        objectWillChange.send(true);
        screenRecordingWillSet_.send(screen);
        screenRecording_ = screen;
    }
    updatePollTimer();
}

void PermissionManager::updatePollTimer() {
    if (hasRequiredPermissions())
        pollTimer_.cancel();
    else
        startPollTimer();
}

void PermissionManager::startPollTimer() {
    if (pollTimer_.isActive()) return;
    pollTimer_ = runLoop_.scheduleRepeating(pollInterval, lifetime_,
                                            [this] { runLoop_.post(lifetime_, [this] { refresh(); }); });
}

platform::Subscription PermissionManager::accessibilityGrantedPublisher(std::function<void(bool)> handler) {
    // Deliveries hop through the main loop; a cancelled subscription drops
    // the ones still queued.
    auto subscriber = std::make_shared<platform::Lifetime>();
    auto live = std::make_shared<std::function<void(bool)>>(std::move(handler));
    platform::RunLoop* loop = &runLoop_;
    auto inner = accessibility_.subscribe([live, owner = subscriber->handle(), loop](const bool& value) {
        loop->post(owner, [live, value] { (*live)(value); });
    });
    auto keep = std::make_shared<platform::Subscription>(std::move(inner));
    return platform::Subscription([subscriber, keep]() mutable {
        keep->cancel();
        subscriber->invalidate();
    });
}

platform::Subscription PermissionManager::screenRecordingGrantedPublisher(std::function<void(bool)> handler) {
    handler(screenRecording_);
    return screenRecordingWillSet_.subscribe([handler = std::move(handler)](const bool& v) { handler(v); });
}

}  // namespace dravel
