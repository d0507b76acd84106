#pragma once

#include "Platform/ui/AnyValue.h"
#include "Platform/ui/Style.h"
#include "Platform/ui/TextRun.h"
#include "Platform/ui/UITask.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dravel::platform {
struct Bitmap;
}  // namespace dravel::platform

namespace dravel::platform::ui {

class ViewContext;
class Canvas;
struct Node;

inline constexpr double infinity = std::numeric_limits<double>::infinity();

enum class NodeKind {
    empty, component, vstack, hstack, zstack, group, forEach, scrollView, form, section, flow, grid, absolute,
    text, symbol, image, label, spacer, divider, progress, shape, button, link, toggle, slider, picker,
    menu, textField, secureField, list, chart, canvas
};
std::string toString(NodeKind kind);

enum class ButtonStyle { automatic, bordered, borderedProminent, borderless, plain, link };
// Styles that draw the label alone, without a bezel around it.
inline bool isBareButtonStyle(ButtonStyle s) {
    return s == ButtonStyle::borderless || s == ButtonStyle::plain || s == ButtonStyle::link;
}
enum class ToggleStyle { automatic, switchStyle, checkbox, button };
enum class PickerStyle { automatic, menu, segmented, radioGroup, inline_, palette };
enum class ProgressStyle { linear, circular, spinner };
enum class TextFieldStyle { automatic, roundedBorder, plain, squareBorder };
enum class MenuStyle { automatic, button, borderlessButton };
enum class ControlSize { mini, small, regular, large, extraLarge };
enum class LabelStyle { automatic, titleAndIcon, titleOnly, iconOnly };
enum class ScrollAxis { vertical, horizontal, both };
// How a flow container treats an item wider than its row: shrink it to the
// row's width, or keep its ideal width and let it overflow the row alone.
enum class FlowOverflow { clampToRow, overflow };
// What size a flow container reports: the rows it needs (at most the
// proposed width; one row when the width is open), or the proposed width
// itself (when the width is open, items stack one per row; when it is
// infinite, they share one row; either way the widest row's width).
enum class FlowSizing { fitRows, proposedWidth };

// A chart mark: one point of a line, area, bar or point series.
struct ChartMark {
    enum class Kind { line, area, point, bar, rule };
    Kind kind = Kind::line;
    double x = 0;  // seconds since the epoch on a date axis
    double y = 0;
    long series = 0;
    std::optional<Color> color;
    double opacity = 1;
};

// How a line or area joins its points: straight pieces, or a smooth curve
// that never overshoots the points (monotone cubic).
enum class ChartInterpolation { linear, monotone };

struct ChartConfig {
    std::optional<double> yLower, yUpper;
    ChartInterpolation interpolation = ChartInterpolation::linear;
    bool xAxisHidden = false;
    bool yAxisHidden = false;
    bool xIsDate = true;
    int yTickCount = 3;
    bool yAxisLeading = true;
};

// What a custom-drawn node draws with, and how it sizes itself.
using DrawFunction = std::function<void(Canvas&, Rect)>;
using MeasureFunction = std::function<Size(std::optional<double> width, std::optional<double> height)>;

// The behaviour a node carries: built once per evaluation, shared, read-only.
struct NodeBehavior {
    std::function<Node(ViewContext&)> body;  // component
    std::function<void()> action;            // button, link, menu
    Binding<bool> isOn;                      // toggle
    Binding<double> number;                  // slider
    Binding<std::string> text;               // text fields
    std::vector<TextRun> runs;               // text of styled pieces
    Binding<AnyValue> selection;             // picker, list
    std::function<void()> onSubmit;
    std::function<void(bool)> onEditingChanged;
    std::vector<double> ticks;  // slider tick marks
    std::vector<ChartMark> marks;
    ChartConfig chart;
    DrawFunction draw;
    MeasureFunction measure;
};

// Modifiers, in the order they are applied (first is innermost).
namespace mod {
struct Padding { EdgeSet edges = allEdges; double amount = 16; };
struct Frame { std::optional<double> width, height; Alignment alignment; };
struct FlexFrame {
    std::optional<double> minWidth, idealWidth, maxWidth, minHeight, idealHeight, maxHeight;
    Alignment alignment;
};
struct FixedSize { bool horizontal = true, vertical = true; };
struct LayoutPriority { double value = 0; };
struct Background { std::shared_ptr<Node> node; Alignment alignment; };
struct Overlay { std::shared_ptr<Node> node; Alignment alignment; };
struct Opacity { double value = 1; };
struct Offset { double x = 0, y = 0; };
struct Scale { double x = 1, y = 1; UnitPoint anchor; };
struct Rotation { double degrees = 0; UnitPoint anchor; };
struct ShadowMod { Color color = Color::rgb(0, 0, 0, 0.33); double radius = 0, x = 0, y = 0; };
struct Clip { Shape shape; };
struct FontMod { Font font; };
struct Foreground { Paint paint; };
struct Tint { Color color; };
struct LineLimit { std::optional<int> lines; };
struct Truncation { TruncationMode mode = TruncationMode::tail; };
struct MultilineAlignment { HorizontalAlignment alignment; };
struct Disabled { bool value = true; };
struct Help { std::string text; };
struct AccessibilityLabel { std::string text; };
struct AccessibilityHidden { bool value = true; };
struct Hidden {};
struct Identifier { std::string text; };
struct Id { AnyValue value; };
struct Tag { AnyValue value; };
struct TransitionMod { Transition transition; };
struct AnimationMod { std::optional<Animation> animation; AnyValue value; };
struct OnAppear { std::function<void()> action; };
struct OnDisappear { std::function<void()> action; };
struct Task { AnyValue id; std::shared_ptr<const TaskBody> body; };
struct OnChange { AnyValue value; std::function<void(const AnyValue& oldValue, const AnyValue& newValue)> action; bool initial = false; };
struct OnHover { std::function<void(bool)> action; };
struct OnTap { std::function<void()> action; int count = 1; };
struct OnFrameChange { std::function<void(Rect screenFrame)> action; };
struct Sheet { Binding<bool> isPresented; std::shared_ptr<Node> content; std::function<void()> onDismiss; };
// The items a secondary click on the view offers (buttons, toggles,
// dividers and menus, as in a menu), kept as built: they are not part of
// the view tree.
struct ContextMenu { std::shared_ptr<const Node> items; };
struct ControlSizeMod { ControlSize size; };
struct ButtonStyleMod { ButtonStyle style; };
struct ToggleStyleMod { ToggleStyle style; };
struct PickerStyleMod { PickerStyle style; };
struct TextFieldStyleMod { TextFieldStyle style; };
struct MenuStyleMod { MenuStyle style; };
struct MenuIndicatorMod { bool visible = true; };
struct ProgressStyleMod { ProgressStyle style; };
struct LabelStyleMod { LabelStyle style; };
struct LabelsHidden {};
struct Environment { std::string key; AnyValue value; };
struct ColorSchemeMod { ColorScheme scheme; };
struct Pinned { Rect frame; };
struct ContentShape { Shape shape; };
struct KeyboardShortcut { std::string key; unsigned modifiers = 0; };
// A view whose frame, in `shape`, is the focus ring of the controls inside
// it that ask for that (`focusRingOnArea()`).
struct FocusRingArea { Shape shape; };
struct FocusRingOnArea {};
}  // namespace mod

using Modifier = std::variant<
    mod::Padding, mod::Frame, mod::FlexFrame, mod::FixedSize, mod::LayoutPriority, mod::Background, mod::Overlay,
    mod::Opacity, mod::Offset, mod::Scale, mod::Rotation, mod::ShadowMod, mod::Clip, mod::FontMod, mod::Foreground,
    mod::Tint, mod::LineLimit, mod::Truncation, mod::MultilineAlignment, mod::Disabled, mod::Help, mod::ContextMenu,
    mod::AccessibilityLabel, mod::AccessibilityHidden, mod::Hidden, mod::Identifier, mod::Id, mod::Tag,
    mod::TransitionMod, mod::AnimationMod, mod::OnAppear, mod::OnDisappear, mod::Task, mod::OnChange, mod::OnHover,
    mod::OnTap, mod::OnFrameChange, mod::Sheet, mod::ControlSizeMod, mod::ButtonStyleMod, mod::ToggleStyleMod,
    mod::PickerStyleMod, mod::TextFieldStyleMod, mod::MenuStyleMod, mod::MenuIndicatorMod, mod::ProgressStyleMod, mod::LabelStyleMod,
    mod::LabelsHidden, mod::Environment, mod::ColorSchemeMod, mod::Pinned, mod::ContentShape, mod::KeyboardShortcut,
    mod::FocusRingArea, mod::FocusRingOnArea>;

// What the evaluation pass works out for a node from its ancestors and its
// own modifiers: the values text, controls and drawing need.
struct Resolved {
    Font font;
    Paint foreground = Paint::primary();
    Color tint = Color::accent();
    ColorScheme scheme = ColorScheme::light;
    ControlSize controlSize = ControlSize::regular;
    std::optional<int> lineLimit;
    TruncationMode truncation = TruncationMode::tail;
    HorizontalAlignment multilineAlignment = HorizontalAlignment::leading;
    ButtonStyle buttonStyle = ButtonStyle::automatic;
    ToggleStyle toggleStyle = ToggleStyle::automatic;
    PickerStyle pickerStyle = PickerStyle::automatic;
    TextFieldStyle textFieldStyle = TextFieldStyle::automatic;
    MenuStyle menuStyle = MenuStyle::automatic;
    bool menuIndicatorVisible = true;
    LabelStyle labelStyle = LabelStyle::automatic;
    bool labelsHidden = false;
    bool enabled = true;
    bool accessibilityHidden = false;
    bool inForm = false;   // a row of a grouped form
    bool inMenu = false;   // content of a menu (shown only when opened)
};

// One node of a view tree. Builders make nodes; modifiers append to
// `modifiers`; the host expands components and works out `identity`,
// `resolved` and, through layout, the frames.
struct Node {
    NodeKind kind = NodeKind::empty;
    std::string text;    // text, title, symbol name, image name
    std::string detail;  // label symbol, link address, placeholder, progress label
    double spacing = std::nan("");
    Alignment alignment;
    double value = 0, lower = 0, upper = 1, step = 0;
    std::optional<double> fraction;  // determinate progress
    bool flag = false;  // resizable image, horizontal divider in an HStack, inline text, text editor
    ProgressStyle progressStyle = ProgressStyle::linear;
    ScrollAxis scrollAxis = ScrollAxis::vertical;
    Shape shape;
    std::optional<Paint> fillPaint;
    std::optional<Paint> strokePaint;
    StrokeStyle strokeStyle;
    FlowOverflow flowOverflow = FlowOverflow::clampToRow;
    FlowSizing flowSizing = FlowSizing::fitRows;
    std::vector<Modifier> modifiers;
    std::vector<Node> children;
    std::shared_ptr<NodeBehavior> behavior;
    std::shared_ptr<const platform::Bitmap> bitmap;  // an image given by its pixels
    std::optional<AnyValue> key;  // explicit identity from for-each
    std::string typeName;         // a component's view type, for inspection

    // Worked out by the host and the layout pass.
    std::uint64_t identity = 0;
    Resolved resolved;
    Rect rect = Rect::null();         // outermost layer, window coordinates (y down)
    Rect contentRect = Rect::null();  // innermost layer
    Rect identifiedRect = Rect::null();  // the layer an accessibility identifier names
    Rect focusRingAreaRect = Rect::null();  // the layer a focus ring area goes round
    std::string displayText;           // text as drawn (after truncation)
    bool truncated = false;
    int lineCount = 0;
    double firstBaseline = 0;  // from the top of the content frame
    Point scrollOffset;        // scroll views

    struct CacheEntry {
        std::optional<double> w, h;
        Size size;
    };
    CacheEntry cache[4];
    int cacheCount = 0;

    NodeBehavior& behave();

    // Layout modifiers.
    Node padding(double amount = 16) &&;
    Node padding(Edges edges, double amount = 16) &&;
    Node frame(std::optional<double> width, std::optional<double> height, Alignment a = {}) &&;
    Node frame(mod::FlexFrame f) &&;
    Node maxWidth(double w = infinity, Alignment a = {}) &&;
    Node fixedSize(bool horizontal = true, bool vertical = true) &&;
    Node layoutPriority(double p) &&;
    Node pinned(Rect frame) &&;
    // Decoration.
    Node background(Node node, Alignment a = {}) &&;
    Node background(Paint paint, Shape shape = {}) &&;
    Node overlay(Node node, Alignment a = {}) &&;
    Node opacity(double o) &&;
    Node offset(double x, double y) &&;
    Node scaleEffect(double s, UnitPoint anchor = {}) &&;
    Node rotationEffect(double degrees, UnitPoint anchor = {}) &&;
    Node shadow(Color color, double radius, double x = 0, double y = 0) &&;
    Node clipShape(Shape s) &&;
    Node cornerRadius(double r) && { return std::move(*this).clipShape(Shape::roundedRectangle(r)); }
    Node hidden() &&;
    // Environment for the content.
    Node font(Font f) &&;
    Node foregroundStyle(Paint p) &&;
    Node tint(Color c) &&;
    Node lineLimit(std::optional<int> n) &&;
    Node truncationMode(TruncationMode m) &&;
    Node multilineTextAlignment(HorizontalAlignment a) &&;
    Node disabled(bool d = true) &&;
    Node controlSize(ControlSize s) &&;
    Node buttonStyle(ButtonStyle s) &&;
    Node toggleStyle(ToggleStyle s) &&;
    Node pickerStyle(PickerStyle s) &&;
    Node textFieldStyle(TextFieldStyle s) &&;
    Node menuStyle(MenuStyle s) &&;
    // Whether a menu shows its pop-up arrow (default: shown).
    Node menuIndicator(bool visible) &&;
    Node progressViewStyle(ProgressStyle s) &&;
    Node labelStyle(LabelStyle s) &&;
    Node labelsHidden() &&;
    Node environment(std::string key, AnyValue value) &&;
    Node preferredColorScheme(ColorScheme s) &&;
    // Accessibility, identity and help.
    Node help(std::string text) &&;
    Node accessibilityLabel(std::string text) &&;
    Node accessibilityHidden(bool h = true) &&;
    Node accessibilityIdentifier(std::string id) &&;
    Node id(AnyValue value) &&;
    Node tag(AnyValue value) &&;
    Node keyboardShortcut(std::string key, unsigned modifiers = 0) &&;
    Node contentShape(Shape s) &&;
    // The focus ring of a control inside this view that asks for it goes
    // round this view's current frame, in `shape`: a card whose body is a
    // button has its ring round the whole card, as large as the card is now.
    Node focusRingArea(Shape shape) &&;
    // This control's focus ring goes round its nearest enclosing focus
    // ring area.
    Node focusRingOnArea() &&;
    // Time and events.
    Node transition(Transition t) &&;
    Node animation(std::optional<Animation> a, AnyValue value) &&;
    Node onAppear(std::function<void()> f) &&;
    Node onDisappear(std::function<void()> f) &&;
    Node task(TaskBody body) &&;
    Node task(AnyValue id, TaskBody body) &&;
    Node onChange(AnyValue value, std::function<void(const AnyValue&, const AnyValue&)> f,
                    bool initial = false) &&;
    Node onHover(std::function<void(bool)> f) &&;
    Node onTapGesture(std::function<void()> f, int count = 1) &&;
    // What a secondary click on the view offers (see mod::ContextMenu).
    Node contextMenu(std::vector<Node> items) &&;
    Node onFrameChange(std::function<void(Rect)> f) &&;
    Node sheet(Binding<bool> isPresented, Node content, std::function<void()> onDismiss = {}) &&;
    // Text fields.
    Node onSubmit(std::function<void()> f) &&;
    // Images and shapes.
    Node resizable() &&;
    Node fill(Paint p) &&;
    Node stroke(Paint p, double width = 1) &&;
    Node stroke(Paint p, StrokeStyle style) &&;

    template <typename M>
    const M* findModifier() const {
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            if (auto* m = std::get_if<M>(&*it)) return m;
        return nullptr;
    }
    std::string identifier() const;
    std::optional<AnyValue> tagValue() const;
};

// The first text inside a node: a button's or an option's title.
std::string firstText(const Node& n);
// The options of a picker or the rows of a list: its children that carry a
// tag, those of for-each, group and section containers included, in order.
std::vector<const Node*> taggedChildren(const Node& n);

}  // namespace dravel::platform::ui
