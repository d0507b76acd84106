#pragma once

// The screens of the X display as RandR's monitors report them (the primary
// first), with the scale the desktop asks for (Xft.dpi over 96), each
// screen's work area (its visible frame: what the window manager leaves free
// of the current desktop, _NET_WORKAREA, less the struts that panels and
// docks reserve on that monitor), and a notification when any of these
// change. Coordinates follow the screens facility: frames in points, origin
// at the bottom left of the primary monitor, y up; display bounds origin at
// its top left, y down.

#include "Platform/screens/Screens.h"
#include "Platform/x11/X11Connection.h"

#include <optional>
#include <string>
#include <string_view>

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
    // The resolution Qt programs size their fonts at (pixels per inch):
    // Xft.dpi where the desktop sets it, else the screen's own pixels over
    // its millimetres, as Qt reads them.
    double toolkitDotsPerInch() const { return dotsPerInch_; }
    static double dotsPerInch(std::string_view resources, double pixelsWide, double millimetresWide);
    // The primary monitor in root-window pixels (y down).
    Rect primaryPixels() const { return primaryPixels_; }
    // The part of the primary screen windows may use, as a frame (points,
    // y up): the whole screen unless the window manager or panels reserve
    // some of it.
    std::optional<Rect> workArea() const { return screens_.front().visibleFrame; }
    // The primary monitor's refresh rate in frames per second, when RandR knows it.
    std::optional<double> refreshRate() const { return refreshRate_; }

    // Points (y up, screen frames) from root pixels (y down), and back.
    Point pointFromPixels(double x, double y) const;
    Rect frameFromPixels(Rect pixels) const;
    Rect pixelsFromFrame(Rect frame) const;

    // Reads the screens again (RandR said they changed).
    void reload();

    // A band along one edge of the root window that a panel or dock
    // reserves (_NET_WM_STRUT_PARTIAL): `depth` pixels deep from the edge,
    // over [start, end] along it.
    struct Strut {
        enum class Edge { left, right, top, bottom } edge;
        double depth;
        double start, end;
    };
    // A monitor's usable part (pixels): within the window manager's work
    // area, which spans all monitors (only its part on this one counts),
    // less every strut whose band reaches into the monitor. Struts are
    // measured from the root window's edges.
    static Rect usablePart(Rect monitor, const std::optional<Rect>& workArea, const std::vector<Strut>& struts,
                           double rootWidth, double rootHeight);

private:
    static constexpr std::uint32_t kRootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    struct Monitor {
        Rect pixels;
        std::uint32_t number;
        bool primary;
    };
    std::vector<Monitor> readMonitors() const;
    // The root window's resource database (RESOURCE_MANAGER).
    std::string readResources() const;
    // Each monitor's usable part in pixels, in the order of `monitors_`.
    std::vector<Rect> readUsablePixels() const;
    std::optional<double> readRefreshRate() const;
    // The screens as reported, from the monitors and their usable parts.
    void buildScreens(const std::vector<Rect>& usable);

    X11Connection& connection_;
    std::uint64_t handlerToken_ = 0;
    std::vector<Screen> screens_;
    std::vector<Monitor> monitors_;
    Rect primaryPixels_;
    double scale_ = 1;
    double dotsPerInch_ = 96;
    std::optional<double> refreshRate_;
    std::uint8_t randrEventBase_ = 0;
    PassthroughSubject<int> changed_;
};

}  // namespace dravel::platform::x11
