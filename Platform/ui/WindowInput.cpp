#include "Platform/ui/WindowInput.h"

#include "Platform/ui/Inspector.h"
#include "Platform/ui/KeyEquivalents.h"
#include "Platform/ui/KeyboardFocus.h"
#include "Platform/ui/NativeTextView.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Window.h"
#include "Platform/ui/WindowChrome.h"

#include <algorithm>
#include <cmath>

namespace dravel::platform::ui {

namespace {

bool isTextField(const Node& n) { return n.kind == NodeKind::textField || n.kind == NodeKind::secureField; }

bool invisible(const Node& n) {
    if (n.findModifier<mod::Hidden>()) return true;
    const auto* opacity = n.findModifier<mod::Opacity>();
    return opacity && opacity->value <= 0;
}

// A shape drawn only as its outline (a field's border): as on the system's
// views, only its stroke would take a press, so what it frames gets them.
bool isOutline(const Node& n) {
    return n.kind == NodeKind::shape && n.strokePaint && !n.fillPaint && !n.findModifier<mod::OnTap>();
}

// The nodes under `p`, innermost first: what is drawn last (overlays, later
// children) lies on top.
bool collect(const Node& n, Point p, std::vector<std::uint64_t>& chain) {
    if (invisible(n)) return false;
    const bool inside = !n.rect.isNull() && n.rect.contains(p);
    if (!n.rect.isNull() && !inside) return false;
    for (auto it = n.modifiers.rbegin(); it != n.modifiers.rend(); ++it) {
        if (auto* overlay = std::get_if<mod::Overlay>(&*it); overlay && overlay->node && !isOutline(*overlay->node) &&
                                                             collect(*overlay->node, p, chain)) {
            chain.push_back(n.identity);
            return true;
        }
    }
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) {
        if (collect(*it, p, chain)) {
            chain.push_back(n.identity);
            return true;
        }
    }
    if (!inside) return false;
    chain.push_back(n.identity);
    return true;
}

}  // namespace

Point WindowInput::contentPoint(Point framePoint) const {
    return Point{framePoint.x, framePoint.y - WindowChrome::titleBarHeight(window_)};
}

std::vector<std::uint64_t> WindowInput::nodesAt(Point point) const {
    std::vector<std::uint64_t> chain;
    if (!window_.host() || point.y < WindowChrome::titleBarHeight(window_)) return chain;
    collect(window_.host()->root(), contentPoint(point), chain);
    return chain;
}

void WindowInput::settle() const { window_.runtime().flush(); }

WindowInput::Outcome WindowInput::pointerPressed(Point point, Button button) {
    if (window_.isClosed()) return Outcome::ignored;
    switch (WindowChrome::partAt(window_, point)) {
    // The window's owner may let go of it once it closed: nothing of it is
    // touched afterwards.
    case WindowChrome::Part::closeButton:
        if (window_.styleMask() & WindowStyle::closable) window_.close();
        return Outcome::handled;
    case WindowChrome::Part::miniaturizeButton:
        if (window_.styleMask() & WindowStyle::miniaturizable) window_.miniaturize();
        return Outcome::handled;
    case WindowChrome::Part::zoomButton: return Outcome::handled;
    case WindowChrome::Part::titleBar: return Outcome::startWindowDrag;
    case WindowChrome::Part::none: break;
    }
    if (!window_.isNonActivating() && !window_.isKey()) window_.makeKey();
    if (button != Button::primary || !window_.host()) return Outcome::handled;
    ViewHost& host = *window_.host();
    const auto chain = nodesAt(point);
    pressed_.reset();
    std::optional<std::uint64_t> field;
    for (std::uint64_t id : chain) {
        const Node* n = host.node(id);
        if (!n) continue;
        if (isTextField(*n) && n->resolved.enabled) {
            field = id;
            break;
        }
        if (n->kind == NodeKind::slider && n->resolved.enabled) {
            draggedSlider_ = id;
            dragSlider(id, point);
            return Outcome::handled;
        }
    }
    // A press in a field focuses it; a press anywhere else takes the focus
    // away from the field that had it.
    if (field != focused_) {
        auto& focus = KeyboardFocus::of(window_);
        if (focused_) {
            if (const Node* old = host.node(*focused_)) {
                if (auto* ident = old->findModifier<mod::Identifier>()) focus.resign(ident->text);
            }
        }
        focused_ = field;
        if (field) {
            if (auto* ident = host.node(*field)->findModifier<mod::Identifier>()) focus.focus(ident->text);
        }
    }
    if (!chain.empty() && !field) pressed_ = chain.front();
    settle();
    return Outcome::handled;
}

void WindowInput::pointerMoved(Point point) {
    if (window_.isClosed()) return;
    if (draggedSlider_) {
        dragSlider(*draggedSlider_, point);
        return;
    }
    setHovered(nodesAt(point));
}

void WindowInput::pointerReleased(Point point) {
    draggedSlider_.reset();
    if (!pressed_ || window_.isClosed() || !window_.host()) {
        pressed_.reset();
        return;
    }
    const std::uint64_t target = *pressed_;
    pressed_.reset();
    // A click counts where it ends on the view it began on.
    const auto chain = nodesAt(point);
    if (std::find(chain.begin(), chain.end(), target) == chain.end()) return;
    (void)NodeRef(window_.host(), target).click();
}

void WindowInput::pointerLeft() { setHovered({}); }

void WindowInput::setHovered(std::vector<std::uint64_t> chain) {
    if (!window_.host() || chain == hovered_) return;
    ViewHost* host = window_.host();
    // Views the pointer left hear of it first, innermost first.
    for (std::uint64_t id : hovered_)
        if (std::find(chain.begin(), chain.end(), id) == chain.end() && host->node(id) && host->isHovered(id))
            (void)NodeRef(host, id).hover(false);
    for (std::uint64_t id : chain)
        if (!host->isHovered(id) && host->node(id)) (void)NodeRef(host, id).hover(true);
    hovered_ = std::move(chain);
}

void WindowInput::dragSlider(std::uint64_t slider, Point point) {
    const Node* n = window_.host() ? window_.host()->node(slider) : nullptr;
    if (!n || n->rect.isNull() || n->rect.width() <= 0) return;
    const double fraction = std::clamp((contentPoint(point).x - n->rect.minX()) / n->rect.width(), 0.0, 1.0);
    double value = n->lower + fraction * (n->upper - n->lower);
    if (n->step > 0) value = n->lower + std::round((value - n->lower) / n->step) * n->step;
    (void)NodeRef(window_.host(), slider).setValue(value);
}

void WindowInput::scrolled(Point point, Point delta) {
    if (!window_.host()) return;
    ViewHost* host = window_.host();
    for (std::uint64_t id : nodesAt(point)) {
        const Node* n = host->node(id);
        if (!n || n->kind != NodeKind::scrollView) continue;
        // The layout keeps the offset within the content.
        (void)NodeRef(host, id).scroll(Point{n->scrollOffset.x + delta.x, std::max(0.0, n->scrollOffset.y + delta.y)});
        return;
    }
}

bool WindowInput::keyPressed(const KeyPress& key) {
    if (window_.isClosed()) return false;
    const unsigned commandLike = KeyModifier::command | KeyModifier::control;
    if ((key.modifiers & commandLike) && !key.key.empty())
        return performKeyEquivalent(window_, key.key, key.modifiers);
    // A text view of the platform's own types what reaches it.
    if (window_.runtime().nativeTextViewHost().keyPressed(&window_, key)) return true;
    if (!focused_ || !window_.host()) return false;
    NodeRef field(window_.host(), *focused_);
    const Node* n = field.node();
    if (!n || !n->behavior || !n->behavior->text.set) {
        focused_.reset();
        return false;
    }
    switch (key.special) {
    case KeyPress::Special::backspace: {
        std::string value = n->behavior->text.get();
        const auto bounds = window_.runtime().measurer().characterBoundaries(value);
        if (bounds.size() < 2) return true;
        value.erase(bounds[bounds.size() - 2]);
        n->behavior->text.set(value);
        settle();
        return true;
    }
    case KeyPress::Special::enter: return field.submit().has_value();
    case KeyPress::Special::escape:
    case KeyPress::Special::tab: return false;
    case KeyPress::Special::none: break;
    }
    if (key.text.empty()) return false;
    return field.type(key.text).has_value();
}

}  // namespace dravel::platform::ui
