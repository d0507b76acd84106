#pragma once

// The capture facility on the simulated desktop: displays from its screens,
// windows and applications from its running applications, images drawn by
// SimRenderer. Tests can switch the screen-recording permission, inject
// errors and empty answers, and replace the next images with bitmaps of
// their own.

#include <cstdint>
#include <deque>
#include <optional>

#include "Platform/capture/ScreenCapture.h"
#include "Platform/sim/SimRenderer.h"

namespace dravel::sim {

class SimDesktop;
class SimApplication;
class SimElement;

class SimScreenCapture final : public platform::ScreenCapture {
public:
    explicit SimScreenCapture(SimDesktop& desktop) : desktop_(desktop), renderer_(desktop) {}

    std::expected<std::optional<platform::ShareableContent>, platform::CaptureError> shareableContent(
        bool excludingDesktopWindows, bool onScreenWindowsOnly) override;
    std::expected<std::optional<platform::Bitmap>, platform::CaptureError> captureImage(
        const platform::ContentFilter& filter, const platform::StreamConfiguration& configuration) override;
    std::vector<platform::WindowListEntry> windowList(bool onScreenOnly, bool excludingDesktopElements) const override;
    bool preflightAccess() const override { return accessGranted; }
    platform::Rect mainDisplayBounds() const override;
    std::int32_t currentProcessIdentifier() const override { return ownProcessIdentifier; }

    const SimRenderer& renderer() const { return renderer_; }

    // Test switches.
    bool accessGranted = true;
    // The simulated application that stands for this program (0: none).
    std::int32_t ownProcessIdentifier = 0;
    // Entries put in front of the window list (malformed ones included).
    std::vector<platform::WindowListEntry> extraWindowListEntries;
    // Answers for the next calls, used up in order.
    struct ContentAnswer {
        std::optional<platform::CaptureError> error;  // neither: "no content"
    };
    std::deque<ContentAnswer> contentAnswers;
    struct ImageAnswer {
        std::optional<platform::CaptureError> error;
        std::optional<platform::Bitmap> image;  // neither: "no image"
    };
    std::deque<ImageAnswer> imageAnswers;

    // Instrumentation.
    int contentFetches = 0;
    int imageCaptures = 0;
    std::optional<platform::ContentFilter> lastFilter;
    std::optional<platform::StreamConfiguration> lastConfiguration;

    // A window's number: stable for the life of the window.
    static std::uint32_t windowNumber(const SimElement& window);

private:
    struct PlacedWindow {
        SimApplication* application;
        SimElement* window;
    };
    // Every window of the running applications, front to back.
    std::vector<PlacedWindow> windowsFrontToBack() const;

    SimDesktop& desktop_;
    SimRenderer renderer_;
};

}  // namespace dravel::sim
