#include "Dravel/overlay/ActivationIndicatorController.h"

#include <algorithm>
#include <cmath>

#include "Dravel/base/ProgramArtwork.h"
#include "Dravel/overlay/CaretGeometrySelector.h"
#include "Platform/ui/Views.h"

namespace dravel {

namespace ui = platform::ui;

ui::Node FieldEdgeIconIndicatorView(double side, double cornerRadius) {
    using namespace ui;
    const Color tile = Color::rgb(0.18, 0.19, 0.21);
    // The status icon's own artwork, in its colours (which read on the dark
    // tile), as large as the tile's rounded corners leave room for.
    const double icon = std::round(side * 0.8);
    return ZStack(RoundedRectangle(cornerRadius, true).fill(Paint(tile)),
                  Image(artwork::statusIcon).resizable().frame(icon, icon))
        .frame(side, side)
        .clipShape(Shape::roundedRectangle(cornerRadius, true))
        .shadow(Color::rgb(0, 0, 0, 0.12), 2, 0, 1)
        .fixedSize()
        .accessibilityIdentifier("activation-indicator");
}

ActivationIndicatorController::ActivationIndicatorController(ui::UIRuntime& runtime,
                                                             std::function<std::vector<DisplayScreen>()> screens,
                                                             double screenInset)
    : runtime_(runtime), screens_(std::move(screens)), screenInset_(screenInset) {}

ActivationIndicatorController::~ActivationIndicatorController() = default;

NonActivatingPanel& ActivationIndicatorController::ensurePanel() {
    if (!panel_) {
        panel_ = std::make_unique<NonActivatingPanel>(runtime_, Rect(0, 0, 10, 10));
        panel_->setLevel(ui::WindowLevel::statusBar);
        panel_->collectionBehavior = 321;
        panel_->setIgnoresMouseEvents(true);
        panel_->hasShadow = false;
        panel_->setContent(FieldEdgeIconIndicatorView(side, cornerRadius));
    }
    return *panel_;
}

void ActivationIndicatorController::update(bool isVisible, const std::optional<Rect>& fieldFrame,
                                           const Rect& caretRect) {
    if (!isVisible || !CaretGeometrySelector::hasUsableHeight(caretRect)) {
        if (panel_) panel_->orderOut();
        return;
    }
    NonActivatingPanel& panel = ensurePanel();
    const platform::Size size{side, side};
    const platform::Point origin = placementOrigin(fieldFrame, caretRect, size);
    const double x0 = std::floor(origin.x), y0 = std::floor(origin.y);
    const Rect frame(x0, y0, std::ceil(origin.x + size.width) - x0, std::ceil(origin.y + size.height) - y0);
    if (panel.isVisible() && panel.frame() == frame) return;
    panel.setFrame(frame);
    ++frameChanges_;
    panel.orderFrontRegardless();
}

platform::Point ActivationIndicatorController::placementOrigin(const std::optional<Rect>& fieldFrame,
                                                               const Rect& caretRect, platform::Size size) const {
    const double w = size.width, h = size.height, i = screenInset_;
    const auto screen = [&](const Rect& reference) {
        return screenContaining(screens_ ? screens_() : std::vector<DisplayScreen>{}, reference);
    };
    // Inside the field's frame, where one can hold the icon: on the caret's
    // line at the frame's right end, or at its left end where the right end
    // would cover the caret (and the ghost text that starts there). A field
    // that fills its window leaves no room beside it, and a web page's field
    // reports the box inside its border: beside either the icon would stand
    // on another window or touch the text.
    if (fieldFrame && !fieldFrame->isEmpty() && fieldFrame->width() >= w + 2 * i && fieldFrame->height() >= h) {
        const Rect& a = *fieldFrame;
        double x = a.maxX() - w - i;
        if (caretRect.maxX() >= x - i && caretRect.minX() <= x + w + i) x = a.minX() + i;
        double y = std::clamp(caretRect.midY() - h / 2, a.minY(), a.maxY() - h);
        if (const auto s = screen(a)) {
            const Rect v = s->visibleFrame;
            x = std::min(std::max(x, v.minX() + i), v.maxX() - w - i);
            y = std::min(std::max(y, v.minY() + i), v.maxY() - h - i);
        }
        return {x, y};
    }
    // Without such a frame: beside the caret, on its left.
    const Rect& reference = caretRect;
    double x = reference.minX() - w;
    double y = caretRect.midY() - h / 2;
    const auto s = screen(reference);
    if (!s) return {x, y};
    const Rect v = s->visibleFrame;
    if (x < v.minX() + i) x = reference.maxX();
    x = std::max(x, v.minX() + i);
    x = std::min(x, v.maxX() - w - i);
    y = std::max(y, v.minY() + i);
    y = std::min(y, v.maxY() - h - i);
    return {x, y};
}

}  // namespace dravel
