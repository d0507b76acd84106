#pragma once

#include "Platform/ui/Node.h"

#include <concepts>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravel::platform::ui {

struct VStackProps {
    HorizontalAlignment alignment = HorizontalAlignment::center;
    std::optional<double> spacing;
};
struct HStackProps {
    VerticalAlignment alignment = VerticalAlignment::center;
    std::optional<double> spacing;
};
// Items left to right, wrapped onto further rows. `alignment` places each
// row within the container; `rowAlignment` places an item within its row's
// height.
struct FlowProps {
    double horizontalSpacing = 6;
    double verticalSpacing = 6;
    HorizontalAlignment alignment = HorizontalAlignment::leading;
    VerticalAlignment rowAlignment = VerticalAlignment::center;
    FlowOverflow overflow = FlowOverflow::clampToRow;
    FlowSizing sizing = FlowSizing::fitRows;
};

// Items in rows of equal columns, as many as fit the width at
// `minimumColumnWidth` or more each with `horizontalSpacing` between them;
// the columns share the width evenly and each row is as tall as its
// tallest item. `alignment` places an item in its cell.
struct GridProps {
    double minimumColumnWidth = 100;
    double horizontalSpacing = 8;
    double verticalSpacing = 8;
    Alignment alignment;
};

namespace detail {
template <typename... C>
std::vector<Node> collect(C&&... c) {
    std::vector<Node> v;
    v.reserve(sizeof...(C));
    (v.push_back(Node(std::forward<C>(c))), ...);
    return v;
}
Node container(NodeKind kind, std::vector<Node> children);
}  // namespace detail

template <typename C>
concept NodeLike = std::same_as<std::decay_t<C>, Node>;

Node VStack(VStackProps props, std::vector<Node> children);
template <NodeLike... C>
Node VStack(VStackProps props, C&&... c) { return VStack(props, detail::collect(std::forward<C>(c)...)); }
template <NodeLike... C>
Node VStack(C&&... c) { return VStack(VStackProps{}, detail::collect(std::forward<C>(c)...)); }

Node HStack(HStackProps props, std::vector<Node> children);
template <NodeLike... C>
Node HStack(HStackProps props, C&&... c) { return HStack(props, detail::collect(std::forward<C>(c)...)); }
template <NodeLike... C>
Node HStack(C&&... c) { return HStack(HStackProps{}, detail::collect(std::forward<C>(c)...)); }

Node ZStack(Alignment alignment, std::vector<Node> children);
template <NodeLike... C>
Node ZStack(Alignment alignment, C&&... c) { return ZStack(alignment, detail::collect(std::forward<C>(c)...)); }
template <NodeLike... C>
Node ZStack(C&&... c) { return ZStack(Alignment{}, detail::collect(std::forward<C>(c)...)); }

Node Group(std::vector<Node> children);
template <NodeLike... C>
Node Group(C&&... c) { return Group(detail::collect(std::forward<C>(c)...)); }

// Grouped form with sections; sections outside a form are plain stacks.
Node Form(std::vector<Node> children);
template <NodeLike... C>
Node Form(C&&... c) { return Form(detail::collect(std::forward<C>(c)...)); }
Node Section(std::string header, std::vector<Node> children, std::string footer = {});

Node ScrollView(ScrollAxis axis, Node content);
inline Node ScrollView(Node content) { return ScrollView(ScrollAxis::vertical, std::move(content)); }
Node Flow(FlowProps props, std::vector<Node> children);
Node Grid(GridProps props, std::vector<Node> children);
// Children placed at the frames given with `pinned(_:)`.
Node Absolute(std::vector<Node> children);

// Children with explicit identity: `idOf(item)` keys each row.
template <typename Items, typename IdFn, typename RowFn>
Node ForEach(const Items& items, IdFn idOf, RowFn row) {
    std::vector<Node> children;
    children.reserve(std::size(items));
    for (const auto& item : items) {
        Node n = row(item);
        n.key = AnyValue(idOf(item));
        children.push_back(std::move(n));
    }
    return detail::container(NodeKind::forEach, std::move(children));
}

// Shows `then` or `otherwise`; the two branches have distinct identities, so
// switching discards the state of the branch left.
Node If(bool condition, Node then, Node otherwise = Node{});

// Leaves.
Node Text(std::string text);
// One paragraph of styled pieces that wrap together; reads as the joined text.
Node Text(std::vector<TextRun> runs);
// A text written with inline Markdown: code spans ("a `/` query") show in
// code style; reads as the text without the backquotes.
Node MarkdownText(std::string_view text);
Node Symbol(std::string systemName);
Node Image(std::string name);
// An image drawn from its pixels (such as an application icon); its natural
// size is the bitmap's size in points. A null bitmap draws nothing.
Node Image(std::shared_ptr<const platform::Bitmap> pixels);
Node Label(std::string title, std::string systemImage);
Node Spacer(std::optional<double> minLength = std::nullopt);
Node Divider();
Node ProgressView(std::optional<double> fraction = std::nullopt, std::string label = {});
Node Rectangle();
Node RoundedRectangle(double cornerRadius, bool continuous = true);
Node Capsule();
Node Circle();
Node Ellipse();

// Controls.
Node Button(std::string title, std::function<void()> action);
Node Button(Node label, std::function<void()> action);
Node Link(std::string title, std::string url);
Node Toggle(std::string title, Binding<bool> isOn);
Node Slider(Binding<double> value, double lower, double upper, double step = 0, std::vector<double> ticks = {});
// Up and down arrows that move the value by `step` within the range; the
// title is its accessibility label (it shows none).
Node Stepper(std::string title, Binding<double> value, double lower, double upper, double step = 1);
Node PickerErased(std::string title, Binding<AnyValue> selection, std::vector<Node> options);
template <typename T>
Node Picker(std::string title, Binding<T> selection, std::vector<Node> options) {
    Binding<AnyValue> erased{[selection] { return AnyValue(selection.get()); },
                             [selection](const AnyValue& v) {
                                 if (auto* t = v.get<T>()) selection.set(*t);
                             }};
    return PickerErased(std::move(title), std::move(erased), std::move(options));
}
Node Menu(std::string title, std::vector<Node> items);
Node Menu(Node label, std::vector<Node> items);
Node TextField(std::string placeholder, Binding<std::string> text,
               std::function<void(bool)> onEditingChanged = {});
Node SecureField(std::string placeholder, Binding<std::string> text);
// A multi-line plain-text editor: its text wraps at its width and grows
// downwards; it draws no border or background of its own. Typing and
// clearing work as in a text field.
Node TextEditor(Binding<std::string> text);
Node ListErased(std::optional<Binding<AnyValue>> selection, std::vector<Node> rows);
inline Node List(std::vector<Node> rows) { return ListErased(std::nullopt, std::move(rows)); }
template <typename T>
Node List(Binding<T> selection, std::vector<Node> rows) {
    Binding<AnyValue> erased{[selection] { return AnyValue(selection.get()); },
                             [selection](const AnyValue& v) {
                                 if (auto* t = v.get<T>()) selection.set(*t);
                             }};
    return ListErased(std::move(erased), std::move(rows));
}
Node Chart(std::vector<ChartMark> marks, ChartConfig config = {});
Node CanvasView(DrawFunction draw, MeasureFunction measure = {});

// A view of its own: `body` runs with the view's context each time the view
// is evaluated; state and models it makes live as long as its identity.
Node View(std::string typeName, std::function<Node(ViewContext&)> body);

}  // namespace dravel::platform::ui
