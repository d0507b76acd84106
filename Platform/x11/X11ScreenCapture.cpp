#include "Platform/x11/X11ScreenCapture.h"

#include "Platform/x11/XcbReply.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace dravel::platform::x11 {

X11ScreenCapture::X11ScreenCapture(X11Connection& connection, X11ScreenList& screens, X11Workspace& workspace,
                                   Options options)
    : connection_(connection),
      screens_(screens),
      workspace_(workspace),
      windows_(connection),
      damage_(connection),
      grabber_(connection, options.sharedMemory) {}

Rect X11ScreenCapture::displayRect(Rect pixels) const {
    const Rect primary = screens_.primaryPixels();
    const double scale = screens_.scale();
    return Rect((pixels.minX() - primary.minX()) / scale, (pixels.minY() - primary.minY()) / scale,
                pixels.width() / scale, pixels.height() / scale);
}

Rect X11ScreenCapture::mainDisplayBounds() const {
    const Rect primary = screens_.primaryPixels();
    return Rect(0, 0, primary.width() / screens_.scale(), primary.height() / screens_.scale());
}

std::vector<X11TopLevelWindows::Window> X11ScreenCapture::topLevels(bool onScreenOnly,
                                                                     bool excludingDesktopElements) const {
    std::vector<X11TopLevelWindows::Window> out;
    for (const auto& w : windows_.frontToBack()) {
        if (onScreenOnly && !w.viewable) continue;
        if (excludingDesktopElements && w.desktopElement) continue;
        out.push_back(w);
    }
    return out;
}

std::vector<WindowListEntry> X11ScreenCapture::windowList(bool onScreenOnly, bool excludingDesktopElements) const {
    std::vector<WindowListEntry> out;
    for (const auto& t : topLevels(onScreenOnly, excludingDesktopElements)) {
        WindowListEntry entry;
        entry.windowNumber = t.id;
        entry.ownerProcessID = t.processIdentifier;
        entry.layer = t.overrideRedirect ? kOverrideRedirectLayer : 0;
        if (t.processIdentifier)
            if (auto app = workspace_.runningApplication(*t.processIdentifier)) entry.ownerName = app->localizedName;
        entry.title = t.title;
        entry.bounds = displayRect(t.pixels);
        out.push_back(std::move(entry));
    }
    return out;
}

std::expected<std::optional<ShareableContent>, CaptureError> X11ScreenCapture::shareableContent(
    bool excludingDesktopWindows, bool onScreenWindowsOnly) {
    if (connection_.isLost()) return std::unexpected(CaptureError::contentUnavailable);
    ShareableContent content;
    for (const auto& screen : screens_.screens()) {
        if (!screen.displayNumber) continue;
        content.displays.push_back({*screen.displayNumber, screens_.displayBounds(*screen.displayNumber)});
    }
    const xcb_window_t active = windows_.activeWindow();
    std::set<std::int32_t> processes;
    for (const auto& t : topLevels(onScreenWindowsOnly, excludingDesktopWindows)) {
        CaptureWindow window;
        window.windowID = t.id;
        window.frame = displayRect(t.pixels);
        window.title = t.title;
        window.owningProcessID = t.processIdentifier.value_or(0);
        window.onScreen = t.viewable;
        window.layer = t.overrideRedirect ? kOverrideRedirectLayer : 0;
        window.isActive = t.id == active;
        content.windows.push_back(std::move(window));
        if (t.processIdentifier) processes.insert(*t.processIdentifier);
    }
    for (const auto pid : processes) {
        auto app = workspace_.runningApplication(pid);
        if (!app) continue;
        content.applications.push_back(
            {app->bundleIdentifier.value_or(""), app->localizedName.value_or(""), app->processIdentifier});
    }
    return std::optional<ShareableContent>(std::move(content));
}

void X11ScreenCapture::leaveOutOwnWindows(X11ImageGrabber::Image& image, xcb_window_t window, int x0, int y0) {
    const X11TopLevelWindows::Window* tracked = windows_.window(window);
    if (!tracked) return;
    const Rect captured = tracked->pixels;
    // The windows stacked above the captured one come first.
    for (const auto& w : windows_.frontToBack()) {
        if (w.id == window) break;
        if (!w.viewable || !connection_.ownsResource(w.id)) continue;
        const int left = std::max(0, static_cast<int>(std::floor(w.pixels.minX() - captured.minX())) - x0);
        const int top = std::max(0, static_cast<int>(std::floor(w.pixels.minY() - captured.minY())) - y0);
        const int right =
            std::min(image.width, static_cast<int>(std::ceil(w.pixels.maxX() - captured.minX())) - x0);
        const int bottom =
            std::min(image.height, static_cast<int>(std::ceil(w.pixels.maxY() - captured.minY())) - y0);
        if (right <= left || bottom <= top) continue;
        // Each row takes the colour just beside the window, as though it
        // were not there: no text of the program's own for anyone to read.
        for (int row = top; row < bottom; ++row) {
            std::uint32_t* line = image.pixels.data() + static_cast<std::size_t>(row) * image.width;
            const std::uint32_t beside = left > 0 ? line[left - 1] : right < image.width ? line[right] : line[left];
            std::fill(line + left, line + right, beside);
        }
    }
}

std::expected<std::optional<Bitmap>, CaptureError> X11ScreenCapture::captureImage(
    const ContentFilter& filter, const StreamConfiguration& configuration) {
    const int outWidth = configuration.width, outHeight = configuration.height;
    const Rect source = configuration.sourceRect.standardized();
    if (outWidth <= 0 || outHeight <= 0 || source.isEmpty() || !source.isFinite() || connection_.isLost())
        return std::unexpected(CaptureError::captureFailed);
    const double scale = screens_.scale();
    xcb_connection_t* c = connection_.xcb();

    // The source in the drawable's pixels, and the drawable's extent.
    xcb_drawable_t drawable = connection_.root();
    Rect pixels;
    Rect bounds(0, 0, connection_.screen()->width_in_pixels, connection_.screen()->height_in_pixels);
    if (filter.window) {
        drawable = filter.window->windowID;
        if (const auto* tracked = windows_.window(drawable)) {
            bounds = Rect(0, 0, tracked->pixels.width(), tracked->pixels.height());
        } else {
            XcbReply<xcb_get_geometry_reply_t> geometry{
                xcb_get_geometry_reply(c, xcb_get_geometry(c, drawable), nullptr)};
            if (!geometry) return std::unexpected(CaptureError::captureFailed);
            bounds = Rect(0, 0, geometry->width, geometry->height);
        }
        pixels = Rect(source.minX() * scale, source.minY() * scale, source.width() * scale, source.height() * scale);
    } else {
        const Rect primary = screens_.primaryPixels();
        const Rect display = filter.display.frame;
        pixels = Rect(primary.minX() + (display.minX() + source.minX()) * scale,
                      primary.minY() + (display.minY() + source.minY()) * scale, source.width() * scale,
                      source.height() * scale);
    }
    const int x0 = static_cast<int>(std::floor(std::max(pixels.minX(), bounds.minX())));
    const int y0 = static_cast<int>(std::floor(std::max(pixels.minY(), bounds.minY())));
    const int x1 = static_cast<int>(std::ceil(std::min(pixels.maxX(), bounds.maxX())));
    const int y1 = static_cast<int>(std::ceil(std::min(pixels.maxY(), bounds.maxY())));
    if (x1 <= x0 || y1 <= y0) return std::unexpected(CaptureError::captureFailed);

    // A window that nothing was drawn in, and that nothing appeared over,
    // moved or went from, since the last image of the same rectangle shows
    // that image again.
    const WindowImage::Key key{drawable, pixels, bounds, outWidth, outHeight, windows_.arrangement()};
    if (filter.window) {
        if (lastWindowImage_ && lastWindowImage_->key == key && damage_.unchangedSinceRead(drawable)) {
            reusedLastImage_ = true;
            return std::optional<Bitmap>(lastWindowImage_->image);
        }
        lastWindowImage_.reset();
        damage_.willRead(drawable);
    }
    reusedLastImage_ = false;
    auto grabbed = grabber_.grab(drawable, x0, y0, x1 - x0, y1 - y0);
    if (!grabbed) return std::unexpected(CaptureError::captureFailed);
    if (filter.window) leaveOutOwnWindows(*grabbed, drawable, x0, y0);

    // Scaled to the asked size, nearest pixel; what lies beyond the
    // drawable stays transparent.
    Bitmap image = Bitmap::make(outWidth, outHeight, static_cast<double>(outWidth) / source.width());
    const double stepX = pixels.width() / outWidth, stepY = pixels.height() / outHeight;
    for (int row = 0; row < outHeight; ++row) {
        const int sy = static_cast<int>(std::floor(pixels.minY() + (row + 0.5) * stepY)) - y0;
        if (sy < 0 || sy >= grabbed->height) continue;
        for (int column = 0; column < outWidth; ++column) {
            const int sx = static_cast<int>(std::floor(pixels.minX() + (column + 0.5) * stepX)) - x0;
            if (sx < 0 || sx >= grabbed->width) continue;
            const std::uint32_t p = grabbed->pixels[static_cast<std::size_t>(sy) * grabbed->width + sx];
            std::uint8_t* out = image.pixel(column, row);
            out[0] = static_cast<std::uint8_t>(p >> 16);
            out[1] = static_cast<std::uint8_t>(p >> 8);
            out[2] = static_cast<std::uint8_t>(p);
            out[3] = static_cast<std::uint8_t>(p >> 24);
        }
    }
    if (filter.window) lastWindowImage_ = WindowImage{key, image};
    return std::optional<Bitmap>(std::move(image));
}

}  // namespace dravel::platform::x11
