#include "Dravel/input/LocalKeyEventMonitors.h"

#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/WindowInput.h"

#include <chrono>

namespace dravel {

LocalKeyEventMonitors::Token LocalKeyEventMonitors::addLocalMonitor(Handler handler) {
    const Token token = next_++;
    monitors_.emplace_back(token, std::move(handler));
    return token;
}

void LocalKeyEventMonitors::removeMonitor(Token token) {
    std::erase_if(monitors_, [&](const auto& m) { return m.first == token; });
}

std::optional<LocalKeyEvent> LocalKeyEventMonitors::dispatch(const LocalKeyEvent& event) {
    std::optional<LocalKeyEvent> current = event;
    // A handler may remove monitors: walk a copy of the tokens.
    std::vector<Token> tokens;
    for (const auto& m : monitors_) tokens.push_back(m.first);
    for (Token t : tokens) {
        if (!current) break;
        for (auto& [token, handler] : monitors_)
            if (token == t) {
                auto h = handler;
                current = h(*current);
                break;
            }
    }
    return current;
}

WindowKeyBridge::WindowKeyBridge(platform::ui::UIRuntime& ui, std::function<const platform::ui::Window*()> window,
                                 LocalKeyEventMonitors& monitors)
    : ui_(ui) {
    token_ = ui_.addKeyMonitor([&ui, window = std::move(window), &monitors](platform::ui::Window& to,
                                                                            const platform::ui::KeyPress& key) {
        if (monitors.monitorCount() == 0 || !key.keyCode || window() != &to) return false;
        LocalKeyEvent event;
        event.keyCode = *key.keyCode;
        // The window's modifier flags are the event flags' own bits.
        event.modifierFlags = key.modifiers;
        event.timestamp = std::chrono::duration<double>(ui.clock().now().time_since_epoch()).count();
        if (!key.text.empty()) event.characters = key.text;
        if (!key.key.empty()) event.charactersIgnoringModifiers = key.key;
        return !monitors.dispatch(event).has_value();
    });
}

WindowKeyBridge::~WindowKeyBridge() { ui_.removeKeyMonitor(token_); }

}  // namespace dravel
