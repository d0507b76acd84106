#pragma once

// The tests' own look at the X display, over a connection of their own: the
// geometry, title and pixels of a window, who has the keyboard, windows of
// the test's own to click on, and a person's clicks and keystrokes through
// XTest. Waiting is on the probe's own events with a real-time bound.

#include "Platform/foundation/Geometry.h"
#include "Platform/ui/Renderer.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravel::testing {

// The key symbols of the keys tests press (X11's keysymdef.h).
inline constexpr std::uint32_t kTabKeysym = 0xff09, kEscapeKeysym = 0xff1b, kBackSpaceKeysym = 0xff08,
                               kLeftKeysym = 0xff51, kRightKeysym = 0xff53, kGraveKeysym = 0x60;

class XProbe {
public:
    XProbe();
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    bool connected() const { return connection_ && !xcb_connection_has_error(connection_); }
    xcb_window_t root() const { return root_; }

    bool exists(xcb_window_t window) const;
    // Root coordinates and size, in pixels.
    std::optional<platform::Rect> geometry(xcb_window_t window) const;
    std::string title(xcb_window_t window) const;
    // The 32-bit values of a property of `window` (atoms, cardinals, window
    // ids); empty when it has none.
    std::vector<std::uint32_t> words(xcb_window_t window, const char* property) const;
    // An atom of the display by name.
    xcb_atom_t atom(const char* name) const;
    // Asks `window` to close as a window manager's close button does
    // (WM_DELETE_WINDOW).
    void requestClose(xcb_window_t window) const;
    // Moves and resizes `window` (root pixels) as a window manager does.
    void configure(xcb_window_t window, platform::Rect pixels) const;
    bool isViewable(xcb_window_t window) const;
    bool isOverrideRedirect(xcb_window_t window) const;
    // The owner of a selection (XCB_NONE: none), e.g. "_NET_WM_CM_S0".
    xcb_window_t selectionOwner(const std::string& selection) const;
    std::optional<platform::ui::Bitmap> image(xcb_window_t window) const;
    // What the screen shows in an area of root pixels.
    std::optional<platform::ui::Bitmap> screenImage(platform::Rect pixels) const;
    xcb_window_t inputFocus() const;
    void focus(xcb_window_t window) const;
    // Makes `window` (XCB_NONE: none) the active window as an EWMH window
    // manager announces it: the root's _NET_ACTIVE_WINDOW, whose change every
    // client watching the root hears of.
    void setActiveWindow(xcb_window_t window) const;
    // The top-level windows whose _NET_WM_PID is `pid`.
    std::vector<xcb_window_t> windowsOf(int pid) const;

    // A plain window of the test's own, shown, that records the clicks it gets.
    xcb_window_t createWindow(platform::Rect pixels);
    int clicksReceived(xcb_window_t window);
    // Paints a rectangle of the window (window pixels) in 0xRRGGBB.
    void fill(xcb_window_t window, platform::Rect pixels, std::uint32_t rgb) const;
    // Retitles a window as an application does (_NET_WM_NAME), or destroys
    // it (`configure` moves it).
    void setTitle(xcb_window_t window, const std::string& title) const;
    void destroyWindow(xcb_window_t window) const;

    // A click of the first button at root pixels, its parts for a drag,
    // wheel notches (button 4 up, 5 down), and typed text (ASCII).
    void click(double x, double y) const;
    void press(double x, double y) const;
    void moveTo(double x, double y) const;
    void release() const;
    void wheel(double x, double y, int button, int notches) const;
    void type(const std::string& text) const;
    // One press and release of the key with `keysym` (Shift held when the
    // symbol is on the shifted level).
    void key(std::uint32_t keysym) const;
    // A passive grab of the key with `keysym` (no modifiers) on the window
    // holding the input focus (the root window when none does), where the
    // program takes its keys; false when some client already holds it there.
    bool grabKey(std::uint32_t keysym) const;
    void ungrabKey(std::uint32_t keysym) const;
    // Takes the whole keyboard for `window` (one of the probe's own), as a
    // screen locker does; false when another client holds it.
    bool grabKeyboard(xcb_window_t window) const;
    void ungrabKeyboard() const;
    // Whether some key of the keyboard mapping carries `keysym`.
    bool hasKeysym(std::uint32_t keysym) const { return keyFor(keysym).first != 0; }
    // The key code of `keysym` on its unshifted level (0: none), and one
    // press and release of that key sent at once, without waiting for the
    // server: for measuring from the moment a key leaves.
    xcb_keycode_t unshiftedKeycode(std::uint32_t keysym) const;
    void sendKeycode(xcb_keycode_t code) const;
    // A press and release of each key, sent at once with the server to the
    // probe alone: no other client's request comes between them, nor for
    // `stall` after them (every other client's requests wait meanwhile, as
    // a stopped program's would).
    void sendKeycodes(const std::vector<xcb_keycode_t>& codes,
                      std::chrono::milliseconds stall = std::chrono::milliseconds(0)) const;
    // Keys going down (true) or up, each a request of its own sent at once
    // after the other, as an autotype tool or a remote session sends them:
    // nothing waits for the server between them.
    void sendKeyEvents(const std::vector<std::pair<xcb_keycode_t, bool>>& events) const;
    // The key with `keysym` (unshifted) going down or up, as a person holds
    // it, sent and handled by the server before they return.
    void keyDown(std::uint32_t keysym) const;
    void keyUp(std::uint32_t keysym) const;
    // Waits until the server has handled everything sent so far.
    void sync() const;

    // Reads the probe's events until `done` holds or `limit` passes, looking
    // again on each event of the display and at least every 25 ms.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // From the first call on, the probe keeps the top-level windows it sees
    // mapped; this hands them over, oldest first, waiting up to `limit` for
    // one when none was seen.
    std::vector<xcb_window_t> takeMapped(std::chrono::milliseconds limit = std::chrono::milliseconds(0));

private:
    xcb_window_t focusOrRoot() const;
    void readEvents();
    std::pair<xcb_keycode_t, bool> keyFor(std::uint32_t keysym) const;
    // A press and release, Shift around them where needed; not synced.
    void sendKey(std::uint32_t keysym) const;

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    std::vector<std::pair<xcb_window_t, int>> clicks_;
    std::vector<xcb_window_t> own_;
    bool keepMapped_ = false;
    std::vector<xcb_window_t> mapped_;
};

// How many pixels of `shown` differ from `expected` by more than
// `tolerance` in a colour channel, counting only the pixels `expected`
// draws fully opaque (the X window has no alpha to compare).
int differingPixels(const platform::ui::Bitmap& shown, const platform::ui::Bitmap& expected, int tolerance);

}  // namespace dravel::testing
