#pragma once

#include "Platform/foundation/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravel::platform::ui {

using platform::Point;
using platform::Rect;
using platform::Size;

enum class ColorScheme { light, dark };

// A colour: either fixed sRGB components or a semantic colour that resolves
// against the colour scheme at drawing time.
struct Color {
    enum class Semantic {
        none, primary, secondary, tertiary, quaternary, accent, red, orange, yellow, green, mint, teal,
        cyan, blue, indigo, purple, pink, brown, gray, black, white, clear, separator, windowBackground,
        controlBackground, textBackground
    };
    Semantic semantic = Semantic::none;
    double red = 0, green = 0, blue = 0, alpha = 1;

    static Color rgb(double r, double g, double b, double a = 1) { return {Semantic::none, r, g, b, a}; }
    static Color named(Semantic s) { return {s, 0, 0, 0, 1}; }
    static Color primary() { return named(Semantic::primary); }
    static Color secondary() { return named(Semantic::secondary); }
    static Color accent() { return named(Semantic::accent); }
    static Color red_() { return named(Semantic::red); }
    static Color orange() { return named(Semantic::orange); }
    static Color green_() { return named(Semantic::green); }
    static Color blue_() { return named(Semantic::blue); }
    static Color gray() { return named(Semantic::gray); }
    static Color black() { return named(Semantic::black); }
    static Color white() { return named(Semantic::white); }
    static Color clear() { return named(Semantic::clear); }
    static Color separator() { return named(Semantic::separator); }
    static Color windowBackground() { return named(Semantic::windowBackground); }

    Color opacity(double o) const {
        Color c = *this;
        c.alpha *= o;
        return c;
    }
    friend bool operator==(const Color&, const Color&) = default;
};

// Fixed components after resolving against a scheme.
struct RGBA {
    double r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const RGBA&, const RGBA&) = default;
};

RGBA resolve(const Color& color, ColorScheme scheme);
std::string toString(Color::Semantic semantic);

// How light a colour looks (WCAG 2 relative luminance of its sRGB
// components, 0 black to 1 white), and the contrast ratio of two colours
// (1 to 21); both read the colours as opaque.
double relativeLuminance(const RGBA& color);
double contrastRatio(const RGBA& a, const RGBA& b);
// The opaque `fill`, darkened (or, under a dark label, lightened) just
// enough that `label`, laid over it with its own alpha, reaches `ratio`:
// what a prominent button draws behind its title.
RGBA fillBehindLabel(RGBA fill, const RGBA& label, double ratio = 4.5);

struct UnitPoint {
    double x = 0.5, y = 0.5;
    static constexpr UnitPoint center() { return {0.5, 0.5}; }
    static constexpr UnitPoint top() { return {0.5, 0}; }
    static constexpr UnitPoint bottom() { return {0.5, 1}; }
    static constexpr UnitPoint leading() { return {0, 0.5}; }
    static constexpr UnitPoint trailing() { return {1, 0.5}; }
    static constexpr UnitPoint topLeading() { return {0, 0}; }
    static constexpr UnitPoint topTrailing() { return {1, 0}; }
    static constexpr UnitPoint bottomLeading() { return {0, 1}; }
    static constexpr UnitPoint bottomTrailing() { return {1, 1}; }
    friend bool operator==(const UnitPoint&, const UnitPoint&) = default;
};

enum class Material { ultraThin, thin, regular, thick, ultraThick, bar, menu, popover, sidebar, hudWindow };

struct GradientStop {
    Color color;
    double location = 0;
    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// What fills a shape or colours text: a colour, a hierarchical style
// (primary to quaternary), the tint, a gradient or a material.
struct Paint {
    enum class Kind { color, hierarchical, tint, linearGradient, radialGradient, material };
    Kind kind = Kind::color;
    Color color;                      // color
    int level = 0;                    // hierarchical: 0 primary .. 3 quaternary
    std::vector<GradientStop> stops;  // gradients
    UnitPoint start = UnitPoint::top(), end = UnitPoint::bottom();  // linear
    double startRadius = 0, endRadius = 0;                            // radial (centre is `start`)
    Material material = Material::regular;
    double opacity = 1;

    Paint() = default;
    Paint(Color c) : kind(Kind::color), color(c) {}  // NOLINT: a colour is a paint
    static Paint hierarchical(int level) {
        Paint p;
        p.kind = Kind::hierarchical;
        p.level = level;
        return p;
    }
    static Paint primary() { return hierarchical(0); }
    static Paint secondary() { return hierarchical(1); }
    static Paint tertiary() { return hierarchical(2); }
    static Paint quaternary() { return hierarchical(3); }
    static Paint tint() {
        Paint p;
        p.kind = Kind::tint;
        return p;
    }
    static Paint linearGradient(std::vector<GradientStop> stops, UnitPoint start, UnitPoint end) {
        Paint p;
        p.kind = Kind::linearGradient;
        p.stops = std::move(stops);
        p.start = start;
        p.end = end;
        return p;
    }
    static Paint linearGradient(const std::vector<Color>& colors, UnitPoint start, UnitPoint end);
    static Paint radialGradient(std::vector<GradientStop> stops, UnitPoint center, double startRadius,
                                double endRadius) {
        Paint p;
        p.kind = Kind::radialGradient;
        p.stops = std::move(stops);
        p.start = center;
        p.startRadius = startRadius;
        p.endRadius = endRadius;
        return p;
    }
    static Paint ofMaterial(Material m) {
        Paint p;
        p.kind = Kind::material;
        p.material = m;
        return p;
    }
    Paint withOpacity(double o) const {
        Paint p = *this;
        p.opacity *= o;
        return p;
    }
    friend bool operator==(const Paint&, const Paint&) = default;
};

// Resolves a paint to one colour (gradients give their first stop, materials
// a translucent window colour), for inspection and for text.
RGBA resolve(const Paint& paint, ColorScheme scheme, const Color& tint);

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
enum class FontDesign { standard, monospaced, rounded, serif };
enum class TextStyle {
    largeTitle, title, title2, title3, headline, subheadline, body, callout, footnote, caption, caption2
};

// A font request: a text style or a fixed size, with weight and design.
struct Font {
    std::optional<TextStyle> style = TextStyle::body;
    double size = 13;
    std::optional<FontWeight> weight;
    FontDesign design = FontDesign::standard;
    bool italic = false;
    bool monospacedDigit = false;

    static Font textStyle(TextStyle s) { return Font{s, 0, std::nullopt}; }
    static Font body() { return textStyle(TextStyle::body); }
    static Font headline() { return textStyle(TextStyle::headline); }
    static Font subheadline() { return textStyle(TextStyle::subheadline); }
    static Font caption() { return textStyle(TextStyle::caption); }
    static Font caption2() { return textStyle(TextStyle::caption2); }
    static Font footnote() { return textStyle(TextStyle::footnote); }
    static Font callout() { return textStyle(TextStyle::callout); }
    static Font title() { return textStyle(TextStyle::title); }
    static Font title2() { return textStyle(TextStyle::title2); }
    static Font title3() { return textStyle(TextStyle::title3); }
    static Font largeTitle() { return textStyle(TextStyle::largeTitle); }
    static Font system(double size, FontWeight weight = FontWeight::regular,
                       FontDesign design = FontDesign::standard) {
        return Font{std::nullopt, size, weight, design};
    }
    Font weighted(FontWeight w) const {
        Font f = *this;
        f.weight = w;
        return f;
    }
    Font withDesign(FontDesign d) const {
        Font f = *this;
        f.design = d;
        return f;
    }
    Font withMonospacedDigit() const {
        Font f = *this;
        f.monospacedDigit = true;
        return f;
    }
    Font italicized() const {
        Font f = *this;
        f.italic = true;
        return f;
    }

    // The point size and weight after resolving the text style.
    double pointSize() const;
    FontWeight resolvedWeight() const;
    friend bool operator==(const Font&, const Font&) = default;
};

std::string toString(TextStyle style);
std::string toString(FontWeight weight);

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom, firstTextBaseline, lastTextBaseline };

struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;
    static constexpr Alignment center() { return {}; }
    static constexpr Alignment leading() { return {HorizontalAlignment::leading, VerticalAlignment::center}; }
    static constexpr Alignment trailing() { return {HorizontalAlignment::trailing, VerticalAlignment::center}; }
    static constexpr Alignment top() { return {HorizontalAlignment::center, VerticalAlignment::top}; }
    static constexpr Alignment bottom() { return {HorizontalAlignment::center, VerticalAlignment::bottom}; }
    static constexpr Alignment topLeading() { return {HorizontalAlignment::leading, VerticalAlignment::top}; }
    static constexpr Alignment topTrailing() { return {HorizontalAlignment::trailing, VerticalAlignment::top}; }
    static constexpr Alignment bottomLeading() { return {HorizontalAlignment::leading, VerticalAlignment::bottom}; }
    static constexpr Alignment bottomTrailing() {
        return {HorizontalAlignment::trailing, VerticalAlignment::bottom};
    }
    friend bool operator==(const Alignment&, const Alignment&) = default;
};

enum class Edge : std::uint8_t { top = 1, leading = 2, bottom = 4, trailing = 8 };
using EdgeSet = std::uint8_t;
inline constexpr EdgeSet allEdges = 15;
inline constexpr EdgeSet horizontalEdges = 2 | 8;
inline constexpr EdgeSet verticalEdges = 1 | 4;

// Which edges a padding applies to.
struct Edges {
    EdgeSet bits = allEdges;
    static constexpr Edges all() { return {allEdges}; }
    static constexpr Edges horizontal() { return {horizontalEdges}; }
    static constexpr Edges vertical() { return {verticalEdges}; }
    static constexpr Edges top() { return {EdgeSet(Edge::top)}; }
    static constexpr Edges bottom() { return {EdgeSet(Edge::bottom)}; }
    static constexpr Edges leading() { return {EdgeSet(Edge::leading)}; }
    static constexpr Edges trailing() { return {EdgeSet(Edge::trailing)}; }
    constexpr Edges operator|(Edges o) const { return {EdgeSet(bits | o.bits)}; }
};

enum class TruncationMode { tail, head, middle };

enum class ShapeKind { rectangle, roundedRectangle, capsule, circle, ellipse };

struct Shape {
    ShapeKind kind = ShapeKind::rectangle;
    double cornerRadius = 0;
    bool continuous = true;
    static Shape rectangle() { return {}; }
    static Shape roundedRectangle(double radius, bool continuous = true) {
        return {ShapeKind::roundedRectangle, radius, continuous};
    }
    static Shape capsule() { return {ShapeKind::capsule}; }
    static Shape circle() { return {ShapeKind::circle}; }
    static Shape ellipse() { return {ShapeKind::ellipse}; }
    friend bool operator==(const Shape&, const Shape&) = default;
};

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

// How an outline is drawn: its width, the ends and corners of its segments,
// and an optional dash pattern. `dash` holds alternating drawn and left-out
// lengths in points (a single length means equal drawn and left-out runs);
// an empty pattern draws a solid line. `dashPhase` is how far into the
// pattern the outline starts.
struct StrokeStyle {
    double lineWidth = 1;
    LineCap lineCap = LineCap::butt;
    LineJoin lineJoin = LineJoin::miter;
    double miterLimit = 10;
    std::vector<double> dash;
    double dashPhase = 0;

    // True when the pattern can be drawn as dashes: every length finite and
    // not negative, and some length above zero. Any other pattern draws solid.
    bool hasDrawableDash() const;
    friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

enum class AnimationCurve { linear, easeIn, easeOut, easeInOut, spring, interactiveSpring, smooth, snappy, bouncy };

std::string toString(AnimationCurve curve);

// An animation as a transaction carries it: curve, duration and delay.
struct Animation {
    AnimationCurve curve = AnimationCurve::easeInOut;
    double duration = 0.35;  // seconds; for springs the response
    double delay = 0;
    double dampingFraction = 1;
    double speed = 1;
    int repeatCount = 1;  // 0 repeats forever
    bool autoreverses = false;

    static Animation linear(double d = 0.35) { return {AnimationCurve::linear, d}; }
    static Animation easeIn(double d = 0.35) { return {AnimationCurve::easeIn, d}; }
    static Animation easeOut(double d = 0.35) { return {AnimationCurve::easeOut, d}; }
    static Animation easeInOut(double d = 0.35) { return {AnimationCurve::easeInOut, d}; }
    static Animation spring(double response = 0.5, double damping = 0.825) {
        return {AnimationCurve::spring, response, 0, damping};
    }
    static Animation smooth(double d = 0.5) { return {AnimationCurve::smooth, d}; }
    static Animation snappy(double d = 0.5) { return {AnimationCurve::snappy, d}; }
    static Animation bouncy(double d = 0.5) { return {AnimationCurve::bouncy, d}; }
    Animation delayed(double seconds) const {
        Animation a = *this;
        a.delay = seconds;
        return a;
    }
    Animation repeatForever(bool reverses = true) const {
        Animation a = *this;
        a.repeatCount = 0;
        a.autoreverses = reverses;
        return a;
    }
    friend bool operator==(const Animation&, const Animation&) = default;
};

// How a view enters and leaves: one or more effects combined, optionally
// different for insertion and removal.
struct Transition {
    enum class Effect { identity, opacity, scale, move, slide, push, offset, blur };
    struct Part {
        Effect effect = Effect::identity;
        double amount = 0;  // scale factor, blur radius
        Edge edge = Edge::leading;
        UnitPoint anchor = UnitPoint::center();
        Point offset;
        friend bool operator==(const Part&, const Part&) = default;
    };
    std::vector<Part> insertion;
    std::vector<Part> removal;

    static Transition identity() { return {}; }
    static Transition opacity() { return symmetric({Effect::opacity}); }
    static Transition scale(double amount = 0, UnitPoint anchor = UnitPoint::center()) {
        return symmetric({Effect::scale, amount, Edge::leading, anchor});
    }
    static Transition move(Edge edge) { return symmetric({Effect::move, 0, edge}); }
    static Transition slide() {
        Transition t;
        t.insertion = {{Effect::move, 0, Edge::leading}};
        t.removal = {{Effect::move, 0, Edge::trailing}};
        return t;
    }
    static Transition push(Edge from) { return symmetric({Effect::push, 0, from}); }
    static Transition offset(Point p) { return symmetric({Effect::offset, 0, Edge::leading, {}, p}); }
    static Transition asymmetric(const Transition& insertion, const Transition& removal) {
        return {insertion.insertion, removal.removal};
    }
    Transition combined(const Transition& other) const {
        Transition t = *this;
        t.insertion.insert(t.insertion.end(), other.insertion.begin(), other.insertion.end());
        t.removal.insert(t.removal.end(), other.removal.begin(), other.removal.end());
        return t;
    }
    // "opacity+scale(0.8)", for tests and logs.
    std::string describeInsertion() const;
    std::string describeRemoval() const;
    friend bool operator==(const Transition&, const Transition&) = default;

private:
    static Transition symmetric(Part p) { return {{p}, {p}}; }
};

}  // namespace dravel::platform::ui
