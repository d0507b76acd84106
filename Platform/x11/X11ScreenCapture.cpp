#include "Platform/x11/X11ScreenCapture.h"

#include "Platform/x11/XcbReply.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace dravel::platform::x11 {

namespace {

std::string propertyText(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    XcbReply<xcb_get_property_reply_t> reply{xcb_get_property_reply(c, cookie, nullptr)};
    if (!reply || reply->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

std::vector<std::uint32_t> propertyWords(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    XcbReply<xcb_get_property_reply_t> reply{xcb_get_property_reply(c, cookie, nullptr)};
    if (!reply || reply->format != 32) return {};
    const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {words, words + xcb_get_property_value_length(reply.get()) / 4};
}

}  // namespace

X11ScreenCapture::X11ScreenCapture(X11Connection& connection, X11ScreenList& screens, X11Workspace& workspace,
                                   Options options)
    : connection_(connection), screens_(screens), workspace_(workspace), grabber_(connection, options.sharedMemory) {}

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

std::vector<xcb_window_t> X11ScreenCapture::stackingBottomToTop() const {
    xcb_connection_t* c = connection_.xcb();
    auto stacking = propertyWords(c, xcb_get_property(c, 0, connection_.root(),
                                                      connection_.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW,
                                                      0, 1 << 16));
    // Windows that bypass the window manager are not in its list: they sit
    // above its windows, in the root's order.
    std::vector<xcb_window_t> out(stacking.begin(), stacking.end());
    XcbReply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c, xcb_query_tree(c, connection_.root()), nullptr)};
    if (!tree) return out;
    const auto* children = xcb_query_tree_children(tree.get());
    const std::vector<xcb_window_t> rootChildren(children, children + xcb_query_tree_children_length(tree.get()));
    if (out.empty()) return rootChildren;
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (const auto w : rootChildren) cookies.push_back(xcb_get_window_attributes(c, w));
    for (std::size_t i = 0; i < rootChildren.size(); ++i) {
        XcbReply<xcb_get_window_attributes_reply_t> a{xcb_get_window_attributes_reply(c, cookies[i], nullptr)};
        if (a && a->override_redirect) out.push_back(rootChildren[i]);
    }
    return out;
}

xcb_window_t X11ScreenCapture::activeWindow() const {
    xcb_connection_t* c = connection_.xcb();
    const auto active = propertyWords(
        c, xcb_get_property(c, 0, connection_.root(), connection_.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1));
    if (!active.empty()) return active.front();
    XcbReply<xcb_get_input_focus_reply_t> focus{xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)};
    return focus ? focus->focus : static_cast<xcb_window_t>(XCB_NONE);
}

std::vector<X11ScreenCapture::TopLevel> X11ScreenCapture::topLevels(bool onScreenOnly,
                                                                    bool excludingDesktopElements) const {
    xcb_connection_t* c = connection_.xcb();
    const auto windows = stackingBottomToTop();
    const xcb_atom_t pid = connection_.atom("_NET_WM_PID"), netName = connection_.atom("_NET_WM_NAME"),
                     utf8 = connection_.atom("UTF8_STRING"), type = connection_.atom("_NET_WM_WINDOW_TYPE"),
                     desktop = connection_.atom("_NET_WM_WINDOW_TYPE_DESKTOP"),
                     dock = connection_.atom("_NET_WM_WINDOW_TYPE_DOCK");
    // Every question goes out at once; the answers come back in one go.
    struct Cookies {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t position;
        xcb_get_property_cookie_t pid, netName, name, type;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(windows.size());
    for (const auto w : windows)
        cookies.push_back({xcb_get_window_attributes(c, w), xcb_get_geometry(c, w),
                           xcb_translate_coordinates(c, w, connection_.root(), 0, 0),
                           xcb_get_property(c, 0, w, pid, XCB_ATOM_CARDINAL, 0, 1),
                           xcb_get_property(c, 0, w, netName, utf8, 0, 1024),
                           xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 1024),
                           xcb_get_property(c, 0, w, type, XCB_ATOM_ATOM, 0, 32)});
    std::vector<TopLevel> out;
    for (std::size_t i = windows.size(); i-- > 0;) {
        const Cookies& k = cookies[i];
        XcbReply<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(c, k.attributes, nullptr)};
        XcbReply<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(c, k.geometry, nullptr)};
        XcbReply<xcb_translate_coordinates_reply_t> position{xcb_translate_coordinates_reply(c, k.position, nullptr)};
        const auto pids = propertyWords(c, k.pid);
        std::string title = propertyText(c, k.netName);
        std::string plainTitle = propertyText(c, k.name);
        const auto types = propertyWords(c, k.type);
        if (!attributes || !geometry || !position || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
        TopLevel t;
        t.window = windows[i];
        t.pixels = Rect(position->dst_x, position->dst_y, geometry->width, geometry->height);
        t.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        t.overrideRedirect = attributes->override_redirect != 0;
        t.desktopElement = std::any_of(types.begin(), types.end(),
                                       [&](std::uint32_t a) { return a == desktop || a == dock; });
        if (!pids.empty() && pids.front() > 0) t.processIdentifier = static_cast<std::int32_t>(pids.front());
        t.title = title.empty() ? std::move(plainTitle) : std::move(title);
        if (onScreenOnly && !t.viewable) continue;
        if (excludingDesktopElements && t.desktopElement) continue;
        out.push_back(std::move(t));
    }
    connection_.flush();
    return out;
}

std::vector<WindowListEntry> X11ScreenCapture::windowList(bool onScreenOnly, bool excludingDesktopElements) const {
    std::vector<WindowListEntry> out;
    for (const auto& t : topLevels(onScreenOnly, excludingDesktopElements)) {
        WindowListEntry entry;
        entry.windowNumber = t.window;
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
    const xcb_window_t active = activeWindow();
    std::set<std::int32_t> processes;
    for (const auto& t : topLevels(onScreenWindowsOnly, excludingDesktopWindows)) {
        CaptureWindow window;
        window.windowID = t.window;
        window.frame = displayRect(t.pixels);
        window.title = t.title;
        window.owningProcessID = t.processIdentifier.value_or(0);
        window.onScreen = t.viewable;
        window.layer = t.overrideRedirect ? kOverrideRedirectLayer : 0;
        window.isActive = t.window == active;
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
        XcbReply<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(c, xcb_get_geometry(c, drawable), nullptr)};
        if (!geometry) return std::unexpected(CaptureError::captureFailed);
        bounds = Rect(0, 0, geometry->width, geometry->height);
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
    auto grabbed = grabber_.grab(drawable, x0, y0, x1 - x0, y1 - y0);
    if (!grabbed) return std::unexpected(CaptureError::captureFailed);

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
    return std::optional<Bitmap>(std::move(image));
}

}  // namespace dravel::platform::x11
