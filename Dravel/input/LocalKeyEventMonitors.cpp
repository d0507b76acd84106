#include "Dravel/input/LocalKeyEventMonitors.h"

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

}  // namespace dravel
