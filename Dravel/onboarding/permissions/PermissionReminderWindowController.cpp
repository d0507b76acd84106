#include "Dravel/onboarding/permissions/PermissionReminderWindowController.h"

#include "Dravel/onboarding/permissions/PermissionReminderView.h"

namespace dravel {

using namespace platform::ui;

PermissionReminderWindowController::PermissionReminderWindowController(
    UIRuntime& runtime, PermissionManager& permissionManager, PermissionGuidanceController& permissionGuidanceController,
    const platform::UserDefaults& userDefaults, ApplicationActivation& activation)
    : runtime_(runtime),
      permissionManager_(permissionManager),
      guidance_(permissionGuidanceController),
      userDefaults_(userDefaults),
      activation_(activation) {}

PermissionReminderWindowController::~PermissionReminderWindowController() {
    lifetime_.invalidate();
    closeObserver_.cancel();
    if (window_) window_->close();
}

bool PermissionReminderWindowController::showPermissionReminderIfNeeded() {
    if (userDefaults_.integer(onboardingCompletedVersionKey) <= 1) return false;
    if (permissionManager_.hasRequiredPermissions() || window_) return false;
    showPermissionReminder();
    return true;
}

void PermissionReminderWindowController::showPermissionReminder() {
    if (window_) {
        closeObserver_.cancel();
        window_->close();
        // Released on the next turn: a close may come from the window's own
        // views.
        runtime_.runLoop().post([old = std::move(window_)] {});
    }
    WindowConfig config;
    config.title = windowTitle;
    config.style = WindowStyle::titled | WindowStyle::closable | WindowStyle::fullSizeContentView;
    config.contentRect = Rect(0, 0, contentSize.width, contentSize.height);
    // The window grows to its content rather than cutting the button off.
    config.fitsContentHeight = true;
    window_ = std::make_shared<Window>(runtime_, config);
    closeObserver_ = window_->onClose(lifetime_.bind([this] { windowWillClose(); }));
    PermissionReminderView view(permissionManager_, guidance_, lifetime_.bind([this] { dismissPermissionReminder(); }));
    window_->setContent(view.body());
    // Centred on the screen.
    const Rect screen = runtime_.windows().screenFrame();
    const Rect frame = window_->frame();
    window_->setFrame(Rect(screen.midX() - frame.width() / 2, screen.midY() - frame.height() / 2, frame.width(),
                           frame.height()));
    activation_.activate();
    window_->makeKeyAndOrderFront();
}

void PermissionReminderWindowController::dismissPermissionReminder() {
    guidance_.stopGuidance();
    if (window_) window_->close();
}

void PermissionReminderWindowController::windowWillClose() {
    guidance_.stopGuidance();
    closeObserver_.cancel();
    // The window may be closing from its own button: it is released on the
    // next turn of the loop.
    if (window_) runtime_.runLoop().post([old = std::move(window_)] {});
}

}  // namespace dravel
