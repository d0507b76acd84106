#include "Platform/ui/FocusOrder.h"

#include "Platform/ui/Node.h"
#include "Platform/ui/ViewHost.h"

#include <functional>
#include <string_view>

namespace dravel::platform::ui::FocusOrder {

namespace {

bool shows(const Node& n) {
    if (n.resolved.inMenu) return false;
    for (const auto& m : n.modifiers) {
        if (std::holds_alternative<mod::Hidden>(m)) return false;
        if (auto* o = std::get_if<mod::Opacity>(&m); o && o->value <= 0) return false;
    }
    return true;
}

// The first text of a control's label.
std::string_view titleOf(const Node& n) {
    if (!n.text.empty()) return n.text;
    for (const auto& c : n.children) {
        const std::string_view t = titleOf(c);
        if (!t.empty()) return t;
    }
    return {};
}

void walk(const Node& n, std::vector<std::uint64_t>& out) {
    if (!shows(n)) return;
    if (isFocusable(n)) out.push_back(n.identity);
    // A picker's options and a menu's items are reached through the control.
    if (n.kind == NodeKind::picker || n.kind == NodeKind::menu) return;
    for (const auto& m : n.modifiers)
        if (auto* b = std::get_if<mod::Background>(&m); b && b->node) walk(*b->node, out);
    for (const auto& c : n.children) walk(c, out);
    for (const auto& m : n.modifiers)
        if (auto* o = std::get_if<mod::Overlay>(&m); o && o->node) walk(*o->node, out);
}

}  // namespace

bool reactsToInput(const Node& n) {
    switch (n.kind) {
    case NodeKind::button:
    case NodeKind::link:
    case NodeKind::toggle:
    case NodeKind::slider:
    case NodeKind::picker:
    case NodeKind::menu:
    case NodeKind::textField:
    case NodeKind::secureField: return true;
    default: break;
    }
    const auto* tap = n.findModifier<mod::OnTap>();
    return tap && tap->action;
}

bool isTextField(const Node& n) { return n.kind == NodeKind::textField || n.kind == NodeKind::secureField; }

bool popsUpChoices(const Node& n) {
    return n.kind == NodeKind::menu ||
           (n.kind == NodeKind::picker &&
            (n.resolved.pickerStyle == PickerStyle::automatic || n.resolved.pickerStyle == PickerStyle::menu));
}

bool isFocusable(const Node& n) {
    if (!n.resolved.enabled || n.resolved.inMenu || n.rect.isNull() || n.rect.width() <= 0 || n.rect.height() <= 0)
        return false;
    if (isTextField(n)) return n.behavior && n.behavior->text.set;
    if (n.kind == NodeKind::list) return n.behavior && n.behavior->selection.set;
    return reactsToInput(n);
}

std::vector<std::uint64_t> controls(const ViewHost& host) {
    std::vector<std::uint64_t> out;
    walk(host.root(), out);
    return out;
}

std::uint64_t fingerprint(const Node& n) {
    std::uint64_t f = mixIdentity(0x666f6375, static_cast<std::uint64_t>(n.kind) + 1);
    const std::string identifier = n.identifier();
    f = mixIdentity(f, std::hash<std::string_view>{}(identifier.empty() ? titleOf(n) : std::string_view(identifier)));
    return mixIdentity(f, identifier.empty() ? 0 : 1);
}

}  // namespace dravel::platform::ui::FocusOrder
