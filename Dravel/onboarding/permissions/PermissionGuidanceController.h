#pragma once

#include "Dravel/input/PermissionHostApp.h"
#include "Dravel/input/PermissionManager.h"
#include "Dravel/onboarding/permissions/AccessibilitySwitchConsentPrompt.h"
#include "Dravel/onboarding/permissions/PermissionOverlayPhase.h"
#include "Dravel/onboarding/permissions/PermissionOverlayWindowController.h"
#include "Dravel/onboarding/permissions/SystemSettingsWindowLocator.h"

#include "Platform/capture/ScreenCapture.h"
#include "Platform/permissions/PrivacyPermissions.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/screens/Screens.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/workspace/Workspace.h"

#include <memory>
#include <optional>

namespace dravel {

// The one object every permission control calls. It lets the system ask
// first; when the permission is still missing it opens the permission's
// privacy pane in System Settings and runs a guidance session: a card over
// the System Settings window that follows it, hides while System Settings is
// not frontmost, and goes for good once the permission is granted or the
// user dismisses it. At most one session runs.
//
// Where Accessibility is a desktop-wide switch that this program may turn on
// (a Linux desktop's accessibility support), there is no settings pane to
// guide through: the request asks the user, saying what the switch does, and
// turns it on only when they agree. Main thread.
class PermissionGuidanceController {
public:
    static constexpr platform::Duration trackingInterval = std::chrono::milliseconds(300);

    // `hostApp` is this application as the card shows and drags it.
    PermissionGuidanceController(PermissionManager& permissionManager, platform::PrivacyPermissions& systemPermissions,
                                 platform::Workspace& workspace, const platform::ScreenList& screens,
                                 const platform::ScreenCapture& windowList, platform::ui::UIRuntime& runtime,
                                 PermissionHostApp hostApp);
    ~PermissionGuidanceController();
    PermissionGuidanceController(const PermissionGuidanceController&) = delete;
    PermissionGuidanceController& operator=(const PermissionGuidanceController&) = delete;

    // `sourceFrame`: the pressed control's frame in screen coordinates; the
    // card flies out of it when it is not empty.
    void requestPermission(DravelPermissionKind permission, std::optional<Rect> sourceFrame);
    // Ends the running session, if any.
    void stopGuidance();

    // The running session, for the views and tests.
    bool isGuiding() const { return session_ != nullptr; }
    std::optional<DravelPermissionKind> guidedPermission() const;
    std::optional<PermissionOverlayPhase> overlayPhase() const;
    PermissionOverlayWindowController* overlay() const;
    const PermissionHostApp& hostApp() const { return hostApp_; }
    // How Accessibility is granted on this desktop.
    platform::AccessibilityTrustRoad accessibilityTrustRoad() const {
        return systemPermissions_.accessibilityTrustRoad();
    }
    // The open question about the desktop's accessibility switch, if any.
    platform::ui::Window* switchConsentWindow() const { return consentPrompt_.window(); }
    // Sent after a session starts or ends.
    platform::PassthroughSubject<bool> sessionChanged;

    // One tracking tick (the timer's and the activation observer's).
    void refreshGuidance();

private:
    struct GuidanceSession {
        DravelPermissionKind permission;
        std::optional<Rect> sourceFrameInScreen;
        std::unique_ptr<PermissionOverlayWindowController> overlay;
        platform::TimerHandle trackingTimer;
        platform::Subscription activationObserver;
        PermissionOverlayPhase overlayPhase = PermissionOverlayPhase::notPresented();
    };

    void askToTurnOnAccessibilitySwitch();
    void startGuidance(DravelPermissionKind permission, std::optional<Rect> sourceFrame);
    void startTracking();
    bool isGranted(DravelPermissionKind permission) const;

    PermissionManager& permissionManager_;
    platform::PrivacyPermissions& systemPermissions_;
    platform::Workspace& workspace_;
    platform::ui::UIRuntime& runtime_;
    SystemSettingsWindowLocator locator_;
    PermissionHostApp hostApp_;
    AccessibilitySwitchConsentPrompt consentPrompt_;
    std::unique_ptr<GuidanceSession> session_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
