#include "Dravel/onboarding/permissions/PermissionGuidanceController.h"

namespace dravel {

PermissionGuidanceController::PermissionGuidanceController(PermissionManager& permissionManager,
                                                           platform::PrivacyPermissions& systemPermissions,
                                                           platform::Workspace& workspace,
                                                           const platform::ScreenList& screens,
                                                           const platform::ScreenCapture& windowList,
                                                           platform::ui::UIRuntime& runtime, PermissionHostApp hostApp)
    : permissionManager_(permissionManager),
      systemPermissions_(systemPermissions),
      workspace_(workspace),
      runtime_(runtime),
      locator_(workspace, screens, windowList),
      hostApp_(std::move(hostApp)),
      consentPrompt_(runtime) {}

PermissionGuidanceController::~PermissionGuidanceController() {
    lifetime_.invalidate();
    consentPrompt_.withdraw();
    if (session_) {
        session_->trackingTimer.cancel();
        session_->activationObserver.cancel();
        session_->overlay->close();
        session_.reset();
    }
}

bool PermissionGuidanceController::isGranted(DravelPermissionKind permission) const {
    return permission == DravelPermissionKind::accessibility ? permissionManager_.accessibilityGranted()
                                                             : permissionManager_.screenRecordingGranted();
}

std::optional<DravelPermissionKind> PermissionGuidanceController::guidedPermission() const {
    if (!session_) return std::nullopt;
    return session_->permission;
}

std::optional<PermissionOverlayPhase> PermissionGuidanceController::overlayPhase() const {
    if (!session_) return std::nullopt;
    return session_->overlayPhase;
}

PermissionOverlayWindowController* PermissionGuidanceController::overlay() const {
    return session_ ? session_->overlay.get() : nullptr;
}

void PermissionGuidanceController::requestPermission(DravelPermissionKind permission, std::optional<Rect> sourceFrame) {
    permissionManager_.refresh();
    if (isGranted(permission)) return;
    if (permission == DravelPermissionKind::accessibility &&
        systemPermissions_.accessibilityTrustRoad() == platform::AccessibilityTrustRoad::desktopSwitch) {
        askToTurnOnAccessibilitySwitch();
        return;
    }
    // Both requests return at once: the guidance starts while the system's
    // prompt is still on screen.
    if (permission == DravelPermissionKind::screenRecording) systemPermissions_.requestScreenCaptureAccess();
    else systemPermissions_.requestAccessibilityTrust();
    permissionManager_.refresh();
    if (isGranted(permission)) return;
    startGuidance(permission, sourceFrame);
}

void PermissionGuidanceController::askToTurnOnAccessibilitySwitch() {
    // Any running session ends, as a new request always ends the last one.
    stopGuidance();
    consentPrompt_.ask(lifetime_.bind([this](bool agreed) {
        if (!agreed) return;
        systemPermissions_.requestAccessibilityTrust();
        permissionManager_.refresh();
    }));
}

void PermissionGuidanceController::startGuidance(DravelPermissionKind permission, std::optional<Rect> sourceFrame) {
    stopGuidance();
    permissionManager_.refresh();
    if (isGranted(permission)) return;

    auto session = std::make_unique<GuidanceSession>();
    session->permission = permission;
    session->sourceFrameInScreen = sourceFrame;
    session->overlay = std::make_unique<PermissionOverlayWindowController>(
        runtime_, hostApp_, permission, lifetime_.bind([this] { stopGuidance(); }));
    session_ = std::move(session);
    sessionChanged.send(true);

    // The open's outcome is not checked: without System Settings the card
    // simply never shows.
    runtime_.openURL(systemSettingsURL(permission));
    startTracking();
}

void PermissionGuidanceController::startTracking() {
    if (!session_) return;
    platform::RunLoop& loop = runtime_.runLoop();
    session_->trackingTimer =
        loop.scheduleRepeating(trackingInterval, lifetime_.handle(), [this] { refreshGuidance(); });
    session_->activationObserver = workspace_.onDidActivateApplication(
        lifetime_.bind([this](const platform::RunningApplication&) { refreshGuidance(); }));
    refreshGuidance();
}

void PermissionGuidanceController::refreshGuidance() {
    if (!session_) return;
    permissionManager_.refresh();
    // The refresh may have ended the session through an observer.
    if (!session_) return;
    if (isGranted(session_->permission)) {
        stopGuidance();
        return;
    }
    const auto snapshot = locator_.locateSettingsWindow();
    const auto [action, phase] = PermissionOverlayPhase::resolve(
        session_->overlayPhase, snapshot ? std::optional<Rect>(snapshot->frame) : std::nullopt);
    session_->overlayPhase = phase;
    PermissionOverlayWindowController& card = *session_->overlay;
    switch (action) {
        case PermissionOverlayAction::present: card.present(session_->sourceFrameInScreen, *snapshot); break;
        case PermissionOverlayAction::move: card.move(*snapshot); break;
        case PermissionOverlayAction::hide: card.hideOverlay(); break;
        case PermissionOverlayAction::keep: break;
    }
}

void PermissionGuidanceController::stopGuidance() {
    consentPrompt_.withdraw();
    if (!session_) return;
    std::unique_ptr<GuidanceSession> session = std::move(session_);
    session->trackingTimer.cancel();
    session->activationObserver.cancel();
    session->overlay->close();
    // The card may be what called (its dismiss button runs inside its own
    // views), so it is released on the next turn of the loop.
    std::shared_ptr<PermissionOverlayWindowController> retired(std::move(session->overlay));
    runtime_.runLoop().post([retired] {});
    sessionChanged.send(false);
}

}  // namespace dravel
