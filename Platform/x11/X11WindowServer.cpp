#include "Platform/x11/X11WindowServer.h"

#include "Platform/ui/Window.h"

namespace dravel::platform::x11 {

namespace {

// The window an event is addressed to; none for events of the display.
xcb_window_t eventWindow(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
    case XCB_EXPOSE: return reinterpret_cast<const xcb_expose_event_t&>(event).window;
    case XCB_MAP_NOTIFY: return reinterpret_cast<const xcb_map_notify_event_t&>(event).window;
    case XCB_UNMAP_NOTIFY: return reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window;
    case XCB_CONFIGURE_NOTIFY: return reinterpret_cast<const xcb_configure_notify_event_t&>(event).window;
    case XCB_CLIENT_MESSAGE: return reinterpret_cast<const xcb_client_message_event_t&>(event).window;
    case XCB_PROPERTY_NOTIFY: return reinterpret_cast<const xcb_property_notify_event_t&>(event).window;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: return reinterpret_cast<const xcb_button_press_event_t&>(event).event;
    case XCB_MOTION_NOTIFY: return reinterpret_cast<const xcb_motion_notify_event_t&>(event).event;
    case XCB_LEAVE_NOTIFY: return reinterpret_cast<const xcb_leave_notify_event_t&>(event).event;
    case XCB_KEY_PRESS: return reinterpret_cast<const xcb_key_press_event_t&>(event).event;
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: return reinterpret_cast<const xcb_focus_in_event_t&>(event).event;
    default: return XCB_NONE;
    }
}

}  // namespace

X11WindowServer::X11WindowServer(X11Connection& connection, X11ScreenList& screens, ui::UIRuntime& runtime)
    : connection_(connection), screens_(screens), runtime_(runtime), keyboard_(connection), renderer_(runtime),
      grabber_(connection, true), compositor_(connection, [this] {
          for (auto& [window, x] : windows_) x->compositorChanged();
          scheduleSync();
      }) {
    adoptScreens();
    screenChanges_ = screens_.onScreenParametersChanged([this] {
        adoptScreens();
        scheduleSync();
    });
    registryEvents_ = runtime_.windows().events().subscribe([this](const ui::WindowEvent& e) { windowEvent(e); });
    handlerToken_ = connection_.addEventHandler([this](const xcb_generic_event_t& e) { xEvent(e); });
    scheduleSync();
}

X11WindowServer::~X11WindowServer() {
    *alive_ = false;
    connection_.removeEventHandler(handlerToken_);
    windows_.clear();
    retired_.clear();
}

void X11WindowServer::adoptScreens() {
    const auto screens = screens_.screens();
    if (!screens.empty()) runtime_.windows().setScreenFrame(screens.front().frame);
    runtime_.windows().setVisibleFrame(screens_.workArea());
    runtime_.setDisplayRefreshRate(screens_.refreshRate().value_or(60));
}

X11Window* X11WindowServer::find(const ui::Window& window) const {
    auto it = windows_.find(&window);
    return it == windows_.end() ? nullptr : it->second.get();
}

void X11WindowServer::windowEvent(const ui::WindowEvent& event) {
    using Kind = ui::WindowEvent::Kind;
    if (event.kind == Kind::destroyed || event.kind == Kind::closed) {
        // Its X window goes with it, on the next turn: the close may come
        // from inside the X window's own event handling. The registry's
        // pointer is not used again.
        auto it = windows_.find(event.window);
        if (it == windows_.end()) return;
        retired_.push_back(std::move(it->second));
        windows_.erase(it);
        runtime_.runLoop().post([this, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired() && handling_ == 0) retired_.clear();
        });
        return;
    }
    if ((event.kind == Kind::orderedIn || event.kind == Kind::reordered) && event.window) {
        if (auto* x = find(*event.window)) x->raise();
    }
    scheduleSync();
}

void X11WindowServer::xEvent(const xcb_generic_event_t& event) {
    if (keyboard_.isKeymapChange(event)) keyboard_.reloadKeymap();
    const xcb_window_t target = eventWindow(event);
    if (target == XCB_NONE) return;
    for (auto& [window, x] : windows_) {
        if (x->id() != target) continue;
        // Views may run the loop while they handle the event (and close
        // the window): its X window stays until the handling is over.
        ++handling_;
        x->handle(event);
        --handling_;
        if (handling_ == 0) retired_.clear();
        scheduleSync();
        return;
    }
}

void X11WindowServer::scheduleSync() {
    if (syncPosted_) return;
    syncPosted_ = true;
    runtime_.runLoop().post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        sync();
    });
}

void X11WindowServer::sync() {
    syncPosted_ = false;
    if (connection_.isLost()) return;
    ++syncCount_;
    // Views re-evaluated meanwhile are laid out before they are drawn.
    for (ui::Window* window : runtime_.windows().all()) {
        // A status item shows in the desktop's status area, not as a window.
        if (window->isClosed() || window->isStatusItem()) continue;
        auto it = windows_.find(window);
        if (it == windows_.end()) {
            // A window gets its X window when it first shows.
            if (!window->isVisible()) continue;
            it = windows_.emplace(window, std::make_unique<X11Window>(connection_, screens_, keyboard_, renderer_,
                                                                      *window, compositor_, grabber_)).first;
        }
        // A sheet or pop-up belongs to its window's X window, said before it maps.
        if (const ui::Window* owner = window->sheetParent() ? window->sheetParent() : window->popoverOwner())
            if (X11Window* ownerX = find(*owner)) it->second->setTransientFor(ownerX->id());
        it->second->sync();
    }
    connection_.flush();
}

}  // namespace dravel::platform::x11
