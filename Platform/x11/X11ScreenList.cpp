#include "Platform/x11/X11ScreenList.h"

#include "Platform/x11/XcbReply.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace dravel::platform::x11 {

X11ScreenList::X11ScreenList(X11Connection& connection) : connection_(connection) {
    xcb_connection_t* c = connection_.xcb();
    if (const auto* ext = xcb_get_extension_data(c, &xcb_randr_id); ext && ext->present) {
        randrEventBase_ = ext->first_event;
        XcbReply<xcb_randr_query_version_reply_t> version{
            xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr)};
        xcb_randr_select_input(c, connection_.root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
    connection_.selectEvents(connection_.root(), kRootEvents);
    reload();
    handlerToken_ = connection_.addEventHandler([this](const xcb_generic_event_t& event) {
        const std::uint8_t type = event.response_type & 0x7f;
        const bool screensChanged = randrEventBase_ && (type == randrEventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                                        type == randrEventBase_ + XCB_RANDR_NOTIFY);
        // The scale (RESOURCE_MANAGER) counts as a change of the screens;
        // the work area alone reads only the work area again.
        bool scaleChanged = false, workAreaChanged = false;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (property.window != connection_.root()) return;
            scaleChanged = property.atom == connection_.atom("RESOURCE_MANAGER");
            workAreaChanged = property.atom == connection_.atom("_NET_WORKAREA") ||
                              property.atom == connection_.atom("_NET_CURRENT_DESKTOP") ||
                              property.atom == connection_.atom("_NET_CLIENT_LIST");
        }
        if (!screensChanged && !scaleChanged && !workAreaChanged) return;
        const auto before = screens_;
        if (screensChanged || scaleChanged) {
            reload();
        } else {
            buildScreens(readUsablePixels());
        }
        if (before != screens_) changed_.send(0);
    });
    connection_.flush();
}

X11ScreenList::~X11ScreenList() {
    connection_.removeEventHandler(handlerToken_);
    connection_.deselectEvents(connection_.root(), kRootEvents);
}

std::vector<X11ScreenList::Monitor> X11ScreenList::readMonitors() const {
    xcb_connection_t* c = connection_.xcb();
    std::vector<Monitor> out;
    if (randrEventBase_) {
        XcbReply<xcb_randr_get_monitors_reply_t> monitors{
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection_.root(), 1), nullptr)};
        if (monitors) {
            std::uint32_t index = 1;
            for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
                 xcb_randr_monitor_info_next(&it), ++index) {
                const auto* m = it.data;
                const auto* outputs = xcb_randr_monitor_info_outputs(m);
                const std::uint32_t number =
                    xcb_randr_monitor_info_outputs_length(m) > 0 ? static_cast<std::uint32_t>(outputs[0]) : index;
                out.push_back({Rect(m->x, m->y, m->width, m->height), number, m->primary != 0});
            }
        }
    }
    if (out.empty()) {
        const auto* s = connection_.screen();
        out.push_back({Rect(0, 0, s->width_in_pixels, s->height_in_pixels), 1, true});
    }
    // The primary monitor first; without one marked, the first stays first.
    std::stable_partition(out.begin(), out.end(), [](const Monitor& m) { return m.primary; });
    return out;
}

std::string X11ScreenList::readResources() const {
    xcb_connection_t* c = connection_.xcb();
    XcbReply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        c, xcb_get_property(c, 0, connection_.root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16),
        nullptr)};
    if (!reply) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

namespace {

// The desktop's chosen resolution, as toolkits read it: Xft.dpi in the root
// window's resource database, when it is a sensible one.
std::optional<double> xftDotsPerInch(std::string_view resources) {
    const auto at = resources.find("Xft.dpi:");
    if (at == std::string_view::npos) return std::nullopt;
    const std::string value(resources.substr(at + 8, resources.find('\n', at) - (at + 8)));
    const double dpi = std::strtod(value.c_str(), nullptr);
    if (!(dpi >= 48 && dpi <= 960)) return std::nullopt;
    return dpi;
}

double scaleOf(std::string_view resources) {
    const auto dpi = xftDotsPerInch(resources);
    if (!dpi) return 1;
    // Steps of a quarter, as desktops offer them.
    return std::max(1.0, std::round(*dpi / 96 * 4) / 4);
}

}  // namespace

double X11ScreenList::dotsPerInch(std::string_view resources, double pixelsWide, double millimetresWide) {
    if (const auto dpi = xftDotsPerInch(resources)) return *dpi;
    if (!(pixelsWide > 0 && millimetresWide > 0)) return 96;
    const double physical = pixelsWide * 25.4 / millimetresWide;
    return physical >= 24 && physical <= 960 ? physical : 96;
}

namespace {

using Strut = X11ScreenList::Strut;

// Up to `count` 32-bit values of a property, empty when it is not there.
std::vector<std::uint32_t> cardinals(xcb_get_property_reply_t* reply, std::size_t count) {
    if (!reply || reply->format != 32) return {};
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    const std::size_t n = static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4;
    return std::vector<std::uint32_t>(v, v + std::min(n, count));
}

// The struts a window reserves: the partial form when it has one, else the
// old form, which spans the whole edge.
void appendStruts(const std::vector<std::uint32_t>& partial, const std::vector<std::uint32_t>& whole, double width,
                  double height, std::vector<Strut>& out) {
    using Edge = Strut::Edge;
    if (partial.size() == 12) {
        const std::uint32_t* v = partial.data();
        if (v[0]) out.push_back({Edge::left, double(v[0]), double(v[4]), double(v[5])});
        if (v[1]) out.push_back({Edge::right, double(v[1]), double(v[6]), double(v[7])});
        if (v[2]) out.push_back({Edge::top, double(v[2]), double(v[8]), double(v[9])});
        if (v[3]) out.push_back({Edge::bottom, double(v[3]), double(v[10]), double(v[11])});
    } else if (whole.size() == 4) {
        if (whole[0]) out.push_back({Edge::left, double(whole[0]), 0, height - 1});
        if (whole[1]) out.push_back({Edge::right, double(whole[1]), 0, height - 1});
        if (whole[2]) out.push_back({Edge::top, double(whole[2]), 0, width - 1});
        if (whole[3]) out.push_back({Edge::bottom, double(whole[3]), 0, width - 1});
    }
}

}  // namespace

Rect X11ScreenList::usablePart(Rect monitor, const std::optional<Rect>& workArea, const std::vector<Strut>& struts,
                               double rootWidth, double rootHeight) {
    double x0 = monitor.minX(), x1 = monitor.maxX(), y0 = monitor.minY(), y1 = monitor.maxY();
    if (workArea) {
        const double wx0 = std::max(x0, workArea->minX()), wx1 = std::min(x1, workArea->maxX());
        const double wy0 = std::max(y0, workArea->minY()), wy1 = std::min(y1, workArea->maxY());
        // A work area that misses this monitor says nothing about it.
        if (wx1 > wx0 && wy1 > wy0) x0 = wx0, x1 = wx1, y0 = wy0, y1 = wy1;
    }
    const auto spans = [](double start, double end, double from, double to) { return start < to && end >= from; };
    for (const Strut& s : struts) {
        switch (s.edge) {
            case Strut::Edge::left:
                if (monitor.minX() < s.depth && spans(s.start, s.end, monitor.minY(), monitor.maxY()))
                    x0 = std::max(x0, s.depth);
                break;
            case Strut::Edge::right:
                if (monitor.maxX() > rootWidth - s.depth && spans(s.start, s.end, monitor.minY(), monitor.maxY()))
                    x1 = std::min(x1, rootWidth - s.depth);
                break;
            case Strut::Edge::top:
                if (monitor.minY() < s.depth && spans(s.start, s.end, monitor.minX(), monitor.maxX()))
                    y0 = std::max(y0, s.depth);
                break;
            case Strut::Edge::bottom:
                if (monitor.maxY() > rootHeight - s.depth && spans(s.start, s.end, monitor.minX(), monitor.maxX()))
                    y1 = std::min(y1, rootHeight - s.depth);
                break;
        }
    }
    // Struts that leave nothing usable are not believed.
    if (x1 <= x0 || y1 <= y0) return monitor;
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::vector<Rect> X11ScreenList::readUsablePixels() const {
    xcb_connection_t* c = connection_.xcb();
    const xcb_window_t root = connection_.root();
    auto property = [&](xcb_window_t window, const char* name, xcb_atom_t type, std::uint32_t length) {
        return xcb_get_property(c, 0, window, connection_.atom(name), type, 0, length);
    };
    const auto desktopCookie = property(root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, 1);
    const auto areaCookie = property(root, "_NET_WORKAREA", XCB_ATOM_CARDINAL, 4 * 64);
    const auto clientsCookie = property(root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 4096);
    XcbReply<xcb_get_property_reply_t> desktopReply{xcb_get_property_reply(c, desktopCookie, nullptr)};
    XcbReply<xcb_get_property_reply_t> areaReply{xcb_get_property_reply(c, areaCookie, nullptr)};
    XcbReply<xcb_get_property_reply_t> clientsReply{xcb_get_property_reply(c, clientsCookie, nullptr)};

    const auto* s = connection_.screen();
    const double rootWidth = s->width_in_pixels, rootHeight = s->height_in_pixels;
    std::optional<Rect> workArea;
    const auto desktop = cardinals(desktopReply.get(), 1);
    const auto areas = cardinals(areaReply.get(), 4 * 64);
    const std::size_t index = 4 * (desktop.empty() ? 0 : desktop.front());
    if (index + 4 <= areas.size() && areas[index + 2] > 0 && areas[index + 3] > 0)
        workArea = Rect(areas[index], areas[index + 1], areas[index + 2], areas[index + 3]);

    // Every client's struts, asked for at once.
    std::vector<Strut> struts;
    const auto clients = cardinals(clientsReply.get(), 4096);
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    cookies.reserve(clients.size());
    for (const std::uint32_t window : clients)
        cookies.emplace_back(property(window, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL, 12),
                             property(window, "_NET_WM_STRUT", XCB_ATOM_CARDINAL, 4));
    for (const auto& [partialCookie, wholeCookie] : cookies) {
        XcbReply<xcb_get_property_reply_t> partial{xcb_get_property_reply(c, partialCookie, nullptr)};
        XcbReply<xcb_get_property_reply_t> whole{xcb_get_property_reply(c, wholeCookie, nullptr)};
        appendStruts(cardinals(partial.get(), 12), cardinals(whole.get(), 4), rootWidth, rootHeight, struts);
    }

    std::vector<Rect> out;
    out.reserve(monitors_.size());
    for (const auto& m : monitors_) out.push_back(usablePart(m.pixels, workArea, struts, rootWidth, rootHeight));
    return out;
}

std::optional<double> X11ScreenList::readRefreshRate() const {
    if (!randrEventBase_) return std::nullopt;
    xcb_connection_t* c = connection_.xcb();
    XcbReply<xcb_randr_get_screen_resources_current_reply_t> resources{xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, connection_.root()), nullptr)};
    if (!resources) return std::nullopt;
    const auto* modes = xcb_randr_get_screen_resources_current_modes(resources.get());
    const int modeCount = xcb_randr_get_screen_resources_current_modes_length(resources.get());
    const auto* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    const int crtcCount = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
    for (int i = 0; i < crtcCount; ++i) {
        XcbReply<xcb_randr_get_crtc_info_reply_t> crtc{xcb_randr_get_crtc_info_reply(
            c, xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp), nullptr)};
        if (!crtc || crtc->mode == XCB_NONE) continue;
        if (Rect(crtc->x, crtc->y, crtc->width, crtc->height) != primaryPixels_ && i > 0) continue;
        for (int m = 0; m < modeCount; ++m) {
            if (modes[m].id != crtc->mode || modes[m].htotal == 0 || modes[m].vtotal == 0) continue;
            const double rate = static_cast<double>(modes[m].dot_clock) / (modes[m].htotal * modes[m].vtotal);
            if (rate > 1) return rate;
        }
    }
    return std::nullopt;
}

void X11ScreenList::reload() {
    monitors_ = readMonitors();
    primaryPixels_ = monitors_.front().pixels;
    const std::string resources = readResources();
    scale_ = scaleOf(resources);
    const auto* screen = connection_.screen();
    dotsPerInch_ = dotsPerInch(resources, screen->width_in_pixels, screen->width_in_millimeters);
    buildScreens(readUsablePixels());
    refreshRate_ = readRefreshRate();
}

void X11ScreenList::buildScreens(const std::vector<Rect>& usable) {
    screens_.clear();
    for (std::size_t i = 0; i < monitors_.size(); ++i) {
        const auto& m = monitors_[i];
        screens_.push_back(
            {frameFromPixels(m.pixels), m.number, scale_, frameFromPixels(i < usable.size() ? usable[i] : m.pixels)});
    }
}

Point X11ScreenList::pointFromPixels(double x, double y) const {
    return Point{(x - primaryPixels_.minX()) / scale_, (primaryPixels_.maxY() - y) / scale_};
}

Rect X11ScreenList::frameFromPixels(Rect pixels) const {
    const Point bottomLeft = pointFromPixels(pixels.minX(), pixels.maxY());
    return Rect(bottomLeft.x, bottomLeft.y, pixels.width() / scale_, pixels.height() / scale_);
}

Rect X11ScreenList::pixelsFromFrame(Rect frame) const {
    return Rect(std::round(primaryPixels_.minX() + frame.minX() * scale_),
                std::round(primaryPixels_.maxY() - frame.maxY() * scale_), std::round(frame.width() * scale_),
                std::round(frame.height() * scale_));
}

Rect X11ScreenList::displayBounds(std::uint32_t displayNumber) const {
    for (const auto& m : monitors_) {
        if (m.number != displayNumber) continue;
        return Rect((m.pixels.minX() - primaryPixels_.minX()) / scale_,
                    (m.pixels.minY() - primaryPixels_.minY()) / scale_, m.pixels.width() / scale_,
                    m.pixels.height() / scale_);
    }
    return Rect::null();
}

Subscription X11ScreenList::onScreenParametersChanged(std::function<void()> handler) {
    return changed_.subscribe([handler = std::move(handler)](const int&) { handler(); });
}

}  // namespace dravel::platform::x11
