#pragma once

// Screen capture on an X11 desktop. The displays are the screen list's
// monitors; the windows are the top-level windows in the window manager's
// stacking order (_NET_CLIENT_LIST_STACKING), else the root window's children,
// each owned by its _NET_WM_PID and named by the workspace's applications,
// kept current by the server's events (X11TopLevelWindows).
// Windows that bypass the window manager (menus, tooltips, panels) stand on a
// layer above the ordinary windows (0). Images come from the server's
// framebuffer (X11ImageGrabber): a window capture reads the window itself, a
// display capture the root window. X11 lets every client read the screen, so
// access is always granted. Without a compositing manager the server keeps
// no hidden contents: a window capture shows what covers the window (this
// program's own windows above it, such as the ghost text's panel, are left
// out: their pixels take the colour beside them), and a display capture
// shows every window, this program's included (excluded applications cannot
// be left out). A window captured again, unchanged (no
// drawing in it, X11WindowDamage, and no window shown, hidden, moved or
// restacked since), gives the last image of the same rectangle again without
// asking the server. Main thread.

#include "Platform/capture/ScreenCapture.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11ImageGrabber.h"
#include "Platform/x11/X11ScreenList.h"
#include "Platform/x11/X11TopLevelWindows.h"
#include "Platform/x11/X11WindowDamage.h"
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
    // Whether the last image was the one before it, shown again.
    bool lastCaptureReusedImage() const { return reusedLastImage_; }

    // The layer of windows that bypass the window manager.
    static constexpr int kOverrideRedirectLayer = 25;

    // The top-level windows, front to back.
    std::vector<X11TopLevelWindows::Window> topLevels(bool onScreenOnly, bool excludingDesktopElements) const;

private:
    struct WindowImage {
        struct Key {
            xcb_drawable_t window = XCB_NONE;
            Rect source;  // the window's pixels
            Rect bounds;  // the window's extent
            int width = 0, height = 0;
            std::uint64_t arrangement = 0;
            friend bool operator==(const Key&, const Key&) = default;
        };
        Key key;
        Bitmap image;
    };
    // Root pixels to the display space (points, y down) and back.
    Rect displayRect(Rect pixels) const;
    // Paints over the pixels of this program's windows stacked above
    // `window` in an image of it whose top left is at `x0`, `y0`.
    void leaveOutOwnWindows(X11ImageGrabber::Image& image, xcb_window_t window, int x0, int y0);

    X11Connection& connection_;
    X11ScreenList& screens_;
    X11Workspace& workspace_;
    mutable X11TopLevelWindows windows_;
    X11WindowDamage damage_;
    X11ImageGrabber grabber_;
    std::optional<WindowImage> lastWindowImage_;
    bool reusedLastImage_ = false;
    std::int32_t processIdentifier_ = 0;
};

}  // namespace dravel::platform::x11
