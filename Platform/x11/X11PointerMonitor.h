#pragma once

// Every mouse-down on the X display, this program's windows and the other
// applications' alike, reported to the UI runtime's mouse-down monitors (the
// click-away logic of panels): XInput2's raw button presses on the root
// window, which the server sends whoever holds the pointer. It selects them
// on a connection of its own, so that no other selection of raw events on
// the root window (the event taps') is replaced by it. Main thread.

#include "Platform/runloop/RunLoop.h"
#include "Platform/ui/MouseEventMonitor.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11ScreenList.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace dravel::platform::x11 {

class X11PointerMonitor {
public:
    // `screens` turns the root window's pixels into screen points; the error
    // says why the display offers no raw events.
    static std::expected<std::unique_ptr<X11PointerMonitor>, std::string> open(RunLoop& loop,
                                                                               const std::string& displayName,
                                                                               const X11ScreenList& screens,
                                                                               ui::MouseEventMonitors& monitors);
    ~X11PointerMonitor();
    X11PointerMonitor(const X11PointerMonitor&) = delete;
    X11PointerMonitor& operator=(const X11PointerMonitor&) = delete;

    // How many presses were reported.
    std::uint64_t pressCount() const { return presses_; }

private:
    X11PointerMonitor(std::unique_ptr<X11Connection> connection, std::uint8_t opcode, const X11ScreenList& screens,
                      ui::MouseEventMonitors& monitors);
    void event(const xcb_generic_event_t& event);

    std::unique_ptr<X11Connection> connection_;
    std::uint8_t opcode_;
    const X11ScreenList& screens_;
    ui::MouseEventMonitors& monitors_;
    std::uint64_t handler_ = 0;
    std::uint64_t presses_ = 0;
};

}  // namespace dravel::platform::x11
