#include "Platform/x11/X11AccessibilityBusName.h"

#include "Platform/x11/XcbReply.h"

namespace dravel::platform::x11 {

std::string X11AccessibilityBusName::current() const {
    xcb_connection_t* c = connection_.xcb();
    XcbReply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        c, xcb_get_property(c, 0, connection_.root(), connection_.atom("AT_SPI_BUS"), XCB_ATOM_STRING, 0, 1024),
        nullptr)};
    if (!reply || reply->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

X11AccessibilityBusName::X11AccessibilityBusName(X11Connection& connection, std::string address)
    : connection_(connection), address_(std::move(address)) {
    if (address_.empty() || !current().empty()) return;
    xcb_change_property(connection_.xcb(), XCB_PROP_MODE_REPLACE, connection_.root(), connection_.atom("AT_SPI_BUS"),
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(address_.size()), address_.data());
    connection_.flush();
    named_ = true;
}

X11AccessibilityBusName::~X11AccessibilityBusName() {
    if (!named_ || connection_.isLost() || current() != address_) return;
    xcb_delete_property(connection_.xcb(), connection_.root(), connection_.atom("AT_SPI_BUS"));
    connection_.flush();
}

}  // namespace dravel::platform::x11
