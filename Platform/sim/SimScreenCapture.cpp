#include "Platform/sim/SimScreenCapture.h"

#include <set>

#include "Platform/sim/SimDesktop.h"

namespace dravel::sim {

using platform::CaptureError;

platform::Rect SimScreenCapture::mainDisplayBounds() const {
    const auto& specs = desktop_.screenSpecs();
    if (specs.empty()) return Rect();
    return Rect(0, 0, specs.front().frame.width(), specs.front().frame.height());
}

std::expected<std::optional<platform::ShareableContent>, CaptureError> SimScreenCapture::shareableContent(
    bool /*excludingDesktopWindows*/, bool onScreenWindowsOnly) {
    ++contentFetches;
    if (!contentAnswers.empty()) {
        ContentAnswer answer = contentAnswers.front();
        contentAnswers.pop_front();
        if (answer.error) return std::unexpected(*answer.error);
        return std::optional<platform::ShareableContent>();
    }
    if (!accessGranted) return std::unexpected(CaptureError::permissionDenied);
    platform::ShareableContent content;
    const auto& specs = desktop_.screenSpecs();
    const double primaryHeight = specs.empty() ? 0 : specs.front().frame.maxY();
    std::uint32_t nextDisplay = 1;
    for (const auto& s : specs) {
        const std::uint32_t id = s.displayNumber.value_or(nextDisplay);
        nextDisplay = id + 1;
        content.displays.push_back(
            {id, Rect(s.frame.minX(), primaryHeight - s.frame.maxY(), s.frame.width(), s.frame.height())});
    }
    std::uint32_t windowID = 1;
    for (SimApplication* app : desktop_.runningApplications()) {
        content.applications.push_back({app->bundleIdentifier(), app->name(), app->processIdentifier()});
        for (const auto& w : app->root().children()) {
            if (w->role != "AXWindow" || !w->frame) continue;
            std::string title;
            if (auto it = w->attributes.find("AXTitle"); it != w->attributes.end()) {
                if (const auto* s = it->second.get<std::string>()) title = *s;
            }
            platform::CaptureWindow window{windowID++, w->frame->standardized(), title, app->processIdentifier(), true};
            if (onScreenWindowsOnly && !window.onScreen) continue;
            content.windows.push_back(std::move(window));
        }
    }
    return std::optional<platform::ShareableContent>(std::move(content));
}

std::expected<std::optional<platform::Bitmap>, CaptureError> SimScreenCapture::captureImage(
    const platform::ContentFilter& filter, const platform::StreamConfiguration& configuration) {
    ++imageCaptures;
    lastFilter = filter;
    lastConfiguration = configuration;
    if (!imageAnswers.empty()) {
        ImageAnswer answer = std::move(imageAnswers.front());
        imageAnswers.pop_front();
        if (answer.error) return std::unexpected(*answer.error);
        return std::move(answer.image);
    }
    if (!accessGranted) return std::unexpected(CaptureError::permissionDenied);
    if (configuration.width <= 0 || configuration.height <= 0) return std::unexpected(CaptureError::captureFailed);
    std::set<std::int32_t> excluded;
    for (const auto& app : filter.excludedApplications) excluded.insert(app.processID);
    const Rect source = configuration.sourceRect.offsetBy(filter.display.frame.minX(), filter.display.frame.minY());
    return std::optional<platform::Bitmap>(renderer_.render(source, configuration.width, configuration.height, excluded));
}

}  // namespace dravel::sim
