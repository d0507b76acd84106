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
        bool changed = randrEventBase_ && (type == randrEventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                           type == randrEventBase_ + XCB_RANDR_NOTIFY);
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            changed = property.window == connection_.root() &&
                      (property.atom == connection_.atom("_NET_WORKAREA") ||
                       property.atom == connection_.atom("RESOURCE_MANAGER"));
        }
        if (!changed) return;
        const auto before = screens_;
        const auto workBefore = workArea_;
        reload();
        if (before != screens_ || workBefore != workArea_) changed_.send(0);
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

double X11ScreenList::readScale() const {
    // The desktop's chosen resolution, as toolkits read it: Xft.dpi in the
    // root window's resource database.
    xcb_connection_t* c = connection_.xcb();
    XcbReply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        c, xcb_get_property(c, 0, connection_.root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16),
        nullptr)};
    if (!reply) return 1;
    const std::string resources(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    const auto at = resources.find("Xft.dpi:");
    if (at == std::string::npos) return 1;
    const double dpi = std::strtod(resources.c_str() + at + 8, nullptr);
    if (!(dpi >= 48 && dpi <= 960)) return 1;
    // Steps of a quarter, as desktops offer them.
    return std::max(1.0, std::round(dpi / 96 * 4) / 4);
}

std::optional<Rect> X11ScreenList::readWorkArea() const {
    xcb_connection_t* c = connection_.xcb();
    XcbReply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        c, xcb_get_property(c, 0, connection_.root(), connection_.atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4),
        nullptr)};
    if (!reply || xcb_get_property_value_length(reply.get()) < 16 || reply->format != 32) return std::nullopt;
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The work area spans every monitor; the primary's part of it.
    Rect area(v[0], v[1], v[2], v[3]);
    const Rect p = primaryPixels_;
    const double x0 = std::max(area.minX(), p.minX()), x1 = std::min(area.maxX(), p.maxX());
    const double y0 = std::max(area.minY(), p.minY()), y1 = std::min(area.maxY(), p.maxY());
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return frameFromPixels(Rect(x0, y0, x1 - x0, y1 - y0));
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
        XcbReply<xcb_randr_get_crtc_info_reply_t> crtc{
            xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp), nullptr)};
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
    scale_ = readScale();
    screens_.clear();
    for (const auto& m : monitors_) screens_.push_back({frameFromPixels(m.pixels), m.number, scale_});
    workArea_ = readWorkArea();
    refreshRate_ = readRefreshRate();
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
        return Rect((m.pixels.minX() - primaryPixels_.minX()) / scale_, (m.pixels.minY() - primaryPixels_.minY()) / scale_,
                    m.pixels.width() / scale_, m.pixels.height() / scale_);
    }
    return Rect::null();
}

Subscription X11ScreenList::onScreenParametersChanged(std::function<void()> handler) {
    return changed_.subscribe([handler = std::move(handler)](const int&) { handler(); });
}

}  // namespace dravel::platform::x11
