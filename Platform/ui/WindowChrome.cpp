#include "Platform/ui/WindowChrome.h"

#include "Platform/ui/Window.h"

#include <cmath>

namespace dravel::platform::ui::WindowChrome {

double titleBarHeight(const Window& window) {
    if (!(window.styleMask() & WindowStyle::titled)) return 0;
    return std::max(0.0, window.frame().height() - window.contentRect().height());
}

Part partAt(const Window& window, Point point) {
    const double bar = titleBarHeight(window);
    if (bar <= 0 || point.y < 0 || point.y >= bar || point.x < 0 || point.x >= window.frame().width())
        return Part::none;
    const Part buttons[] = {Part::closeButton, Part::miniaturizeButton, Part::zoomButton};
    for (int i = 0; i < 3; ++i) {
        const double dx = point.x - (firstButtonCenterX + i * buttonSpacing);
        const double dy = point.y - bar / 2;
        // A little slack around the drawn circle, as a pointer is not a pin.
        if (std::hypot(dx, dy) <= buttonRadius + 2) return buttons[i];
    }
    return Part::titleBar;
}

}  // namespace dravel::platform::ui::WindowChrome
