#include "Platform/x11/X11PointerMonitor.h"

#include "Platform/x11/XcbReply.h"

#include <xcb/xinput.h>

namespace dravel::platform::x11 {

std::expected<std::unique_ptr<X11PointerMonitor>, std::string> X11PointerMonitor::open(
    RunLoop& loop, const std::string& displayName, const X11ScreenList& screens, ui::MouseEventMonitors& monitors) {
    auto connection = X11Connection::open(loop, displayName);
    if (!connection) return std::unexpected(connection.error());
    xcb_connection_t* c = (*connection)->xcb();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (!extension || !extension->present) return std::unexpected("the X server has no XInput extension");
    XcbReply<xcb_input_xi_query_version_reply_t> version{
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), nullptr)};
    if (!version || version->major_version < 2) return std::unexpected("the X server has no XInput 2");

    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    xcb_input_xi_select_events(c, (*connection)->root(), 1, &selection.head);
    (*connection)->flush();
    return std::unique_ptr<X11PointerMonitor>(
        new X11PointerMonitor(std::move(*connection), extension->major_opcode, screens, monitors));
}

X11PointerMonitor::X11PointerMonitor(std::unique_ptr<X11Connection> connection, std::uint8_t opcode,
                                     const X11ScreenList& screens, ui::MouseEventMonitors& monitors)
    : connection_(std::move(connection)), opcode_(opcode), screens_(screens), monitors_(monitors) {
    handler_ = connection_->addEventHandler([this](const xcb_generic_event_t& e) { event(e); });
}

X11PointerMonitor::~X11PointerMonitor() { connection_->removeEventHandler(handler_); }

void X11PointerMonitor::event(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_GE_GENERIC) return;
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (generic.extension != opcode_ || generic.event_type != XCB_INPUT_RAW_BUTTON_PRESS) return;
    const auto& press = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
    // Buttons 4 to 7 are the wheel; others are no mouse-down.
    ui::MouseDownEvent::Button button;
    if (press.detail == 1) button = ui::MouseDownEvent::Button::left;
    else if (press.detail == 3) button = ui::MouseDownEvent::Button::right;
    else return;
    // Raw events carry no position: the pointer is where the press was.
    xcb_connection_t* c = connection_->xcb();
    XcbReply<xcb_query_pointer_reply_t> pointer{
        xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr)};
    if (!pointer) return;
    ++presses_;
    monitors_.mouseDown(screens_.pointFromPixels(pointer->root_x, pointer->root_y), button);
}

}  // namespace dravel::platform::x11
