#include "Dravel/metrics/debugoverlay/FocusDebugOverlayController.h"

#include "Dravel/metrics/debugoverlay/BottomDebugStatusView.h"
#include "Dravel/metrics/debugoverlay/CaretDebugView.h"
#include "Dravel/focus/FocusTrackingModel.h"
#include "Platform/foundation/Dates.h"
#include "Platform/foundation/Text.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <cmath>

namespace dravel {

using namespace platform::ui;
using platform::Rect;

namespace {

Rect integral(const Rect& r) {
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    return Rect(x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0);
}

Color caretColour(CaretGeometryQuality quality) {
    switch (quality) {
        case CaretGeometryQuality::exact: return Color::green_();
        case CaretGeometryQuality::derived: return Color::named(Color::Semantic::yellow);
        default: return Color::red_();
    }
}

// Hosts `content` in the panel and answers its fitting size.
platform::Size hostFitting(NonActivatingPanel& panel, Node content) {
    panel.setContent(std::move(content));
    if (!panel.host()) return {};
    return panel.host()->layout(std::nullopt, std::nullopt);
}

}  // namespace

FocusDebugOverlayController::FocusDebugOverlayController(platform::ui::UIRuntime& runtime,
                                                         std::function<std::vector<DisplayScreen>()> screens,
                                                         std::string buildStamp)
    : runtime_(runtime), screens_(std::move(screens)), buildStamp_(std::move(buildStamp)) {}

FocusDebugOverlayController::~FocusDebugOverlayController() = default;

std::string FocusDebugOverlayController::buildStamp(const std::optional<std::filesystem::path>& executable,
                                                    std::string_view timeZone) {
    if (!executable) return "build ?";
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(*executable, error);
    if (error) return "build ?";
    // The file clock and the system clock differ by a fixed offset.
    const auto offset = std::filesystem::file_time_type::clock::now().time_since_epoch() -
                        std::chrono::system_clock::now().time_since_epoch();
    const platform::WallTime wall(std::chrono::duration_cast<platform::WallTime::duration>(
        modified.time_since_epoch() - offset));
    return "build " + platform::formatWithPattern(wall, "MM-dd HH:mm", timeZone);
}

NonActivatingPanel& FocusDebugOverlayController::panel(std::unique_ptr<NonActivatingPanel>& slot, bool ignoresMouse) {
    if (!slot) {
        slot = std::make_unique<NonActivatingPanel>(runtime_, Rect(0, 0, 10, 10));
        slot->setLevel(kWindowLevel);
        slot->collectionBehavior = 1 | 64 | 256;
        slot->setIgnoresMouseEvents(ignoresMouse);
        slot->hasShadow = false;
        slot->isOpaque = false;
    }
    return *slot;
}

void FocusDebugOverlayController::update(const FocusSnapshot& focusSnapshot) {
    if (!isEnabled) return;
    if (!focusSnapshot.context) {
        latestCaretRect_.reset();
        if (caretPanel_) caretPanel_->orderOut();
        if (framePanel_) framePanel_->orderOut();
        return;
    }
    latestCaretRect_ = focusSnapshot.context->caretRect;
    showCaretPanel(*focusSnapshot.context);
    showFramePanel(*focusSnapshot.context);
}

void FocusDebugOverlayController::update(const FocusPollingEvent& pollEvent) {
    if (!isEnabled) return;
    latestPollEvent_ = pollEvent;
    refreshBottomStatusPanel();
}

void FocusDebugOverlayController::updateVisualContext(const VisualContextStatus& status,
                                                      const std::optional<std::string>& excerpt) {
    if (!isEnabled) return;
    latestVisualContextStatus_ = status;
    latestVisualContextExcerptCharacterCount_ =
        excerpt ? std::optional<int>(static_cast<int>(platform::text::graphemeCount(*excerpt))) : std::nullopt;
    refreshBottomStatusPanel();
}

void FocusDebugOverlayController::hideAll() {
    latestCaretRect_.reset();
    if (caretPanel_) caretPanel_->orderOut();
    if (framePanel_) framePanel_->orderOut();
    latestPollEvent_.reset();
    latestVisualContextStatus_ = VisualContextStatus::idle();
    latestVisualContextExcerptCharacterCount_.reset();
    if (bottomStatusPanel_) bottomStatusPanel_->orderOut();
}

void FocusDebugOverlayController::handleSwitchChange(FocusTrackingModel& focusModel) {
    if (isEnabled) {
        isEnabled = false;
        hideAll();
    }
    focusModel.setPollEventPublishing(false);
}

void FocusDebugOverlayController::showCaretPanel(const FocusedInputSnapshot& input) {
    NonActivatingPanel& caret = panel(caretPanel_, true);
    const auto size = hostFitting(caret, CaretDebugView{input.caretSource, input.role, buildStamp_,
                                                        input.caretRect.height(), caretColour(input.caretQuality)}
                                             .body());
    caret.setFrame(integral(Rect(input.caretRect.minX() - 1, input.caretRect.minY(), size.width, size.height)));
    caret.orderFrontRegardless();
}

void FocusDebugOverlayController::showFramePanel(const FocusedInputSnapshot& input) {
    if (!input.inputFrameRect || input.inputFrameRect->isEmpty()) {
        if (framePanel_) framePanel_->orderOut();
        return;
    }
    NonActivatingPanel& frame = panel(framePanel_, true);
    frame.setContent(RoundedRectangle(3, true)
                         .stroke(Paint(Color::named(Color::Semantic::cyan)).withOpacity(0.6), 1)
                         .padding(0.5));
    const Rect r = *input.inputFrameRect;
    frame.setFrame(integral(Rect(r.minX() - 2, r.minY() - 2, r.width() + 4, r.height() + 4)));
    frame.orderFrontRegardless();
}

Rect FocusDebugOverlayController::targetScreenVisibleFrame() const {
    const auto screens = screens_ ? screens_() : std::vector<DisplayScreen>{};
    if (latestCaretRect_)
        for (const auto& screen : screens)
            if (screen.frame.intersects(*latestCaretRect_)) return screen.visibleFrame;
    if (!screens.empty()) return screens.front().visibleFrame;
    return Rect(0, 0, 800, 600);
}

void FocusDebugOverlayController::refreshBottomStatusPanel() {
    const bool shows = latestVisualContextStatus_.kind != VisualContextStatus::Kind::idle || latestPollEvent_;
    if (!shows) {
        if (bottomStatusPanel_) bottomStatusPanel_->orderOut();
        return;
    }
    NonActivatingPanel& status = panel(bottomStatusPanel_, false);
    if (status.isVisible() && bottomPanelProgrammaticOrigin_) {
        const platform::Point current = status.frame().origin;
        if (current.x != bottomPanelProgrammaticOrigin_->x || current.y != bottomPanelProgrammaticOrigin_->y)
            bottomPanelDraggedOrigin_ = current;
    }
    const Rect area = targetScreenVisibleFrame();
    const double maxWidth = std::min(620.0, area.width() - 32);
    const auto size = hostFitting(status, BottomDebugStatusView{latestVisualContextStatus_,
                                                               latestVisualContextExcerptCharacterCount_,
                                                               latestPollEvent_, maxWidth}
                                              .body());
    const platform::Point origin = bottomPanelDraggedOrigin_.value_or(
        platform::Point{area.midX() - size.width / 2, area.minY() + 14});
    const Rect frame = integral(Rect(origin.x, origin.y, size.width, size.height));
    status.setFrame(frame);
    bottomPanelProgrammaticOrigin_ = frame.origin;
    status.orderFrontRegardless();
}

}  // namespace dravel
