#pragma once

#include "Platform/ui/Node.h"
#include "Platform/runloop/Clock.h"

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace dravel::platform::ui {

class UIRuntime;
class ViewHost;
class Window;

enum class Role {
    group, staticText, image, button, link, checkBox, switchControl, slider, popUpButton, segmentedControl,
    radioGroup, menuButton, menuItem, textField, secureTextField, list, row, scrollArea, progressIndicator,
    busyIndicator, divider, chart, custom, unknown
};
std::string toString(Role role);
Role roleOf(const Node& n);

enum class InteractionError { notFound, disabled, hidden, notInteractive, noSuchOption };
std::string description(InteractionError error);

using InteractionResult = std::expected<void, InteractionError>;

// What to look for; every field given must match.
struct Query {
    std::optional<std::string> identifier;
    std::optional<std::string> text;  // shown text, title or accessibility label
    std::optional<std::string> symbol;
    std::optional<std::string> typeName;  // a view type made with View(...)
    std::optional<Role> role;
    std::optional<NodeKind> kind;

    static Query id(std::string s) { return Query{.identifier = std::move(s)}; }
    static Query withText(std::string s) { return Query{.text = std::move(s)}; }
    static Query withSymbol(std::string s) { return Query{.symbol = std::move(s)}; }
    static Query ofType(std::string s) { return Query{.typeName = std::move(s)}; }
    static Query withRole(Role r) { return Query{.role = r}; }
    static Query ofKind(NodeKind k) { return Query{.kind = k}; }
    bool matches(const Node& n) const;
};

// A found node, looked up again by identity on every use, so it stays valid
// across re-evaluations while the view keeps its identity.
class NodeRef {
public:
    NodeRef(ViewHost* host, std::uint64_t identity) : host_(host), identity_(identity) {}

    bool exists() const { return node() != nullptr; }
    const Node* node() const;
    ViewHost* host() const { return host_; }
    Window* window() const;
    std::uint64_t identity() const { return identity_; }

    // Reading.
    NodeKind kind() const;
    Role role() const;
    // Text as shown: truncated text, a control's title, a field's value
    // (a secure field's as bullets).
    std::string text() const;
    std::string title() const;
    std::string identifier() const;
    std::string accessibilityLabel() const;
    std::string helpText() const;
    std::string symbolName() const;
    Font font() const;
    RGBA foreground() const;
    Rect frame() const;        // window content coordinates, y down
    Rect screenFrame() const;  // screen coordinates, y up
    double opacity() const;    // own and ancestors' opacity together
    bool isEnabled() const;
    bool isSelected() const;
    bool isHidden() const;
    bool isTruncated() const;
    bool isOn() const;
    double value() const;
    bool isHovered() const;
    std::vector<NodeRef> children() const;
    std::vector<NodeRef> findAll(const Query& q) const;
    std::optional<NodeRef> find(const Query& q) const;
    // The options of a picker or the items of a menu, by title.
    std::vector<std::string> options() const;

    // Acting; each runs the pending re-evaluations afterwards.
    InteractionResult click() const;
    InteractionResult toggle() const;
    InteractionResult pick(const std::string& option) const;
    InteractionResult setValue(double value) const;
    // Types character by character: one binding write per character.
    InteractionResult type(const std::string& text) const;
    InteractionResult clear() const;
    InteractionResult submit() const;
    InteractionResult hover(bool inside) const;
    InteractionResult scroll(Point offset) const;

private:
    InteractionResult checkUsable(const Node*& n) const;
    void settle() const;

    ViewHost* host_;
    std::uint64_t identity_;
};

// Finds nodes across every window, panel and sheet of a runtime.
class Inspector {
public:
    explicit Inspector(UIRuntime& runtime) : runtime_(runtime) {}

    std::vector<NodeRef> findAll(const Query& q) const;
    std::optional<NodeRef> find(const Query& q) const;
    std::vector<NodeRef> findAll(const Window& window, const Query& q) const;
    std::optional<NodeRef> find(const Window& window, const Query& q) const;

    void flush() const;
    void advance(Duration delta) const;

private:
    UIRuntime& runtime_;
};

}  // namespace dravel::platform::ui
