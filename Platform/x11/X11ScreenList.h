#pragma once

// The screens of the X display as RandR's monitors report them (the primary
// first), with the scale the desktop asks for (Xft.dpi over 96), the work
// area the window manager leaves free (_NET_WORKAREA), and a notification
// when RandR says the screens changed. Coordinates follow the screens
// facility: frames in points, origin at the bottom left of the primary
// monitor, y up; display bounds origin at its top left, y down.

#include "Platform/screens/Screens.h"
#include "Platform/x11/X11Connection.h"

#include <optional>

namespace dravel::platform::x11 {

class X11ScreenList final : public ScreenList {
public:
    explicit X11ScreenList(X11Connection& connection);
    ~X11ScreenList() override;

    std::vector<Screen> screens() const override { return screens_; }
    Rect displayBounds(std::uint32_t displayNumber) const override;
    Subscription onScreenParametersChanged(std::function<void()> handler) override;

    // The scale from points to the display's pixels.
    double scale() const { return scale_; }
    // The primary monitor in root-window pixels (y down).
    Rect primaryPixels() const { return primaryPixels_; }
    // The part of the primary screen windows may use, as a frame (points,
    // y up), when the window manager says.
    std::optional<Rect> workArea() const { return workArea_; }
    // The primary monitor's refresh rate in frames per second, when RandR knows it.
    std::optional<double> refreshRate() const { return refreshRate_; }

    // Points (y up, screen frames) from root pixels (y down), and back.
    Point pointFromPixels(double x, double y) const;
    Rect frameFromPixels(Rect pixels) const;
    Rect pixelsFromFrame(Rect frame) const;

    // Reads the screens again (RandR said they changed).
    void reload();

private:
    static constexpr std::uint32_t kRootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    struct Monitor {
        Rect pixels;
        std::uint32_t number;
        bool primary;
    };
    std::vector<Monitor> readMonitors() const;
    double readScale() const;
    std::optional<Rect> readWorkArea() const;
    std::optional<double> readRefreshRate() const;

    X11Connection& connection_;
    std::uint64_t handlerToken_ = 0;
    std::vector<Screen> screens_;
    std::vector<Monitor> monitors_;
    Rect primaryPixels_;
    double scale_ = 1;
    std::optional<Rect> workArea_;
    std::optional<double> refreshRate_;
    std::uint8_t randrEventBase_ = 0;
    PassthroughSubject<int> changed_;
};

}  // namespace dravel::platform::x11
