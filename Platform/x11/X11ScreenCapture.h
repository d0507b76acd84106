#pragma once

// Screen capture on an X11 desktop. The displays are the screen list's
// monitors; the windows are the top-level windows in the window manager's
// stacking order (_NET_CLIENT_LIST_STACKING), else the root window's children,
// each owned by its _NET_WM_PID and named by the workspace's applications.
// Windows that bypass the window manager (menus, tooltips, panels) stand on a
// layer above the ordinary windows (0). Images come from the server's
// framebuffer (X11ImageGrabber): a window capture reads the window itself, a
// display capture the root window. X11 lets every client read the screen, so
// access is always granted. Without a compositing manager the server keeps
// no hidden contents: a window capture shows what covers the window, and a
// display capture shows every window, this program's included (excluded
// applications cannot be left out). Main thread.

#include "Platform/capture/ScreenCapture.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11ImageGrabber.h"
#include "Platform/x11/X11ScreenList.h"
#include "Platform/x11/X11Workspace.h"

#include <xcb/xcb.h>

#include <optional>

namespace dravel::platform::x11 {

class X11ScreenCapture final : public ScreenCapture {
public:
    struct Options {
        // Read through MIT-SHM where the server offers it.
        bool sharedMemory = true;
    };

    X11ScreenCapture(X11Connection& connection, X11ScreenList& screens, X11Workspace& workspace)
        : X11ScreenCapture(connection, screens, workspace, Options{}) {}
    X11ScreenCapture(X11Connection& connection, X11ScreenList& screens, X11Workspace& workspace, Options options);

    std::expected<std::optional<ShareableContent>, CaptureError> shareableContent(bool excludingDesktopWindows,
                                                                                  bool onScreenWindowsOnly) override;
    std::expected<std::optional<Bitmap>, CaptureError> captureImage(const ContentFilter& filter,
                                                                    const StreamConfiguration& configuration) override;
    std::vector<WindowListEntry> windowList(bool onScreenOnly, bool excludingDesktopElements) const override;
    bool preflightAccess() const override { return true; }
    Rect mainDisplayBounds() const override;
    std::int32_t currentProcessIdentifier() const override { return processIdentifier_; }

    void setCurrentProcessIdentifier(std::int32_t processIdentifier) { processIdentifier_ = processIdentifier; }
    // Whether the last image came through shared memory.
    bool lastCaptureUsedSharedMemory() const { return grabber_.lastGrabUsedSharedMemory(); }

    // The layer of windows that bypass the window manager.
    static constexpr int kOverrideRedirectLayer = 25;

    struct TopLevel {
        xcb_window_t window = XCB_NONE;
        Rect pixels;  // root coordinates
        bool viewable = false;
        bool overrideRedirect = false;
        bool desktopElement = false;
        std::optional<std::int32_t> processIdentifier;
        std::string title;
    };
    // The top-level windows, front to back.
    std::vector<TopLevel> topLevels(bool onScreenOnly, bool excludingDesktopElements) const;

private:
    std::vector<xcb_window_t> stackingBottomToTop() const;
    xcb_window_t activeWindow() const;
    // Root pixels to the display space (points, y down) and back.
    Rect displayRect(Rect pixels) const;

    X11Connection& connection_;
    X11ScreenList& screens_;
    X11Workspace& workspace_;
    X11ImageGrabber grabber_;
    std::int32_t processIdentifier_ = 0;
};

}  // namespace dravel::platform::x11
