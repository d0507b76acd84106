#include "Platform/sim/SimScreenCapture.h"

#include <algorithm>
#include <set>

#include "Platform/sim/SimDesktop.h"

namespace dravel::sim {

using platform::CaptureError;

namespace {

std::string windowTitle(const SimElement& window) {
    if (auto it = window.attributes.find("AXTitle"); it != window.attributes.end()) {
        if (const auto* s = it->second.get<std::string>()) return *s;
    }
    return {};
}

// The window that holds the application's focused element, else its
// frontmost window.
bool isKeyWindow(SimApplication& app, const SimElement& window) {
    if (app.focusedElement) return app.focusedElement->window() == &window;
    const SimElement* frontmost = nullptr;
    for (const auto& w : app.root().children())
        if (w->role == "AXWindow" && w->frame) frontmost = w.get();
    return frontmost == &window;
}

}  // namespace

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
    for (SimApplication* app : desktop_.runningApplications())
        content.applications.push_back({app->bundleIdentifier(), app->name(), app->processIdentifier()});
    SimApplication* front = desktop_.frontmost();
    for (const PlacedWindow& placed : windowsFrontToBack()) {
        const SimElement& w = *placed.window;
        platform::CaptureWindow window{windowNumber(w), w.frame->standardized(), windowTitle(w),
                                       placed.application->processIdentifier(), true, w.windowLayer, false};
        window.isActive = placed.application == front && isKeyWindow(*placed.application, w);
        if (onScreenWindowsOnly && !window.onScreen) continue;
        content.windows.push_back(std::move(window));
    }
    return std::optional<platform::ShareableContent>(std::move(content));
}

std::uint32_t SimScreenCapture::windowNumber(const SimElement& window) {
    return static_cast<std::uint32_t>(window.id());
}

std::vector<SimScreenCapture::PlacedWindow> SimScreenCapture::windowsFrontToBack() const {
    // The renderer draws the other applications first and the frontmost
    // last, each application's windows in child order: front to back is the
    // reverse.
    std::vector<SimApplication*> apps = desktop_.runningApplications();
    SimApplication* front = desktop_.frontmost();
    std::stable_partition(apps.begin(), apps.end(), [&](SimApplication* a) { return a != front; });
    std::vector<PlacedWindow> out;
    for (auto app = apps.rbegin(); app != apps.rend(); ++app) {
        const auto& children = (*app)->root().children();
        for (auto w = children.rbegin(); w != children.rend(); ++w) {
            if ((*w)->role != "AXWindow" || !(*w)->frame) continue;
            out.push_back({*app, w->get()});
        }
    }
    return out;
}

std::vector<platform::WindowListEntry> SimScreenCapture::windowList(bool /*onScreenOnly*/,
                                                                     bool /*excludingDesktopElements*/) const {
    std::vector<platform::WindowListEntry> out = extraWindowListEntries;
    for (const PlacedWindow& placed : windowsFrontToBack()) {
        const SimElement& w = *placed.window;
        out.push_back({windowNumber(w), placed.application->processIdentifier(), w.windowLayer,
                       placed.application->name(), windowTitle(w), w.frame->standardized()});
    }
    return out;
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
    if (filter.window) {
        for (const PlacedWindow& placed : windowsFrontToBack()) {
            if (windowNumber(*placed.window) != filter.window->windowID) continue;
            const Rect frame = placed.window->frame->standardized();
            const Rect source = configuration.sourceRect.offsetBy(frame.minX(), frame.minY());
            return std::optional<platform::Bitmap>(
                renderer_.renderWindow(*placed.window, source, configuration.width, configuration.height));
        }
        return std::unexpected(CaptureError::captureFailed);
    }
    std::set<std::int32_t> excluded;
    for (const auto& app : filter.excludedApplications) excluded.insert(app.processID);
    const Rect source = configuration.sourceRect.offsetBy(filter.display.frame.minX(), filter.display.frame.minY());
    return std::optional<platform::Bitmap>(renderer_.render(source, configuration.width, configuration.height, excluded));
}

}  // namespace dravel::sim
