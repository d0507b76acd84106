#include "Platform/ui/WindowInput.h"

#include "Platform/ui/ControlGeometry.h"
#include "Platform/ui/FocusOrder.h"
#include "Platform/ui/HitTest.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/KeyEquivalents.h"
#include "Platform/ui/NativeTextView.h"
#include "Platform/ui/PopUpMenu.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Window.h"
#include "Platform/ui/WindowChrome.h"

#include <algorithm>
#include <cmath>

namespace dravel::platform::ui {

WindowInput::WindowInput(Window& window)
    : window_(window), navigation_(window, [this](std::uint64_t control) { popUp(control); }) {}

WindowInput::~WindowInput() = default;

PopUpMenu* WindowInput::openMenu() const { return menu_ && menu_->isOpen() ? menu_.get() : nullptr; }

Point WindowInput::contentPoint(Point framePoint) const {
    return Point{framePoint.x, framePoint.y - WindowChrome::titleBarHeight(window_)};
}

std::vector<std::uint64_t> WindowInput::nodesAt(Point point) const {
    if (!window_.host() || point.y < WindowChrome::titleBarHeight(window_)) return {};
    return HitTest::nodesAt(*window_.host(), contentPoint(point));
}

void WindowInput::settle() const { window_.runtime().flush(); }

bool WindowInput::blockedBySheet() {
    for (Window* w : window_.runtime().windows().all()) {
        if (w->sheetParent() != &window_ || !w->isVisible() || w->isClosed()) continue;
        // The window waits for its sheet: the sheet comes to the front instead.
        w->makeKeyAndOrderFront();
        return true;
    }
    return false;
}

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
    if (blockedBySheet()) return Outcome::handled;
    if (!window_.isNonActivating() && !window_.isKey()) window_.makeKey();
    pressed_.reset();
    if (button != Button::primary || !window_.host()) return Outcome::handled;
    ViewHost& host = *window_.host();
    const auto chain = nodesAt(point);
    const Node* control = nullptr;
    std::uint64_t controlId = 0;
    for (std::uint64_t id : chain) {
        const Node* n = host.node(id);
        if (n && FocusOrder::reactsToInput(*n)) {
            control = n;
            controlId = id;
            break;
        }
    }
    if (!control) {
        // A press beside every control takes the focus from the one that had it.
        navigation_.focus(std::nullopt, false);
        // A row of a list selects itself on the click.
        for (std::uint64_t id : chain)
            if (const Node* n = host.node(id); n && n->kind == NodeKind::list && FocusOrder::isFocusable(*n)) {
                navigation_.focus(id, false);
                pressed_ = Press{chain.front(), id, FocusOrder::fingerprint(*n)};
                break;
            }
        settle();
        return Outcome::handled;
    }
    if (!control->resolved.enabled) return Outcome::handled;
    if (control->kind == NodeKind::slider) {
        navigation_.focus(controlId, false);
        draggedSlider_ = controlId;
        dragSlider(controlId, point);
        return Outcome::handled;
    }
    // A press in a field focuses it for typing; on another control it moves
    // the focus there without a ring, so that Tab goes on from it.
    navigation_.focus(controlId, FocusOrder::isTextField(*control));
    if (!FocusOrder::isTextField(*control)) {
        Press press{controlId, controlId, FocusOrder::fingerprint(*control)};
        press.popsUp = FocusOrder::popsUpChoices(*control);
        if (control->kind == NodeKind::picker && !press.popsUp) {
            const Point p = contentPoint(point);
            for (const auto& option : ControlGeometry::pickerOptions(*control, window_.runtime().measurer()))
                if (option.rect.contains(p)) press.option = option.child;
            if (!press.option) press.target = 0;
        }
        if (press.target != 0) pressed_ = press;
    }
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
    const std::optional<Press> press = pressed_;
    pressed_.reset();
    if (!press || window_.isClosed() || !window_.host()) return;
    ViewHost* host = window_.host();
    // A click counts where it ends on the control it began on, and only
    // while that is still the same control.
    const auto chain = nodesAt(point);
    if (std::find(chain.begin(), chain.end(), press->control) == chain.end()) return;
    const Node* control = host->node(press->control);
    if (!control || FocusOrder::fingerprint(*control) != press->fingerprint || !control->resolved.enabled) return;
    if (press->popsUp) {
        popUp(press->control);
        return;
    }
    if (press->option) {
        if (*press->option >= control->children.size()) return;
        const Node& option = control->children[*press->option];
        (void)NodeRef(host, press->control).pick(firstText(option).empty() ? option.text : firstText(option));
        return;
    }
    if (std::find(chain.begin(), chain.end(), press->target) == chain.end()) return;
    (void)NodeRef(host, press->target).click();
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
    if (!window_.host() || blockedBySheet()) return;
    ViewHost* host = window_.host();
    for (std::uint64_t id : nodesAt(point)) {
        const Node* n = host->node(id);
        if (!n || n->kind != NodeKind::scrollView) continue;
        // The layout keeps the offset within the content.
        (void)NodeRef(host, id).scroll(Point{n->scrollOffset.x + delta.x, std::max(0.0, n->scrollOffset.y + delta.y)});
        return;
    }
}

void WindowInput::popUp(std::uint64_t control) {
    // One list at a time: the one open goes first.
    if (menu_) {
        const bool same = menu_->isOpen() && menu_->control() == control;
        menu_->close();
        menu_.reset();
        if (same) return;
    }
    menu_ = PopUpMenu::open(window_, control);
    settle();
}

bool WindowInput::keyPressed(const KeyPress& key) {
    if (window_.isClosed()) return false;
    if (blockedBySheet()) return false;
    if (window_.runtime().monitorKey(window_, key)) return true;
    const unsigned commandLike = KeyModifier::command | KeyModifier::control;
    if ((key.modifiers & commandLike) && !key.key.empty()) {
        if (performKeyEquivalent(window_, key.key, key.modifiers)) return true;
        // Select All in the focused field, where no button took the key.
        const unsigned held = key.modifiers & (commandLike | KeyModifier::option | KeyModifier::shift);
        if (key.key == "a" && (held == KeyModifier::command || held == KeyModifier::control))
            return navigation_.selectAll();
        return false;
    }
    // A text view of the platform's own types what reaches it.
    if (window_.runtime().nativeTextViewHost().keyPressed(&window_, key)) return true;
    return navigation_.keyPressed(key);
}

}  // namespace dravel::platform::ui
