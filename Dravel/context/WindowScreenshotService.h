#pragma once

// Captures the window that holds the focused field: the band of the window
// directly above the field (at most 800 points high, the field's width plus
// 160 points each side, or the snapshot dimension plus 320 points around
// the caret) or the whole window, at the backing scale of the screen that
// shows it. Reads the permission, the shareable content, the window list and
// the screens afresh for every call; keeps no state.
//
// Three spaces meet here: screen space (focus snapshots and screens; origin
// at the bottom left of the main display, y up), display space (windows and
// capture rectangles; origin at the top left, y down) and the image's unit
// square (origin at the bottom left). Screen and display space convert by
// y' = H - y - height, H the main display's height.
//
// The window's title, which another application shows and may hold a
// secret, is logged only as the redactor lets it through.

#include "Dravel/context/CaptureWindowSelector.h"
#include "Dravel/context/SensitiveTextRedactor.h"
#include "Dravel/context/WindowScreenshotCapturing.h"
#include "Platform/capture/ScreenCapture.h"
#include "Platform/log/Logger.h"
#include "Platform/screens/Screens.h"

#include <vector>

namespace dravel {

class WindowScreenshotService final : public WindowScreenshotCapturing {
public:
    static constexpr double kBandMaximumHeight = 800;
    static constexpr double kFieldMargin = 160;
    static constexpr double kComposerGrowth = 56;
    static constexpr std::size_t kLongTextUTF16Units = 4095;

    WindowScreenshotService(platform::ScreenCapture& capture, platform::ScreenList& screens,
                            const SensitiveTextRedactor& redactor);
    WindowScreenshotService(platform::ScreenCapture& capture, platform::ScreenList& screens,
                            const SensitiveTextRedactor& redactor, platform::Logger logger);

    std::expected<CapturedWindowScreenshot, WindowScreenshotError> captureSnapshot(
        const FocusedInputSnapshot& around, int snapshotDimension, bool capturesEntireWindow,
        const platform::CancellationToken& cancellation) override;

    // The window numbers of the process's ordinary (layer 0) on-screen
    // windows, frontmost first.
    std::vector<std::uint32_t> onScreenWindowNumbers(std::int32_t processIdentifier) const;
    // The capture band above the field, in display space, on whole points.
    platform::Rect captureRect(const FocusedInputSnapshot& around, const platform::Rect& windowFrame,
                               double snapshotDimension) const;
    // Pixels per point of the screen that shows the display-space rectangle.
    double backingScaleFactor(const platform::Rect& displayRect) const;

    // A rectangle flipped between screen and display space.
    platform::Rect flipped(const platform::Rect& rect) const;

private:
    platform::ScreenCapture& capture_;
    platform::ScreenList& screens_;
    const SensitiveTextRedactor& redactor_;
    platform::Logger logger_;
};

}  // namespace dravel
