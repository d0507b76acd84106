#pragma once

// Windows whose content the application draws itself into a pixel buffer
// (for example with the fonts facility) instead of through a view tree.
// Whoever composes the screen asks here first. Main thread.

#include <functional>

namespace dravel::platform {
class Canvas;
}

namespace dravel::platform::ui {

class Window;

// Draws the window's content into a canvas whose origin is the window's
// top-left corner, y down, in points.
using WindowPainter = std::function<void(platform::Canvas& canvas, const Window& window)>;

void setWindowPainter(const Window& window, WindowPainter painter);
void removeWindowPainter(const Window& window);
const WindowPainter* windowPainter(const Window& window);

}  // namespace dravel::platform::ui
// Owners remove their painter before the window is destroyed.
