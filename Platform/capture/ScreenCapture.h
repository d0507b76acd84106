#pragma once

// Screen capture: the displays and windows that may be captured, and one
// image of a rectangle of one display. Rectangles here are in the display
// coordinate space (points, origin at the top left of the primary display,
// y down), as the capture service speaks; callers that work in the
// application kit's space (origin at the bottom left, y up) flip first.
//
// Whether the program may record the screen is answered by
// `preflightAccess()`, which never prompts. Without access, `captureImage`
// answers `permissionDenied`.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/fonts/Bitmap.h"
#include "Platform/foundation/Geometry.h"

namespace dravel::platform {

enum class CaptureError {
    permissionDenied,   // screen recording is not allowed for this program
    captureFailed,      // the capture service could not take the image
    contentUnavailable  // the shareable content could not be enumerated
};
std::string_view description(CaptureError error);

struct CaptureDisplay {
    std::uint32_t displayID = 0;
    Rect frame;  // display space, points
    friend bool operator==(const CaptureDisplay&, const CaptureDisplay&) = default;
};

struct CaptureApplication {
    std::string bundleIdentifier;
    std::string applicationName;
    std::int32_t processID = 0;
    friend bool operator==(const CaptureApplication&, const CaptureApplication&) = default;
};

struct CaptureWindow {
    std::uint32_t windowID = 0;
    Rect frame;  // display space, points
    std::string title;
    std::int32_t owningProcessID = 0;
    bool onScreen = true;
    // The window server's layer (0: ordinary application windows).
    int layer = 0;
    // The window is the active (key) window of the frontmost application.
    bool isActive = false;
    friend bool operator==(const CaptureWindow&, const CaptureWindow&) = default;
};

struct ShareableContent {
    std::vector<CaptureDisplay> displays;
    std::vector<CaptureWindow> windows;
    std::vector<CaptureApplication> applications;
    friend bool operator==(const ShareableContent&, const ShareableContent&) = default;
};

// What one capture shows: one display, without the excluded applications'
// windows (except the listed windows); or, when `window` is set, that window
// alone, as if nothing covered it (independent of the display), with the
// configuration's source rectangle relative to the window's top-left corner.
struct ContentFilter {
    CaptureDisplay display;
    std::vector<CaptureApplication> excludedApplications;
    std::vector<CaptureWindow> exceptingWindows;
    std::optional<CaptureWindow> window;
};

// One entry of the window server's window list. Entries come as loosely
// typed records, so any field may be missing.
struct WindowListEntry {
    std::optional<std::uint32_t> windowNumber;
    std::optional<std::int32_t> ownerProcessID;
    std::optional<int> layer;
    std::optional<std::string> ownerName;
    std::optional<std::string> title;
    std::optional<Rect> bounds;  // display space, points
    friend bool operator==(const WindowListEntry&, const WindowListEntry&) = default;
};

enum class CaptureResolution { automatic, best, nominal };

struct StreamConfiguration {
    Rect sourceRect;  // relative to the display's top-left corner, points
    int width = 0;    // output pixels
    int height = 0;
    bool showsCursor = true;
    CaptureResolution captureResolution = CaptureResolution::automatic;
};

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // The current displays, windows and applications. A value without
    // content (nullopt) is the service answering neither content nor error.
    virtual std::expected<std::optional<ShareableContent>, CaptureError> shareableContent(
        bool excludingDesktopWindows, bool onScreenWindowsOnly) = 0;
    // One image of the configured source rectangle, scaled to the
    // configured output size (RGBA, rows top first). nullopt: the service
    // answered neither image nor error.
    virtual std::expected<std::optional<Bitmap>, CaptureError> captureImage(const ContentFilter& filter,
                                                                            const StreamConfiguration& configuration) = 0;
    // The window list, front to back: on-screen windows only when asked,
    // without the desktop's own elements when asked.
    virtual std::vector<WindowListEntry> windowList(bool onScreenOnly, bool excludingDesktopElements) const = 0;
    // The screen-recording permission, without prompting.
    virtual bool preflightAccess() const = 0;
    // Bounds of the main display in the display space.
    virtual Rect mainDisplayBounds() const = 0;
    // This program's process identifier (its own windows are excluded).
    virtual std::int32_t currentProcessIdentifier() const = 0;
};

}  // namespace dravel::platform
