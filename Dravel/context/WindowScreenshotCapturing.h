#pragma once

// One capture of the window around the focused field, and where the field
// lies in it. Rectangles of the result are in the image's unit square
// (origin at the bottom left, y upwards) and may lie partly or wholly
// outside it (the band above a field leaves the field below the image).

#include "Dravel/context/FocusedFieldScreenRegion.h"
#include "Dravel/focus/FocusRecords.h"
#include "Platform/fonts/Bitmap.h"
#include "Platform/foundation/Geometry.h"
#include "Platform/runloop/Cancellation.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace dravel {

struct CapturedWindowScreenshot {
    platform::Bitmap image;
    std::optional<std::string> windowTitle;
    // The field's horizontal extent at the height of the caret's line.
    std::optional<platform::Rect> focusBounds;
    // The field's frame grown by 56 points downwards.
    std::optional<platform::Rect> composerBounds;
    std::optional<FocusedFieldScreenRegion> fieldRegion;
};

struct WindowScreenshotError {
    enum class Kind {
        noVisibleWindowForProcess,
        captureFailed,
        screenRecordingPermissionMissing,
        // The caller's cancellation token was cancelled.
        cancelled,
    };
    Kind kind = Kind::captureFailed;
    std::int32_t processIdentifier = 0;  // noVisibleWindowForProcess
    std::string message;                 // captureFailed

    static WindowScreenshotError noVisibleWindow(std::int32_t pid) { return {Kind::noVisibleWindowForProcess, pid, {}}; }
    static WindowScreenshotError captureFailed(std::string text) { return {Kind::captureFailed, 0, std::move(text)}; }
    static WindowScreenshotError permissionMissing() { return {Kind::screenRecordingPermissionMissing, 0, {}}; }
    static WindowScreenshotError cancelled() { return {Kind::cancelled, 0, {}}; }

    std::string description() const;
    friend bool operator==(const WindowScreenshotError&, const WindowScreenshotError&) = default;
};

class WindowScreenshotCapturing {
public:
    virtual ~WindowScreenshotCapturing() = default;
    // Called on the main thread. The band above the field
    // (`capturesEntireWindow` false) or the whole window.
    virtual std::expected<CapturedWindowScreenshot, WindowScreenshotError> captureSnapshot(
        const FocusedInputSnapshot& around, int snapshotDimension, bool capturesEntireWindow,
        const platform::CancellationToken& cancellation) = 0;
};

}  // namespace dravel
