#include "Platform/ui/Inspector.h"

#include "Platform/ui/TextMeasurer.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Window.h"

namespace dravel::platform::ui {

std::string toString(Role r) {
    static const char* names[] = {"group", "staticText", "image", "button", "link", "checkBox", "switch", "slider",
                                  "popUpButton", "segmentedControl", "radioGroup", "menuButton", "menuItem",
                                  "textField", "secureTextField", "list", "row", "scrollArea", "progressIndicator",
                                  "busyIndicator", "divider", "chart", "custom", "unknown"};
    return names[static_cast<int>(r)];
}

Role roleOf(const Node& n) {
    switch (n.kind) {
    case NodeKind::text: return Role::staticText;
    case NodeKind::symbol:
    case NodeKind::image: return Role::image;
    case NodeKind::label: return Role::staticText;
    case NodeKind::button: return n.resolved.inMenu ? Role::menuItem : Role::button;
    case NodeKind::link: return Role::link;
    case NodeKind::toggle:
        return n.resolved.toggleStyle == ToggleStyle::checkbox ? Role::checkBox
               : n.resolved.toggleStyle == ToggleStyle::button ? Role::button
                                                                : Role::switchControl;
    case NodeKind::slider: return Role::slider;
    case NodeKind::picker:
        switch (n.resolved.pickerStyle) {
        case PickerStyle::segmented: return Role::segmentedControl;
        case PickerStyle::radioGroup:
        case PickerStyle::inline_: return Role::radioGroup;
        default: return Role::popUpButton;
        }
    case NodeKind::menu: return n.resolved.inMenu ? Role::menuItem : Role::menuButton;
    case NodeKind::textField: return Role::textField;
    case NodeKind::secureField: return Role::secureTextField;
    case NodeKind::list: return Role::list;
    case NodeKind::scrollView: return Role::scrollArea;
    case NodeKind::progress: return n.fraction ? Role::progressIndicator : Role::busyIndicator;
    case NodeKind::divider: return Role::divider;
    case NodeKind::chart: return Role::chart;
    case NodeKind::canvas: return Role::custom;
    case NodeKind::empty:
    case NodeKind::spacer: return Role::unknown;
    default: return Role::group;
    }
}

std::string description(InteractionError e) {
    switch (e) {
    case InteractionError::notFound: return "The view is no longer on screen.";
    case InteractionError::disabled: return "The control is disabled.";
    case InteractionError::hidden: return "The view is hidden.";
    case InteractionError::notInteractive: return "The view does not respond to this action.";
    case InteractionError::noSuchOption: return "The control has no such option.";
    }
    return "Unknown interaction error.";
}

namespace {
std::string labelText(const Node& n) {
    if (auto* a = n.findModifier<mod::AccessibilityLabel>()) return a->text;
    return {};
}
}  // namespace

bool Query::matches(const Node& n) const {
    if (identifier && n.identifier() != *identifier) return false;
    if (kind && n.kind != *kind) return false;
    if (role && roleOf(n) != *role) return false;
    if (typeName && (n.kind != NodeKind::component || n.typeName != *typeName)) return false;
    if (symbol) {
        bool ok = (n.kind == NodeKind::symbol && n.text == *symbol) || (n.kind == NodeKind::label && n.detail == *symbol);
        if (!ok) return false;
    }
    if (text) {
        bool ok = false;
        switch (n.kind) {
        case NodeKind::text:
        case NodeKind::link:
        case NodeKind::label:
        case NodeKind::toggle:
        case NodeKind::picker:
        case NodeKind::section: ok = n.text == *text || (!n.displayText.empty() && n.displayText == *text); break;
        case NodeKind::textField:
        case NodeKind::secureField: ok = n.detail == *text; break;
        default: break;
        }
        if (!ok) ok = labelText(n) == *text;
        if (!ok) return false;
    }
    return true;
}

// NodeRef

const Node* NodeRef::node() const { return host_ ? host_->node(identity_) : nullptr; }
Window* NodeRef::window() const { return host_ ? host_->window() : nullptr; }
NodeKind NodeRef::kind() const {
    auto* n = node();
    return n ? n->kind : NodeKind::empty;
}
Role NodeRef::role() const {
    auto* n = node();
    return n ? roleOf(*n) : Role::unknown;
}

std::string NodeRef::text() const {
    auto* n = node();
    if (!n) return {};
    switch (n->kind) {
    case NodeKind::text:
    case NodeKind::link: return n->displayText.empty() && !n->text.empty() ? n->text : n->displayText;
    case NodeKind::textField: return n->behavior && n->behavior->text.get ? n->behavior->text.get() : std::string();
    case NodeKind::secureField: {
        // Never the secret itself: one bullet per character, as drawn.
        if (!n->behavior || !n->behavior->text.get) return {};
        auto value = n->behavior->text.get();
        auto bounds = host_->runtime().measurer().characterBoundaries(value);
        std::string out;
        for (std::size_t i = 1; i < bounds.size(); ++i) out += "\u2022";
        return out;
    }
    case NodeKind::picker: {
        if (!n->behavior || !n->behavior->selection.get) return {};
        auto sel = n->behavior->selection.get();
        for (const auto& o : n->children)
            if (auto tag = o.tagValue(); tag && *tag == sel) return firstText(o);
        return {};
    }
    default: return firstText(*n);
    }
}

std::string NodeRef::title() const {
    auto* n = node();
    if (!n) return {};
    if (n->kind == NodeKind::button || n->kind == NodeKind::menu) return firstText(*n);
    return n->text;
}
std::string NodeRef::identifier() const {
    auto* n = node();
    return n ? n->identifier() : std::string();
}
std::string NodeRef::accessibilityLabel() const {
    auto* n = node();
    return n ? labelText(*n) : std::string();
}
std::string NodeRef::helpText() const {
    for (std::uint64_t id = identity_; id != 0 && host_; id = host_->parentOf(id)) {
        auto* n = host_->node(id);
        if (!n) break;
        if (auto* h = n->findModifier<mod::Help>()) return h->text;
    }
    return {};
}
std::string NodeRef::symbolName() const {
    auto* n = node();
    if (!n) return {};
    if (n->kind == NodeKind::symbol) return n->text;
    if (n->kind == NodeKind::label) return n->detail;
    return {};
}
Font NodeRef::font() const {
    auto* n = node();
    return n ? n->resolved.font : Font{};
}
RGBA NodeRef::foreground() const {
    auto* n = node();
    if (!n) return {};
    return resolve(n->resolved.foreground, n->resolved.scheme, n->resolved.tint);
}
Rect NodeRef::frame() const {
    auto* n = node();
    if (!n) return Rect::null();
    return n->identifiedRect.isNull() ? n->rect : n->identifiedRect;
}
Rect NodeRef::screenFrame() const {
    Rect f = frame();
    if (f.isNull()) return f;
    Window* w = window();
    if (!w) return f;
    Rect content = w->contentRect();
    return Rect(content.minX() + f.minX(), content.maxY() - f.maxY(), f.width(), f.height());
}
double NodeRef::opacity() const {
    double o = 1;
    for (std::uint64_t id = identity_; id != 0 && host_; id = host_->parentOf(id)) {
        auto* n = host_->node(id);
        if (!n) break;
        for (const auto& m : n->modifiers)
            if (auto* op = std::get_if<mod::Opacity>(&m)) o *= op->value;
    }
    return o;
}
bool NodeRef::isEnabled() const {
    auto* n = node();
    return n && n->resolved.enabled;
}
bool NodeRef::isHidden() const {
    auto* n = node();
    if (!n) return true;
    if (n->resolved.inMenu || n->resolved.accessibilityHidden || n->rect.isNull()) return true;
    for (std::uint64_t id = identity_; id != 0; id = host_->parentOf(id)) {
        auto* a = host_->node(id);
        if (!a) break;
        if (a->findModifier<mod::Hidden>()) return true;
    }
    if (opacity() <= 0) return true;
    Window* w = window();
    return w && !w->isVisible();
}
bool NodeRef::isTruncated() const {
    auto* n = node();
    return n && n->truncated;
}
bool NodeRef::isOn() const {
    auto* n = node();
    return n && n->kind == NodeKind::toggle && n->behavior && n->behavior->isOn.get && n->behavior->isOn.get();
}
double NodeRef::value() const {
    auto* n = node();
    if (!n) return 0;
    if (n->kind == NodeKind::slider && n->behavior && n->behavior->number.get) return n->behavior->number.get();
    if (n->kind == NodeKind::progress) return n->fraction.value_or(0);
    return 0;
}
bool NodeRef::isSelected() const {
    auto* n = node();
    if (!n) return false;
    if (n->kind == NodeKind::toggle) return isOn();
    // An option of a picker or a row of a list: compare its tag with the selection.
    std::optional<AnyValue> tag = n->tagValue();
    for (std::uint64_t id = host_->parentOf(identity_); id != 0; id = host_->parentOf(id)) {
        auto* a = host_->node(id);
        if (!a) break;
        if ((a->kind == NodeKind::picker || a->kind == NodeKind::list) && a->behavior && a->behavior->selection.get) {
            return tag && *tag == a->behavior->selection.get();
        }
        if (!tag) tag = a->tagValue();
    }
    return false;
}
bool NodeRef::isHovered() const { return host_ && host_->isHovered(identity_); }

std::vector<NodeRef> NodeRef::children() const {
    std::vector<NodeRef> out;
    if (auto* n = node())
        for (const auto& c : n->children) out.emplace_back(host_, c.identity);
    return out;
}

std::vector<NodeRef> NodeRef::findAll(const Query& q) const {
    std::vector<NodeRef> out;
    auto* n = node();
    if (!n) return out;
    auto visit = [&](auto& self, const Node& x) -> void {
        if (q.matches(x)) out.emplace_back(host_, x.identity);
        for (const auto& m : x.modifiers) {
            if (auto* b = std::get_if<mod::Background>(&m)) self(self, *b->node);
            else if (auto* o = std::get_if<mod::Overlay>(&m)) self(self, *o->node);
        }
        for (const auto& c : x.children) self(self, c);
    };
    visit(visit, *n);
    return out;
}

std::optional<NodeRef> NodeRef::find(const Query& q) const {
    auto all = findAll(q);
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::vector<std::string> NodeRef::options() const {
    std::vector<std::string> out;
    auto* n = node();
    if (!n) return out;
    std::size_t start = n->kind == NodeKind::menu ? 1 : 0;
    for (std::size_t i = start; i < n->children.size(); ++i) {
        const Node& c = n->children[i];
        if (c.kind == NodeKind::divider) continue;
        auto t = firstText(c);
        if (c.kind == NodeKind::group || c.kind == NodeKind::forEach) {
            for (const auto& g : c.children) out.push_back(firstText(g));
        } else {
            out.push_back(t);
        }
    }
    return out;
}

void NodeRef::settle() const {
    if (host_) host_->runtime().flush();
}

InteractionResult NodeRef::checkUsable(const Node*& n) const {
    n = node();
    if (!n) return std::unexpected(InteractionError::notFound);
    if (!n->resolved.enabled) return std::unexpected(InteractionError::disabled);
    return {};
}

InteractionResult NodeRef::click() const {
    const Node* n = nullptr;
    if (auto r = checkUsable(n); !r) return r;
    if (!n->resolved.inMenu && isHidden()) return std::unexpected(InteractionError::hidden);
    // The nearest node that reacts to a click: the node itself or an ancestor.
    for (std::uint64_t id = identity_; id != 0; id = host_->parentOf(id)) {
        const Node* a = host_->node(id);
        if (!a) break;
        if (!a->resolved.enabled) return std::unexpected(InteractionError::disabled);
        if (auto* tap = a->findModifier<mod::OnTap>(); tap && tap->action) {
            tap->action();
            settle();
            return {};
        }
        switch (a->kind) {
        case NodeKind::button:
            if (a->behavior && a->behavior->action) a->behavior->action();
            settle();
            return {};
        case NodeKind::link:
            host_->runtime().openURL(a->detail);
            settle();
            return {};
        case NodeKind::toggle: return NodeRef(host_, id).toggle();
        default: break;
        }
        // A row of a list selects itself.
        std::uint64_t parent = host_->parentOf(id);
        const Node* p = parent ? host_->node(parent) : nullptr;
        while (p && (p->kind == NodeKind::forEach || p->kind == NodeKind::group || p->kind == NodeKind::section)) {
            parent = host_->parentOf(parent);
            p = parent ? host_->node(parent) : nullptr;
        }
        if (p && p->kind == NodeKind::list && p->behavior && p->behavior->selection.set) {
            if (auto tag = a->tagValue()) {
                p->behavior->selection.set(*tag);
                settle();
                return {};
            }
        }
    }
    return std::unexpected(InteractionError::notInteractive);
}

InteractionResult NodeRef::toggle() const {
    const Node* n = nullptr;
    if (auto r = checkUsable(n); !r) return r;
    if (n->kind != NodeKind::toggle || !n->behavior || !n->behavior->isOn.set)
        return std::unexpected(InteractionError::notInteractive);
    n->behavior->isOn.set(!n->behavior->isOn.get());
    settle();
    return {};
}

InteractionResult NodeRef::pick(const std::string& option) const {
    const Node* n = nullptr;
    if (auto r = checkUsable(n); !r) return r;
    if (n->kind == NodeKind::menu) {
        auto item = find(Query::withText(option));
        if (!item) return std::unexpected(InteractionError::noSuchOption);
        return item->click();
    }
    if (n->kind != NodeKind::picker || !n->behavior || !n->behavior->selection.set)
        return std::unexpected(InteractionError::notInteractive);
    for (const auto& o : n->children) {
        auto tag = o.tagValue();
        if (!tag) continue;
        if (firstText(o) == option || tag->text() == option) {
            if (!o.resolved.enabled) return std::unexpected(InteractionError::disabled);
            n->behavior->selection.set(*tag);
            settle();
            return {};
        }
    }
    return std::unexpected(InteractionError::noSuchOption);
}

InteractionResult NodeRef::setValue(double v) const {
    const Node* n = nullptr;
    if (auto r = checkUsable(n); !r) return r;
    if (n->kind != NodeKind::slider || !n->behavior || !n->behavior->number.set)
        return std::unexpected(InteractionError::notInteractive);
    v = std::clamp(v, n->lower, n->upper);
    if (n->step > 0) v = n->lower + std::round((v - n->lower) / n->step) * n->step;
    n->behavior->number.set(v);
    settle();
    return {};
}

InteractionResult NodeRef::type(const std::string& text) const {
    const Node* n = nullptr;
    if (auto r = checkUsable(n); !r) return r;
    if ((n->kind != NodeKind::textField && n->kind != NodeKind::secureField) || !n->behavior ||
        !n->behavior->text.set)
        return std::unexpected(InteractionError::notInteractive);
    auto bounds = host_->runtime().measurer().characterBoundaries(text);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        n = node();  // the tree may have been rebuilt by the previous keystroke
        if (!n) return std::unexpected(InteractionError::notFound);
        if (!n->resolved.enabled) return std::unexpected(InteractionError::disabled);
        std::string value = n->behavior->text.get();
        value.append(text, bounds[i], bounds[i + 1] - bounds[i]);
        n->behavior->text.set(value);
        settle();
    }
    return {};
}

InteractionResult NodeRef::clear() const {
    const Node* n = nullptr;
    if (auto r = checkUsable(n); !r) return r;
    if ((n->kind != NodeKind::textField && n->kind != NodeKind::secureField) || !n->behavior ||
        !n->behavior->text.set)
        return std::unexpected(InteractionError::notInteractive);
    n->behavior->text.set(std::string());
    settle();
    return {};
}

InteractionResult NodeRef::submit() const {
    const Node* n = nullptr;
    if (auto r = checkUsable(n); !r) return r;
    for (std::uint64_t id = identity_; id != 0; id = host_->parentOf(id)) {
        const Node* a = host_->node(id);
        if (!a) break;
        if (a->behavior && a->behavior->onSubmit) {
            a->behavior->onSubmit();
            settle();
            return {};
        }
    }
    return std::unexpected(InteractionError::notInteractive);
}

InteractionResult NodeRef::hover(bool inside) const {
    const Node* n = node();
    if (!n) return std::unexpected(InteractionError::notFound);
    bool handled = false;
    for (std::uint64_t id = identity_; id != 0; id = host_->parentOf(id)) {
        const Node* a = host_->node(id);
        if (!a) break;
        host_->setHovered(id, inside);
        for (const auto& m : a->modifiers)
            if (auto* h = std::get_if<mod::OnHover>(&m); h && h->action) {
                h->action(inside);
                handled = true;
            }
        if (handled) break;
    }
    settle();
    return {};
}

InteractionResult NodeRef::scroll(Point offset) const {
    for (std::uint64_t id = identity_; id != 0; id = host_->parentOf(id)) {
        const Node* a = host_->node(id);
        if (!a) break;
        if (a->kind == NodeKind::scrollView) {
            host_->setScrollOffset(id, offset);
            settle();
            return {};
        }
    }
    return node() ? InteractionResult(std::unexpected(InteractionError::notInteractive))
                  : InteractionResult(std::unexpected(InteractionError::notFound));
}

// Inspector

std::vector<NodeRef> Inspector::findAll(const Query& q) const {
    std::vector<NodeRef> out;
    for (Window* w : runtime_.windows().all()) {
        if (w->isClosed()) continue;
        auto found = findAll(*w, q);
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

std::optional<NodeRef> Inspector::find(const Query& q) const {
    auto all = findAll(q);
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::vector<NodeRef> Inspector::findAll(const Window& window, const Query& q) const {
    if (!window.host()) return {};
    NodeRef root(window.host(), window.host()->root().identity);
    return root.findAll(q);
}

std::optional<NodeRef> Inspector::find(const Window& window, const Query& q) const {
    auto all = findAll(window, q);
    if (all.empty()) return std::nullopt;
    return all.front();
}

void Inspector::flush() const { runtime_.flush(); }
void Inspector::advance(Duration delta) const { runtime_.advance(delta); }

}  // namespace dravel::platform::ui
