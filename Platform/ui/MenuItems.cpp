#include "Platform/ui/MenuItems.h"

#include "Platform/ui/DesktopWording.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"

namespace dravel::platform::ui {

namespace {

bool enabled(const Node& n) {
    const auto* disabled = n.findModifier<mod::Disabled>();
    return !disabled || !disabled->value;
}

void read(const Node& n, std::vector<MenuItem>& out) {
    if (n.findModifier<mod::Hidden>()) return;
    switch (n.kind) {
    case NodeKind::divider: out.push_back({.kind = MenuItem::Kind::divider}); return;
    case NodeKind::button: {
        const auto behavior = n.behavior;
        out.push_back({.kind = MenuItem::Kind::action,
                       .title = firstText(n),
                       .enabled = enabled(n),
                       .act = [behavior] {
                           if (behavior && behavior->action) behavior->action();
                       }});
        return;
    }
    case NodeKind::toggle: {
        const auto behavior = n.behavior;
        out.push_back({.kind = MenuItem::Kind::toggle,
                       .title = n.text,
                       .enabled = enabled(n),
                       .checked = behavior && behavior->isOn.get && behavior->isOn.get(),
                       .act = [behavior] {
                           if (behavior && behavior->isOn.get && behavior->isOn.set)
                               behavior->isOn.set(!behavior->isOn.get());
                       }});
        return;
    }
    case NodeKind::menu: {
        MenuItem submenu{.kind = MenuItem::Kind::submenu,
                         .title = n.children.empty() ? std::string() : firstText(n.children[0]),
                         .enabled = enabled(n)};
        for (std::size_t i = 1; i < n.children.size(); ++i) read(n.children[i], submenu.items);
        out.push_back(std::move(submenu));
        return;
    }
    case NodeKind::group:
    case NodeKind::forEach:
    case NodeKind::section:
        for (const auto& c : n.children) read(c, out);
        return;
    default: return;
    }
}

}  // namespace

std::vector<MenuItem> menuItems(const Node& container) {
    std::vector<MenuItem> out;
    for (const auto& c : container.children) read(c, out);
    return out;
}

std::vector<MenuItem> contextMenuItems(const ViewHost& host) {
    const Node* found = nullptr;
    host.forEachNode([&](const Node& n) {
        if (found) return;
        if (auto* menu = n.findModifier<mod::ContextMenu>(); menu && menu->items) found = menu->items.get();
    });
    if (!found) return {};
    // In the desktop's words, as every text the views show.
    std::vector<MenuItem> items = menuItems(*found);
    const DesktopWording& wording = host.runtime().wording();
    auto reword = [&](auto& self, std::vector<MenuItem>& list) -> void {
        for (auto& item : list) {
            wording.reword(item.title);
            self(self, item.items);
        }
    };
    if (!wording.empty()) reword(reword, items);
    return items;
}

}  // namespace dravel::platform::ui
