#pragma once

#include "Dravel/input/PermissionManager.h"
#include "Dravel/onboarding/permissions/PermissionGuidanceController.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/ui/ApplicationActivation.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"

#include <memory>

namespace dravel {

// The permission reminder window (540 x 420, "Dravel — Permissions") that
// hosts `PermissionReminderView`, and the launch rule that opens it: once
// onboarding is completed for this version ("dravelOnboardingCompletedVersion"
// above 1), at each launch while a required permission is missing. Closing
// the window, however it closes, stops the guidance. Main thread.
class PermissionReminderWindowController {
public:
    static constexpr const char* onboardingCompletedVersionKey = "dravelOnboardingCompletedVersion";
    static constexpr const char* windowTitle = "Dravel \u2014 Permissions";
    static constexpr platform::Size contentSize{540, 420};

    PermissionReminderWindowController(platform::ui::UIRuntime& runtime, PermissionManager& permissionManager,
                                       PermissionGuidanceController& permissionGuidanceController,
                                       const platform::UserDefaults& userDefaults,
                                       platform::ui::ApplicationActivation& activation);
    ~PermissionReminderWindowController();
    PermissionReminderWindowController(const PermissionReminderWindowController&) = delete;
    PermissionReminderWindowController& operator=(const PermissionReminderWindowController&) = delete;

    // The launch rule's reminder half; true when it opened the window.
    bool showPermissionReminderIfNeeded();
    // Opens a new reminder window, replacing an open one.
    void showPermissionReminder();
    // The reminder's button: stops the guidance and closes the window.
    void dismissPermissionReminder();

    // The open window; none when closed.
    platform::ui::Window* window() const { return window_.get(); }

private:
    void windowWillClose();

    platform::ui::UIRuntime& runtime_;
    PermissionManager& permissionManager_;
    PermissionGuidanceController& guidance_;
    const platform::UserDefaults& userDefaults_;
    platform::ui::ApplicationActivation& activation_;
    std::shared_ptr<platform::ui::Window> window_;
    platform::Subscription closeObserver_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
