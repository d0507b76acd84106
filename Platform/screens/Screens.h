#pragma once

#include "Platform/foundation/Geometry.h"
#include "Platform/runloop/Published.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace dravel::platform {

// One screen as the application kit reports it. `frame` is in AppKit global
// coordinates (origin at the bottom left of the primary display, y up). The
// display number is the screen's device-description "NSScreenNumber"; a
// screen without one is skipped by readers that need it. `visibleFrame` is
// the part of the frame that windows may use: without the menu bar, docks
// and panels the desktop keeps clear on this screen.
struct Screen {
    Rect frame;
    std::optional<std::uint32_t> displayNumber;
    double backingScaleFactor = 1;
    Rect visibleFrame;
    friend bool operator==(const Screen&, const Screen&) = default;
};

// The screens of the desktop, in the system's order (the primary display
// first), the Quartz bounds of a display and the screen-parameters-changed
// notification (a display added, removed, moved or rescaled).
class ScreenList {
public:
    virtual ~ScreenList() = default;

    virtual std::vector<Screen> screens() const = 0;
    // The display's bounds in Quartz global coordinates (origin at the top
    // left of the primary display, y down); the null rectangle for an unknown
    // display number.
    virtual Rect displayBounds(std::uint32_t displayNumber) const = 0;
    // Called on the main thread after every change of the screen parameters.
    virtual Subscription onScreenParametersChanged(std::function<void()> handler) = 0;
};

}  // namespace dravel::platform
