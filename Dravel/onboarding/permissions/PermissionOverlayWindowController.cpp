#include "Dravel/onboarding/permissions/PermissionOverlayWindowController.h"

#include <algorithm>

namespace dravel {

using platform::Point;

PermissionOverlayWindowController::PermissionOverlayWindowController(platform::ui::UIRuntime& runtime,
                                                                     const PermissionHostApp& hostApp,
                                                                     DravelPermissionKind permission,
                                                                     std::function<void()> onDismiss)
    : runtime_(runtime), content_(std::make_unique<PermissionOverlayContentView>(std::move(onDismiss))) {
    panel_ = std::make_unique<PermissionOverlayPanel>(runtime, Rect(0, 0, cardSize.width, cardSize.height));
    content_->configure(runtime, hostApp, permission);
    panel_->setContent(content_->body());
    displayLink_ = std::make_unique<platform::ui::DisplayLink>(runtime,
                                                               [this](platform::MonotonicTime) { stepLaunchAnimation(); });
}

PermissionOverlayWindowController::~PermissionOverlayWindowController() {
    stopLaunch();
    if (panel_) panel_->close();
}

Point PermissionOverlayWindowController::overlayOrigin(Rect s, Rect r) {
    const double x0 = s.minX() + 170 + (std::max(s.width() - 170, cardSize.width) - cardSize.width) * 0.5 - 8;
    const double y0 = s.minY() + 14;
    // The lower bound first: on a screen too small for the card the upper
    // bound wins.
    const double x = std::min(std::max(x0, r.minX() + 8), r.maxX() - cardSize.width - 8);
    const double y = std::min(std::max(y0, r.minY() + 8), r.maxY() - cardSize.height - 8);
    return Point{x, y};
}

void PermissionOverlayWindowController::stopLaunch() {
    if (displayLink_) displayLink_->stop();
    launch_.reset();
}

void PermissionOverlayWindowController::present(std::optional<Rect> sourceFrame,
                                                const SystemSettingsWindowSnapshot& settingsFrame) {
    stopLaunch();
    if (!isOpen()) return;
    const Point origin = overlayOrigin(settingsFrame.frame, settingsFrame.visibleFrame);
    const Rect target(origin, cardSize);
    // A frame that cannot be drawn from counts as none; with reduce motion
    // on, the card appears in place without flying.
    if (!sourceFrame || sourceFrame->isEmpty() || !sourceFrame->isFinite() ||
        runtime_.environment().reduceMotion) {
        panel_->setAlpha(1);
        panel_->setFrame(target);
        panel_->orderFrontRegardless();
        return;
    }
    panel_->setAlpha(PermissionOverlayLaunchAnimation::startAlpha);
    panel_->setFrame(*sourceFrame);
    panel_->orderFrontRegardless();
    launch_ = PermissionOverlayLaunchAnimation{runtime_.clock().now(), *sourceFrame, target};
    displayLink_->start();
    stepLaunchAnimation();
}

void PermissionOverlayWindowController::stepLaunchAnimation() {
    if (!launch_) return;
    if (!isOpen()) {
        stopLaunch();
        return;
    }
    const auto state = launch_->state(runtime_.clock().now());
    if (state.finished) {
        stopLaunch();
        panel_->setAlpha(1);
        panel_->setFrame(state.frame);
        return;
    }
    panel_->setAlpha(state.alpha);
    panel_->setFrame(state.frame);
}

void PermissionOverlayWindowController::move(const SystemSettingsWindowSnapshot& settingsWindow) {
    if (!isOpen()) return;
    const Point origin = overlayOrigin(settingsWindow.frame, settingsWindow.visibleFrame);
    if (launch_) {
        // The flight goes on towards the new place.
        launch_->toFrame.origin = origin;
        return;
    }
    // The card shows at its full size and alpha: a card hidden mid-flight
    // would otherwise come back at the flight's size and fading alpha.
    panel_->setAlpha(1);
    panel_->setFrame(Rect(origin, cardSize));
    panel_->orderFrontRegardless();
}

void PermissionOverlayWindowController::hideOverlay() {
    stopLaunch();
    if (panel_) panel_->orderOut();
}

void PermissionOverlayWindowController::close() {
    stopLaunch();
    if (!panel_) return;
    panel_->orderOut();
    panel_->close();
}

}  // namespace dravel
