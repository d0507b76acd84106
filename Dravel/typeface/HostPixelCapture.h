#pragma once

// Takes a screenshot of a small rectangle of the screen (normally a strip
// around one line of the host field's text) and returns it as an RGBA
// bitmap with the exact region captured and the measured scale. Also
// writes debug dumps of captured strips (an image and a JSON record),
// owner-only, when the hidden switch "dravelDumpCalibrationStrips" is on.
//
// Rectangles are in the application kit's global screen coordinates
// (origin at the bottom left of the main display, y up). Main thread only.
// The capture never asks for the screen-recording permission: callers check
// the preflight first.
//
// The shareable content (displays and applications) is fetched by the first
// capture and kept, but dropped again after a capture found no display
// under its rectangle and whenever the screen configuration changes, so a
// display connected later becomes capturable.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "Dravel/typeface/RGBABitmap.h"
#include "Platform/capture/ScreenCapture.h"
#include "Platform/foundation/Geometry.h"
#include "Platform/runloop/Published.h"
#include "Platform/screens/Screens.h"

namespace dravel {

namespace platform {
class UserDefaults;
}

class HostPixelCapture {
public:
    enum class CaptureError { noDisplay, noImage };

    // Either one of this type's own errors or the platform's, unchanged.
    struct Failure {
        std::variant<CaptureError, platform::CaptureError> error;
        std::string description() const;
        friend bool operator==(const Failure&, const Failure&) = default;
    };

    struct Capture {
        RGBABitmap bitmap;
        double scale = 0;
        platform::Rect region;
    };

    HostPixelCapture(platform::ScreenCapture& capture, platform::ScreenList& screens);

    std::expected<Capture, Failure> capture(const platform::Rect& rect);
    std::expected<platform::ShareableContent, Failure> currentShareableContent();
    void invalidateShareableContent() { shareableContent_.reset(); }
    bool hasShareableContent() const { return shareableContent_.has_value(); }

    static platform::Rect pixelAligned(const platform::Rect& rect, double scale);

    // The process-wide switch, read once from the given defaults on first
    // use (later calls ignore the argument).
    static bool stripDumpsEnabled(const platform::UserDefaults* defaults = nullptr);
    // Writes "<label>-<ms>.png" and "<label>-<ms>.json" into `folder`
    // (created owner-only), each file owner-only. Never fails towards the
    // caller.
    static void dumpStrip(const RGBABitmap& bitmap, std::string_view label, const nlohmann::json& metadata,
                          const std::filesystem::path& folder, std::int64_t millisecondsSince1970);

private:
    platform::ScreenCapture& screenCapture_;
    platform::ScreenList& screens_;
    std::optional<platform::ShareableContent> shareableContent_;
    platform::Subscription screensChanged_;
};

}  // namespace dravel
