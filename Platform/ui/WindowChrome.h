#pragma once

// Where the title bar of a titled window puts its parts: the close,
// miniaturise and zoom buttons at its leading edge, the title in the middle,
// and the rest a handle that drags the window. The renderer draws them here
// and a desktop backend that draws its windows' frames itself finds them here.

#include "Platform/foundation/Geometry.h"

namespace dravel::platform::ui {

class Window;

namespace WindowChrome {

inline constexpr double buttonRadius = 6;
// The first button's centre from the frame's leading edge, and the distance
// between the centres of neighbouring buttons.
inline constexpr double firstButtonCenterX = 14;
inline constexpr double buttonSpacing = 20;

enum class Part { none, closeButton, miniaturizeButton, zoomButton, titleBar };

// The height of the title bar that `window` draws above its content (0 for
// borderless windows and full-size content).
double titleBarHeight(const Window& window);
// The part under `point`, in the frame's coordinates (top-left origin, y
// down, points).
Part partAt(const Window& window, Point point);

}  // namespace WindowChrome
}  // namespace dravel::platform::ui
