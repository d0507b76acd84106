#pragma once

#include "Dravel/input/PermissionHostApp.h"
#include "Dravel/input/PermissionManager.h"
#include "Dravel/onboarding/permissions/PermissionOverlayContentView.h"
#include "Dravel/onboarding/permissions/PermissionOverlayLaunchAnimation.h"
#include "Dravel/onboarding/permissions/PermissionOverlayPanel.h"
#include "Dravel/onboarding/permissions/SystemSettingsWindowLocator.h"

#include "Platform/ui/DisplayLink.h"
#include "Platform/ui/UIRuntime.h"

#include <functional>
#include <memory>
#include <optional>

namespace dravel {

// One guidance card: a 540 x 112 pt panel over the lower part of the System
// Settings window. It flies out of the pressed button on its first showing,
// then follows the window without animation. Main thread.
class PermissionOverlayWindowController {
public:
    static constexpr platform::Size cardSize = PermissionOverlayContentView::size;

    // Builds the card hidden; `onDismiss` runs when its dismiss button is
    // pressed.
    PermissionOverlayWindowController(platform::ui::UIRuntime& runtime, const PermissionHostApp& hostApp,
                                      DravelPermissionKind permission, std::function<void()> onDismiss);
    ~PermissionOverlayWindowController();
    PermissionOverlayWindowController(const PermissionOverlayWindowController&) = delete;
    PermissionOverlayWindowController& operator=(const PermissionOverlayWindowController&) = delete;

    // Shows the card, flying from the source frame when one is given and
    // not empty (and motion is not reduced).
    void present(std::optional<Rect> sourceFrame, const SystemSettingsWindowSnapshot& settingsFrame);
    // Re-places the card for the window without animation.
    void move(const SystemSettingsWindowSnapshot& settingsWindow);
    // Stops the flight and takes the card off screen; kept for a later move.
    void hideOverlay();
    // Stops the flight and closes the panel for good.
    void close();
    // One display refresh of the flight.
    void stepLaunchAnimation();

    // The card's origin for a settings window frame and its screen's
    // visible frame.
    static platform::Point overlayOrigin(Rect settingsFrame, Rect visibleFrame);

    // The panel (closed once `close()` ran).
    PermissionOverlayPanel* window() const { return panel_.get(); }
    PermissionOverlayContentView& contentView() const { return *content_; }
    const std::optional<PermissionOverlayLaunchAnimation>& launchAnimation() const { return launch_; }
    bool isDisplayLinkRunning() const { return displayLink_ && displayLink_->isRunning(); }

private:
    void stopLaunch();
    // A closed card shows no more.
    bool isOpen() const { return panel_ && !panel_->isClosed(); }

    platform::ui::UIRuntime& runtime_;
    std::unique_ptr<PermissionOverlayContentView> content_;
    std::unique_ptr<PermissionOverlayPanel> panel_;
    std::optional<PermissionOverlayLaunchAnimation> launch_;
    // Runs exactly while `launch_` is set.
    std::unique_ptr<platform::ui::DisplayLink> displayLink_;
};

}  // namespace dravel
