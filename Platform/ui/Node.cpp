#include "Platform/ui/Node.h"
#include "Platform/ui/Views.h"

#include <algorithm>

namespace dravel::platform::ui {

std::string toString(NodeKind kind) {
    static const char* names[] = {"empty", "component", "vstack", "hstack", "zstack", "group", "forEach",
                                  "scrollView", "form", "section", "flow", "grid", "absolute", "text", "symbol",
                                  "image", "label", "spacer", "divider", "progress", "shape", "button",
                                  "link", "toggle", "slider", "picker", "menu", "textField", "secureField",
                                  "list", "chart", "canvas"};
    return names[static_cast<int>(kind)];
}

NodeBehavior& Node::behave() {
    if (!behavior) behavior = std::make_shared<NodeBehavior>();
    return *behavior;
}

#define DRAVEL_UI_MOD(signature, expr) \
    Node Node::signature&& {            \
        modifiers.emplace_back(expr);   \
        return std::move(*this);        \
    }

DRAVEL_UI_MOD(padding(double amount), (mod::Padding{allEdges, amount}))
DRAVEL_UI_MOD(padding(Edges edges, double amount), (mod::Padding{edges.bits, amount}))
DRAVEL_UI_MOD(frame(std::optional<double> width, std::optional<double> height, Alignment a),
              (mod::Frame{width, height, a}))
DRAVEL_UI_MOD(frame(mod::FlexFrame f), (f))
DRAVEL_UI_MOD(maxWidth(double w, Alignment a), (mod::FlexFrame{{}, {}, w, {}, {}, {}, a}))
DRAVEL_UI_MOD(fixedSize(bool horizontal, bool vertical), (mod::FixedSize{horizontal, vertical}))
DRAVEL_UI_MOD(layoutPriority(double p), (mod::LayoutPriority{p}))
DRAVEL_UI_MOD(pinned(Rect f), (mod::Pinned{f}))
DRAVEL_UI_MOD(background(Node node, Alignment a), (mod::Background{std::make_shared<Node>(std::move(node)), a}))
DRAVEL_UI_MOD(overlay(Node node, Alignment a), (mod::Overlay{std::make_shared<Node>(std::move(node)), a}))
DRAVEL_UI_MOD(opacity(double o), (mod::Opacity{o}))
DRAVEL_UI_MOD(offset(double x, double y), (mod::Offset{x, y}))
DRAVEL_UI_MOD(scaleEffect(double s, UnitPoint anchor), (mod::Scale{s, s, anchor}))
DRAVEL_UI_MOD(rotationEffect(double degrees, UnitPoint anchor), (mod::Rotation{degrees, anchor}))
DRAVEL_UI_MOD(shadow(Color color, double radius, double x, double y), (mod::ShadowMod{color, radius, x, y}))
DRAVEL_UI_MOD(clipShape(Shape s), (mod::Clip{s}))
DRAVEL_UI_MOD(hidden(), (mod::Hidden{}))
DRAVEL_UI_MOD(font(Font f), (mod::FontMod{f}))
DRAVEL_UI_MOD(foregroundStyle(Paint p), (mod::Foreground{std::move(p)}))
DRAVEL_UI_MOD(tint(Color c), (mod::Tint{c}))
DRAVEL_UI_MOD(lineLimit(std::optional<int> n), (mod::LineLimit{n}))
DRAVEL_UI_MOD(truncationMode(TruncationMode m), (mod::Truncation{m}))
DRAVEL_UI_MOD(multilineTextAlignment(HorizontalAlignment a), (mod::MultilineAlignment{a}))
DRAVEL_UI_MOD(disabled(bool d), (mod::Disabled{d}))
DRAVEL_UI_MOD(controlSize(ControlSize s), (mod::ControlSizeMod{s}))
DRAVEL_UI_MOD(buttonStyle(ButtonStyle s), (mod::ButtonStyleMod{s}))
DRAVEL_UI_MOD(toggleStyle(ToggleStyle s), (mod::ToggleStyleMod{s}))
DRAVEL_UI_MOD(pickerStyle(PickerStyle s), (mod::PickerStyleMod{s}))
DRAVEL_UI_MOD(textFieldStyle(TextFieldStyle s), (mod::TextFieldStyleMod{s}))
DRAVEL_UI_MOD(menuStyle(MenuStyle s), (mod::MenuStyleMod{s}))
DRAVEL_UI_MOD(menuIndicator(bool visible), (mod::MenuIndicatorMod{visible}))
DRAVEL_UI_MOD(progressViewStyle(ProgressStyle s), (mod::ProgressStyleMod{s}))
DRAVEL_UI_MOD(labelStyle(LabelStyle s), (mod::LabelStyleMod{s}))
DRAVEL_UI_MOD(labelsHidden(), (mod::LabelsHidden{}))
DRAVEL_UI_MOD(environment(std::string key, AnyValue value), (mod::Environment{std::move(key), std::move(value)}))
DRAVEL_UI_MOD(preferredColorScheme(ColorScheme s), (mod::ColorSchemeMod{s}))
DRAVEL_UI_MOD(help(std::string text), (mod::Help{std::move(text)}))
DRAVEL_UI_MOD(accessibilityLabel(std::string text), (mod::AccessibilityLabel{std::move(text)}))
DRAVEL_UI_MOD(accessibilityHidden(bool h), (mod::AccessibilityHidden{h}))
DRAVEL_UI_MOD(accessibilityIdentifier(std::string id), (mod::Identifier{std::move(id)}))
DRAVEL_UI_MOD(id(AnyValue value), (mod::Id{std::move(value)}))
DRAVEL_UI_MOD(tag(AnyValue value), (mod::Tag{std::move(value)}))
DRAVEL_UI_MOD(keyboardShortcut(std::string key, unsigned modifierFlags), (mod::KeyboardShortcut{std::move(key), modifierFlags}))
DRAVEL_UI_MOD(contentShape(Shape s), (mod::ContentShape{s}))
DRAVEL_UI_MOD(focusRingArea(Shape s), (mod::FocusRingArea{s}))
DRAVEL_UI_MOD(focusRingOnArea(), (mod::FocusRingOnArea{}))
DRAVEL_UI_MOD(transition(Transition t), (mod::TransitionMod{std::move(t)}))
DRAVEL_UI_MOD(animation(std::optional<Animation> a, AnyValue value), (mod::AnimationMod{a, std::move(value)}))
DRAVEL_UI_MOD(onAppear(std::function<void()> f), (mod::OnAppear{std::move(f)}))
DRAVEL_UI_MOD(onDisappear(std::function<void()> f), (mod::OnDisappear{std::move(f)}))
DRAVEL_UI_MOD(task(TaskBody body), (mod::Task{AnyValue(0), std::make_shared<const TaskBody>(std::move(body))}))
DRAVEL_UI_MOD(task(AnyValue id, TaskBody body), (mod::Task{std::move(id), std::make_shared<const TaskBody>(std::move(body))}))
DRAVEL_UI_MOD(onChange(AnyValue value, std::function<void(const AnyValue&, const AnyValue&)> f, bool initial),
              (mod::OnChange{std::move(value), std::move(f), initial}))
DRAVEL_UI_MOD(onHover(std::function<void(bool)> f), (mod::OnHover{std::move(f)}))
DRAVEL_UI_MOD(onTapGesture(std::function<void()> f, int count), (mod::OnTap{std::move(f), count}))
DRAVEL_UI_MOD(contextMenu(std::vector<Node> items),
              (mod::ContextMenu{std::make_shared<const Node>(detail::container(NodeKind::group, std::move(items)))}))
DRAVEL_UI_MOD(onFrameChange(std::function<void(Rect)> f), (mod::OnFrameChange{std::move(f)}))
DRAVEL_UI_MOD(sheet(Binding<bool> isPresented, Node content, std::function<void()> onDismiss),
              (mod::Sheet{std::move(isPresented), std::make_shared<Node>(std::move(content)), std::move(onDismiss)}))
#undef DRAVEL_UI_MOD

Node Node::background(Paint paint, Shape s) && {
    Node shapeNode;
    shapeNode.kind = NodeKind::shape;
    shapeNode.shape = s;
    shapeNode.fillPaint = std::move(paint);
    return std::move(*this).background(std::move(shapeNode));
}

Node Node::onSubmit(std::function<void()> f) && {
    behave().onSubmit = std::move(f);
    return std::move(*this);
}

Node Node::resizable() && {
    flag = true;
    return std::move(*this);
}

Node Node::fill(Paint p) && {
    fillPaint = std::move(p);
    return std::move(*this);
}

Node Node::stroke(Paint p, double width) && {
    return std::move(*this).stroke(std::move(p), StrokeStyle{.lineWidth = width});
}

Node Node::stroke(Paint p, StrokeStyle style) && {
    strokePaint = std::move(p);
    strokeStyle = std::move(style);
    return std::move(*this);
}

std::string Node::identifier() const {
    auto* m = findModifier<mod::Identifier>();
    return m ? m->text : std::string();
}

std::optional<AnyValue> Node::tagValue() const {
    if (auto* m = findModifier<mod::Tag>()) return m->value;
    if (key) return key;
    return std::nullopt;
}

// Builders.

namespace detail {
Node container(NodeKind kind, std::vector<Node> children) {
    Node n;
    n.kind = kind;
    n.children = std::move(children);
    return n;
}
}  // namespace detail

Node VStack(VStackProps props, std::vector<Node> children) {
    Node n = detail::container(NodeKind::vstack, std::move(children));
    n.alignment.horizontal = props.alignment;
    if (props.spacing) n.spacing = *props.spacing;
    return n;
}

Node HStack(HStackProps props, std::vector<Node> children) {
    Node n = detail::container(NodeKind::hstack, std::move(children));
    n.alignment.vertical = props.alignment;
    if (props.spacing) n.spacing = *props.spacing;
    return n;
}

Node ZStack(Alignment alignment, std::vector<Node> children) {
    Node n = detail::container(NodeKind::zstack, std::move(children));
    n.alignment = alignment;
    return n;
}

Node Group(std::vector<Node> children) { return detail::container(NodeKind::group, std::move(children)); }
Node Form(std::vector<Node> children) { return detail::container(NodeKind::form, std::move(children)); }

Node Section(std::string header, std::vector<Node> children, std::string footer) {
    Node n = detail::container(NodeKind::section, std::move(children));
    n.text = std::move(header);
    n.detail = std::move(footer);
    return n;
}

Node ScrollView(ScrollAxis axis, Node content) {
    Node n;
    n.kind = NodeKind::scrollView;
    n.scrollAxis = axis;
    n.children.push_back(std::move(content));
    return n;
}

Node Flow(FlowProps props, std::vector<Node> children) {
    Node n = detail::container(NodeKind::flow, std::move(children));
    n.spacing = props.horizontalSpacing;
    n.value = props.verticalSpacing;
    n.alignment.horizontal = props.alignment;
    n.alignment.vertical = props.rowAlignment;
    n.flowOverflow = props.overflow;
    n.flowSizing = props.sizing;
    return n;
}

Node Grid(GridProps props, std::vector<Node> children) {
    Node n = detail::container(NodeKind::grid, std::move(children));
    n.lower = props.minimumColumnWidth;
    n.spacing = props.horizontalSpacing;
    n.value = props.verticalSpacing;
    n.alignment = props.alignment;
    return n;
}

Node Absolute(std::vector<Node> children) { return detail::container(NodeKind::absolute, std::move(children)); }

Node If(bool condition, Node then, Node otherwise) {
    Node n;
    n.kind = NodeKind::group;
    n.key = AnyValue(condition);
    n.children.push_back(condition ? std::move(then) : std::move(otherwise));
    return n;
}

Node Text(std::string text) {
    Node n;
    n.kind = NodeKind::text;
    n.text = std::move(text);
    return n;
}

Node Text(std::vector<TextRun> runs) {
    Node n = Text(joinedText(runs));
    n.behave().runs = std::move(runs);
    return n;
}

Node MarkdownText(std::string_view text) {
    std::vector<TextRun> runs = inlineMarkdownRuns(text);
    const bool styled = std::any_of(runs.begin(), runs.end(), [](const TextRun& r) { return r.code; });
    return styled ? Text(std::move(runs)) : Text(joinedText(runs));
}

Node Symbol(std::string systemName) {
    Node n;
    n.kind = NodeKind::symbol;
    n.text = std::move(systemName);
    return n;
}

Node Image(std::string name) {
    Node n;
    n.kind = NodeKind::image;
    n.text = std::move(name);
    return n;
}

Node Image(std::shared_ptr<const platform::Bitmap> pixels) {
    Node n;
    n.kind = NodeKind::image;
    n.bitmap = std::move(pixels);
    return n;
}

Node Label(std::string title, std::string systemImage) {
    Node n;
    n.kind = NodeKind::label;
    n.text = std::move(title);
    n.detail = std::move(systemImage);
    return n;
}

Node Spacer(std::optional<double> minLength) {
    Node n;
    n.kind = NodeKind::spacer;
    n.value = minLength.value_or(8);
    return n;
}

Node Divider() {
    Node n;
    n.kind = NodeKind::divider;
    return n;
}

Node ProgressView(std::optional<double> fraction, std::string label) {
    Node n;
    n.kind = NodeKind::progress;
    n.fraction = fraction;
    n.detail = std::move(label);
    n.progressStyle = fraction ? ProgressStyle::linear : ProgressStyle::spinner;
    return n;
}

static Node shapeNode(Shape s) {
    Node n;
    n.kind = NodeKind::shape;
    n.shape = s;
    return n;
}
Node Rectangle() { return shapeNode(Shape::rectangle()); }
Node RoundedRectangle(double r, bool continuous) { return shapeNode(Shape::roundedRectangle(r, continuous)); }
Node Capsule() { return shapeNode(Shape::capsule()); }
Node Circle() { return shapeNode(Shape::circle()); }
Node Ellipse() { return shapeNode(Shape::ellipse()); }

Node Button(std::string title, std::function<void()> action) { return Button(Text(std::move(title)), std::move(action)); }

Node Button(Node label, std::function<void()> action) {
    Node n;
    n.kind = NodeKind::button;
    n.children.push_back(std::move(label));
    n.behave().action = std::move(action);
    return n;
}

Node Link(std::string title, std::string url) {
    Node n;
    n.kind = NodeKind::link;
    n.text = std::move(title);
    n.detail = std::move(url);
    return n;
}

Node Toggle(std::string title, Binding<bool> isOn) {
    Node n;
    n.kind = NodeKind::toggle;
    n.text = std::move(title);
    n.behave().isOn = std::move(isOn);
    return n;
}

Node Slider(Binding<double> value, double lower, double upper, double step, std::vector<double> ticks) {
    Node n;
    n.kind = NodeKind::slider;
    n.lower = lower;
    n.upper = upper;
    n.step = step;
    n.behave().number = std::move(value);
    n.behave().ticks = std::move(ticks);
    return n;
}

Node PickerErased(std::string title, Binding<AnyValue> selection, std::vector<Node> options) {
    Node n = detail::container(NodeKind::picker, std::move(options));
    n.text = std::move(title);
    n.behave().selection = std::move(selection);
    return n;
}

Node Menu(std::string title, std::vector<Node> items) { return Menu(Text(std::move(title)), std::move(items)); }

Node Menu(Node label, std::vector<Node> items) {
    Node n;
    n.kind = NodeKind::menu;
    n.children.reserve(items.size() + 1);
    n.children.push_back(std::move(label));
    for (auto& i : items) n.children.push_back(std::move(i));
    return n;
}

Node TextField(std::string placeholder, Binding<std::string> text, std::function<void(bool)> onEditingChanged) {
    Node n;
    n.kind = NodeKind::textField;
    n.detail = std::move(placeholder);
    n.behave().text = std::move(text);
    n.behave().onEditingChanged = std::move(onEditingChanged);
    return n;
}

Node TextEditor(Binding<std::string> text) {
    Node n = TextField(std::string(), std::move(text));
    n.flag = true;  // many lines
    return n;
}

Node SecureField(std::string placeholder, Binding<std::string> text) {
    Node n = TextField(std::move(placeholder), std::move(text));
    n.kind = NodeKind::secureField;
    return n;
}

Node ListErased(std::optional<Binding<AnyValue>> selection, std::vector<Node> rows) {
    Node n = detail::container(NodeKind::list, std::move(rows));
    if (selection) n.behave().selection = std::move(*selection);
    return n;
}

Node Chart(std::vector<ChartMark> marks, ChartConfig config) {
    Node n;
    n.kind = NodeKind::chart;
    n.behave().marks = std::move(marks);
    n.behave().chart = config;
    return n;
}

Node CanvasView(DrawFunction draw, MeasureFunction measure) {
    Node n;
    n.kind = NodeKind::canvas;
    n.behave().draw = std::move(draw);
    n.behave().measure = std::move(measure);
    return n;
}

Node View(std::string typeName, std::function<Node(ViewContext&)> body) {
    Node n;
    n.kind = NodeKind::component;
    n.typeName = std::move(typeName);
    n.behave().body = std::move(body);
    return n;
}

std::string firstText(const Node& n) {
    if (n.kind == NodeKind::text || n.kind == NodeKind::label || n.kind == NodeKind::link) return n.text;
    for (const auto& c : n.children) {
        auto t = firstText(c);
        if (!t.empty()) return t;
    }
    return {};
}

std::vector<const Node*> taggedChildren(const Node& n) {
    std::vector<const Node*> out;
    for (const auto& c : n.children) {
        if (c.tagValue()) {
            out.push_back(&c);
        } else if (c.kind == NodeKind::forEach || c.kind == NodeKind::group || c.kind == NodeKind::section) {
            auto inner = taggedChildren(c);
            out.insert(out.end(), inner.begin(), inner.end());
        }
    }
    return out;
}

}  // namespace dravel::platform::ui
