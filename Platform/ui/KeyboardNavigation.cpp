#include "Platform/ui/KeyboardNavigation.h"

#include "Platform/ui/FocusOrder.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/KeyEquivalents.h"
#include "Platform/ui/KeyboardFocus.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Window.h"
#include "Platform/ui/WindowInput.h"
#include "Platform/ui/WindowRegistry.h"

#include <algorithm>

namespace dravel::platform::ui {

namespace {

// The choices the arrow keys move through: a picker's options or a list's rows.
std::vector<const Node*> enabledChoices(const Node& n) {
    std::vector<const Node*> out;
    for (const Node* c : taggedChildren(n))
        if (c->resolved.enabled) out.push_back(c);
    return out;
}

}  // namespace

KeyboardNavigation::KeyboardNavigation(Window& window, std::function<void(std::uint64_t)> openMenu)
    : window_(window), openMenu_(std::move(openMenu)) {
    viewFocus_ = KeyboardFocus::of(window_).published().subscribe(
        [this](const std::optional<std::string>& identifier) { adoptViewFocus(identifier); }, false);
    contentChanges_ = window_.runtime().windows().events().subscribe([this](const WindowEvent& e) {
        if (e.kind == WindowEvent::Kind::contentChanged && e.window == &window_ && pendingViewFocus_)
            adoptViewFocus(std::optional<std::string>(*pendingViewFocus_));
    });
}

KeyboardNavigation::~KeyboardNavigation() = default;

std::optional<std::uint64_t> KeyboardNavigation::focused() const {
    return window_.host() ? window_.host()->focusedControl() : std::nullopt;
}

void KeyboardNavigation::focus(std::optional<std::uint64_t> control, bool ringVisible) {
    ViewHost* host = window_.host();
    if (!host) return;
    const Node* n = control ? host->node(*control) : nullptr;
    if (control && !n) control.reset();
    host->setFocusedControl(control, ringVisible);
    // Views that watch the window's focus by identifier hear of it.
    syncing_ = true;
    auto& views = KeyboardFocus::of(window_);
    const std::string identifier = n ? n->identifier() : std::string();
    if (!identifier.empty()) views.focus(identifier);
    else views.clear();
    syncing_ = false;
    if (control) {
        const auto order = FocusOrder::controls(*host);
        if (auto it = std::find(order.begin(), order.end(), *control); it != order.end()) {
            const auto neighbour = [&](std::uint64_t id) -> std::optional<Neighbour> {
                if (id == *control) return std::nullopt;
                const Node* m = host->node(id);
                return m ? std::optional(Neighbour{id, FocusOrder::fingerprint(*m)}) : std::nullopt;
            };
            before_ = neighbour(it == order.begin() ? order.back() : *(it - 1));
            after_ = neighbour(it + 1 == order.end() ? order.front() : *(it + 1));
        }
    }
}

void KeyboardNavigation::adoptViewFocus(const std::optional<std::string>& identifier) {
    ViewHost* host = window_.host();
    if (syncing_ || !host) return;
    pendingViewFocus_.reset();
    if (!identifier) {
        if (auto f = host->focusedControl(); f && host->node(*f) && !host->node(*f)->identifier().empty())
            host->setFocusedControl(std::nullopt, false);
        return;
    }
    for (std::uint64_t id : FocusOrder::controls(*host)) {
        const Node* n = host->node(id);
        if (n && n->identifier() == *identifier) {
            host->setFocusedControl(id, FocusOrder::isTextField(*n));
            return;
        }
    }
    // Not in the tree yet: the focus leaves the control that had it, and
    // the field takes it when it comes.
    if (KeyboardFocus::of(window_).focusedIdentifier() == identifier) {
        pendingViewFocus_ = *identifier;
        host->setFocusedControl(std::nullopt, false);
    }
}

void KeyboardNavigation::showRing() {
    ViewHost* host = window_.host();
    if (const auto control = host ? host->focusedControl() : std::nullopt; control && !host->showsFocusRing())
        host->setFocusedControl(control, true);
}

bool KeyboardNavigation::selectAll() {
    ViewHost* host = window_.host();
    const auto control = host ? host->focusedControl() : std::nullopt;
    const Node* n = control ? host->node(*control) : nullptr;
    if (!n || !FocusOrder::isTextField(*n)) return false;
    host->setSelectsAllText(true);
    return true;
}

bool KeyboardNavigation::moveFocus(bool forward) {
    ViewHost* host = window_.host();
    if (!host) return false;
    const auto order = FocusOrder::controls(*host);
    if (order.empty()) return false;
    std::size_t next = forward ? 0 : order.size() - 1;
    const auto current = host->focusedControl();
    auto it = current ? std::find(order.begin(), order.end(), *current) : order.end();
    if (it != order.end()) {
        const auto at = static_cast<std::size_t>(it - order.begin());
        next = forward ? (at + 1) % order.size() : (at + order.size() - 1) % order.size();
    } else {
        // The focused control went away: on from a neighbour it had, if one
        // is still there.
        const auto at = [&](const std::optional<Neighbour>& n) -> std::optional<std::size_t> {
            if (!n) return std::nullopt;
            const auto found = std::find(order.begin(), order.end(), n->identity);
            const Node* m = found == order.end() ? nullptr : host->node(n->identity);
            if (!m || FocusOrder::fingerprint(*m) != n->fingerprint) return std::nullopt;
            return static_cast<std::size_t>(found - order.begin());
        };
        if (const auto following = at(after_))
            next = forward ? *following : (*following + order.size() - 1) % order.size();
        else if (const auto preceding = at(before_))
            next = forward ? (*preceding + 1) % order.size() : *preceding;
    }
    focus(order[next], true);
    scrollIntoView(order[next]);
    return true;
}

void KeyboardNavigation::scrollIntoView(std::uint64_t control) {
    ViewHost* host = window_.host();
    const Node* n = host ? host->node(control) : nullptr;
    if (!n) return;
    Rect target = n->rect;
    // A control whose ring goes round its area shows the whole area.
    if (n->findModifier<mod::FocusRingOnArea>())
        for (std::uint64_t id = host->parentOf(control); id != 0; id = host->parentOf(id))
            if (const Node* area = host->node(id); area && area->findModifier<mod::FocusRingArea>()) {
                target = area->focusRingAreaRect.isNull() ? area->rect : area->focusRingAreaRect;
                break;
            }
    for (std::uint64_t id = host->parentOf(control); id != 0; id = host->parentOf(id)) {
        const Node* scroll = host->node(id);
        if (!scroll || scroll->kind != NodeKind::scrollView) continue;
        const Rect view = scroll->contentRect.isNull() ? scroll->rect : scroll->contentRect;
        Point offset = scroll->scrollOffset;
        if (target.minY() < view.minY()) offset.y -= view.minY() - target.minY();
        else if (target.maxY() > view.maxY()) offset.y += std::min(target.maxY() - view.maxY(), target.minY() - view.minY());
        if (target.minX() < view.minX()) offset.x -= view.minX() - target.minX();
        else if (target.maxX() > view.maxX()) offset.x += std::min(target.maxX() - view.maxX(), target.minX() - view.minX());
        if (offset != scroll->scrollOffset) host->setScrollOffset(id, offset);
        return;
    }
}

bool KeyboardNavigation::activate(std::uint64_t control) {
    ViewHost* host = window_.host();
    const Node* n = host ? host->node(control) : nullptr;
    if (!n) return false;
    if (FocusOrder::popsUpChoices(*n)) {
        if (openMenu_) openMenu_(control);
        return true;
    }
    switch (n->kind) {
    case NodeKind::slider:
    case NodeKind::list:
    case NodeKind::picker: return false;
    default: break;
    }
    return NodeRef(host, control).click().has_value();
}

bool KeyboardNavigation::step(std::uint64_t control, const Node& n, int direction, bool toEnd) {
    ViewHost* host = window_.host();
    if (n.kind == NodeKind::slider) {
        const double unit = n.step > 0 ? n.step : (n.upper - n.lower) / 20;
        NodeRef slider(host, control);
        const double value = toEnd ? (direction < 0 ? n.lower : n.upper) : slider.value() + direction * unit;
        return slider.setValue(value).has_value();
    }
    if (n.kind != NodeKind::picker && n.kind != NodeKind::list) return false;
    if (!n.behavior || !n.behavior->selection.get || !n.behavior->selection.set) return false;
    const auto choices = enabledChoices(n);
    if (choices.empty()) return true;
    const AnyValue selected = n.behavior->selection.get();
    std::ptrdiff_t at = -1;
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (*choices[i]->tagValue() == selected) at = static_cast<std::ptrdiff_t>(i);
    const auto last = static_cast<std::ptrdiff_t>(choices.size()) - 1;
    std::ptrdiff_t next = toEnd ? (direction < 0 ? 0 : last)
                          : at < 0 ? (direction < 0 ? last : 0)
                                   : std::clamp<std::ptrdiff_t>(at + direction, 0, last);
    if (next != at) {
        // The binding may outlive the node it came with: hold it while it runs.
        const auto behavior = n.behavior;
        behavior->selection.set(*choices[static_cast<std::size_t>(next)]->tagValue());
        window_.runtime().flush();
    }
    return true;
}

bool KeyboardNavigation::pressButtonWithShortcut(const char* key) {
    ViewHost* host = window_.host();
    for (std::uint64_t id : FocusOrder::controls(*host)) {
        const Node* n = host->node(id);
        if (!n || n->kind != NodeKind::button) continue;
        const auto* shortcut = n->findModifier<mod::KeyboardShortcut>();
        if (shortcut && shortcut->key == key && shortcut->modifiers == 0) return NodeRef(host, id).click().has_value();
    }
    return false;
}

bool KeyboardNavigation::pressDefaultButton() {
    if (pressButtonWithShortcut("\r")) return true;
    // Without one named, the one prominent button the window shows.
    ViewHost* host = window_.host();
    std::optional<std::uint64_t> prominent;
    for (std::uint64_t id : FocusOrder::controls(*host)) {
        const Node* n = host->node(id);
        if (!n || n->kind != NodeKind::button || n->resolved.buttonStyle != ButtonStyle::borderedProminent) continue;
        if (prominent) return false;
        prominent = id;
    }
    return prominent && NodeRef(host, *prominent).click().has_value();
}

bool KeyboardNavigation::erase(const Node& n) {
    if (!n.behavior || !n.behavior->text.get || !n.behavior->text.set) return false;
    if (window_.host()->selectsAllText()) {
        // The selection goes, whole.
        const auto behavior = n.behavior;
        window_.host()->setSelectsAllText(false);
        behavior->text.set(std::string());
        window_.runtime().flush();
        return true;
    }
    std::string value = n.behavior->text.get();
    const auto bounds = window_.runtime().measurer().characterBoundaries(value);
    if (bounds.size() < 2) return true;
    value.erase(bounds[bounds.size() - 2]);
    const auto behavior = n.behavior;
    behavior->text.set(value);
    window_.runtime().flush();
    return true;
}

bool KeyboardNavigation::keyPressed(const KeyPress& key) {
    ViewHost* host = window_.host();
    if (!host || window_.isClosed()) return false;
    if (!host->focusedControl()) adoptViewFocus(KeyboardFocus::of(window_).focusedIdentifier());
    const std::optional<std::uint64_t> control = host->focusedControl();
    const Node* n = control ? host->node(*control) : nullptr;
    const bool field = n && FocusOrder::isTextField(*n);
    using Special = KeyPress::Special;
    switch (key.special) {
    case Special::tab: return moveFocus(!(key.modifiers & KeyModifier::shift));
    case Special::escape:
        return pressButtonWithShortcut("\x1b") || window_.cancelOperation(CancelReason::escape);
    case Special::enter:
        if (field) {
            if (NodeRef(host, *control).submit()) return true;
        } else if (n && host->showsFocusRing() &&
                   (n->kind == NodeKind::button || n->kind == NodeKind::link || FocusOrder::popsUpChoices(*n) ||
                    n->findModifier<mod::OnTap>())) {
            return activate(*control);
        }
        return pressDefaultButton();
    case Special::backspace: return field && erase(*n);
    case Special::left:
    case Special::right:
    case Special::up:
    case Special::down: {
        if (field) {
            // The caret stays at the end; a selection gives way to it.
            host->setSelectsAllText(false);
            return true;
        }
        const int direction = key.special == Special::left || key.special == Special::up ? -1 : 1;
        if (n && step(*control, *n, direction, false)) {
            showRing();
            return true;
        }
        return moveFocus(direction > 0);
    }
    case Special::home:
    case Special::end:
        if (field) {
            host->setSelectsAllText(false);
            return true;
        }
        if (n && step(*control, *n, key.special == Special::home ? -1 : 1, true)) {
            showRing();
            return true;
        }
        return false;
    case Special::none: break;
    }
    if (key.text.empty()) return false;
    if (field) {
        // Typing replaces a selected text.
        if (host->selectsAllText() && n->behavior && n->behavior->text.set) {
            const auto behavior = n->behavior;
            host->setSelectsAllText(false);
            behavior->text.set(std::string());
            window_.runtime().flush();
        }
        return NodeRef(host, *control).type(key.text).has_value();
    }
    if (key.text == " " && n) {
        showRing();
        activate(*control);
        return true;
    }
    return false;
}

}  // namespace dravel::platform::ui
