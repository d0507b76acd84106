#include "Dravel/writing/ui/WritingPanelPlacement.h"

#include <algorithm>
#include <cmath>

namespace dravel {

Rect WritingPanelPlacement::anchoredPanelFrame(const Rect& c, platform::Size size, const Rect& v) {
    const double w = size.width, h = size.height;
    double x = c.minX();
    if (x + w > v.maxX()) x = v.maxX() - w;
    if (x <= v.minX()) x = v.minX();
    const double below = c.minY() - caretGap - h;
    double y = 0;
    if (below >= v.minY()) {
        y = below;
    } else if (const double above = c.maxY() + caretGap; above + h <= v.maxY()) {
        y = above;
    } else {
        y = std::max(v.minY(), std::min(v.maxY() - h, below));
    }
    return Rect(x, y, w, h);
}

Rect WritingPanelPlacement::visibleFrame(const std::vector<DisplayScreen>& screens, const Rect& caretRect) {
    if (auto screen = screenContaining(screens, caretRect)) return screen->visibleFrame;
    if (!screens.empty()) return screens.front().visibleFrame;
    return Rect(0, 0, 800, 600);
}

double WritingPanelPlacement::emojiRibbonWidth(std::size_t matchCount) {
    const double m = static_cast<double>(std::min<std::size_t>(matchCount, 8));
    const double width = m == 0 ? 132 : 30 * m + 2 * (m - 1) + 16;
    return std::max(width, 132.0);
}

Rect WritingPanelPlacement::integral(const Rect& r) {
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    return Rect(x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0);
}

std::shared_ptr<NonActivatingPanel> WritingPanelPlacement::makePanel(platform::ui::UIRuntime& runtime, const Rect& frame) {
    auto panel = std::make_shared<NonActivatingPanel>(runtime, frame);
    panel->releasedWhenClosed = false;
    panel->isOpaque = false;
    panel->setLevel(windowLevel);
    panel->collectionBehavior = collectionBehavior;
    panel->setIgnoresMouseEvents(false);
    panel->hasShadow = true;
    return panel;
}

}  // namespace dravel
