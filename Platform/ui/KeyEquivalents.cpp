#include "Platform/ui/KeyEquivalents.h"

#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Window.h"

#include <functional>

namespace dravel::platform::ui {

namespace {

std::function<void()> findAction(const ViewHost& host, std::string_view key, unsigned modifiers) {
    std::function<void()> found;
    host.forEachNode([&](const Node& n) {
        if (found || n.kind != NodeKind::button || !n.behavior || !n.behavior->action) return;
        if (!n.resolved.enabled || n.findModifier<mod::Hidden>()) return;
        auto* shortcut = n.findModifier<mod::KeyboardShortcut>();
        if (shortcut && shortcut->key == key && shortcut->modifiers == modifiers) found = n.behavior->action;
    });
    return found;
}

}  // namespace

bool performKeyEquivalent(Window& window, std::string_view key, unsigned modifiers) {
    // An open sheet takes keys before its parent.
    for (Window* w : window.runtime().windows().all()) {
        if (w->sheetParent() == &window && w->isVisible() && performKeyEquivalent(*w, key, modifiers)) return true;
    }
    if (!window.host()) return false;
    auto action = findAction(*window.host(), key, modifiers);
    if (!action) return false;
    action();
    window.runtime().flush();
    return true;
}

}  // namespace dravel::platform::ui
