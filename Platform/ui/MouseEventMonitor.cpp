#include "Platform/ui/MouseEventMonitor.h"

#include <algorithm>

#include "Platform/ui/Window.h"
#include "Platform/ui/WindowRegistry.h"

namespace dravel::platform::ui {

MouseEventMonitors::Token MouseEventMonitors::addGlobalMonitor(std::function<void(const MouseDownEvent&)> handler) {
    Monitor m;
    m.token = next_++;
    m.global = std::move(handler);
    monitors_.push_back(std::move(m));
    return monitors_.back().token;
}

MouseEventMonitors::Token MouseEventMonitors::addLocalMonitor(
    std::function<MouseDownEvent(const MouseDownEvent&)> handler) {
    Monitor m;
    m.token = next_++;
    m.local = true;
    m.localHandler = std::move(handler);
    monitors_.push_back(std::move(m));
    return monitors_.back().token;
}

void MouseEventMonitors::removeMonitor(Token token) {
    std::erase_if(monitors_, [&](const Monitor& m) { return m.token == token; });
}

void MouseEventMonitors::mouseDown(Point location, MouseDownEvent::Button button) {
    Window* target = nullptr;
    for (Window* w : windows_.orderedWindows()) {
        if (w->ignoresMouseEvents()) continue;
        if (w->frame().contains(location)) {
            target = w;
            break;
        }
    }
    MouseDownEvent event{button, location, target};
    // Handlers may add or remove monitors; walk a snapshot of the tokens.
    std::vector<Token> tokens;
    for (const auto& m : monitors_) tokens.push_back(m.token);
    for (Token t : tokens) {
        auto it = std::find_if(monitors_.begin(), monitors_.end(), [&](const Monitor& m) { return m.token == t; });
        if (it == monitors_.end()) continue;
        if (target != nullptr && it->local) {
            auto handler = it->localHandler;
            event = handler(event);
        } else if (target == nullptr && !it->local) {
            auto handler = it->global;
            handler(event);
        }
    }
}

}  // namespace dravel::platform::ui
