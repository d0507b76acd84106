#include "Platform/ui/Style.h"

#include <algorithm>
#include <cmath>

namespace dravel::platform::ui {

RGBA resolve(const Color& c, ColorScheme scheme) {
    using S = Color::Semantic;
    const bool dark = scheme == ColorScheme::dark;
    const double fg = dark ? 1.0 : 0.0;
    RGBA out;
    switch (c.semantic) {
    case S::none: out = {c.red, c.green, c.blue, 1}; break;
    case S::primary: out = {fg, fg, fg, 0.85}; break;
    case S::secondary: out = {fg, fg, fg, dark ? 0.55 : 0.5}; break;
    case S::tertiary: out = {fg, fg, fg, 0.26}; break;
    case S::quaternary: out = {fg, fg, fg, 0.1}; break;
    case S::accent: out = dark ? RGBA{0.04, 0.52, 1, 1} : RGBA{0, 0.478, 1, 1}; break;
    case S::red: out = {1, 0.23, 0.19, 1}; break;
    case S::orange: out = {1, 0.58, 0, 1}; break;
    case S::yellow: out = {1, 0.8, 0, 1}; break;
    case S::green: out = {0.2, 0.78, 0.35, 1}; break;
    case S::mint: out = {0, 0.78, 0.75, 1}; break;
    case S::teal: out = {0.19, 0.69, 0.78, 1}; break;
    case S::cyan: out = {0.2, 0.68, 0.9, 1}; break;
    case S::blue: out = {0, 0.48, 1, 1}; break;
    case S::indigo: out = {0.35, 0.34, 0.84, 1}; break;
    case S::purple: out = {0.69, 0.32, 0.87, 1}; break;
    case S::pink: out = {1, 0.18, 0.33, 1}; break;
    case S::brown: out = {0.64, 0.52, 0.37, 1}; break;
    case S::gray: out = {0.56, 0.56, 0.58, 1}; break;
    case S::black: out = {0, 0, 0, 1}; break;
    case S::white: out = {1, 1, 1, 1}; break;
    case S::clear: out = {0, 0, 0, 0}; break;
    case S::separator: out = {fg, fg, fg, dark ? 0.1 : 0.1}; break;
    case S::windowBackground: out = dark ? RGBA{0.16, 0.16, 0.16, 1} : RGBA{0.93, 0.93, 0.93, 1}; break;
    case S::controlBackground: out = dark ? RGBA{0.12, 0.12, 0.12, 1} : RGBA{1, 1, 1, 1}; break;
    case S::textBackground: out = dark ? RGBA{0.12, 0.12, 0.12, 1} : RGBA{1, 1, 1, 1}; break;
    }
    out.a *= c.alpha;
    return out;
}

double relativeLuminance(const RGBA& c) {
    auto linear = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrastRatio(const RGBA& a, const RGBA& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

RGBA fillBehindLabel(RGBA fill, const RGBA& label, double ratio) {
    fill.a = 1;
    const auto over = [&](const RGBA& under) {
        return RGBA{label.r * label.a + under.r * (1 - label.a), label.g * label.a + under.g * (1 - label.a),
                    label.b * label.a + under.b * (1 - label.a), 1};
    };
    if (contrastRatio(over(fill), fill) >= ratio) return fill;
    // Towards black under a light label, towards white under a dark one;
    // the least change that reaches the ratio (or the end of the way).
    const bool darken = relativeLuminance(label) >= relativeLuminance(fill);
    const auto moved = [&](double t) {
        const double to = darken ? 0 : 1;
        return RGBA{fill.r + (to - fill.r) * t, fill.g + (to - fill.g) * t, fill.b + (to - fill.b) * t, 1};
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 24; ++i) {
        const double mid = (lo + hi) / 2;
        const RGBA candidate = moved(mid);
        if (contrastRatio(over(candidate), candidate) >= ratio) hi = mid;
        else lo = mid;
    }
    return moved(hi);
}

std::string toString(Color::Semantic s) {
    static const char* names[] = {"none", "primary", "secondary", "tertiary", "quaternary", "accent", "red",
                                  "orange", "yellow", "green", "mint", "teal", "cyan", "blue", "indigo", "purple",
                                  "pink", "brown", "gray", "black", "white", "clear", "separator",
                                  "windowBackground", "controlBackground", "textBackground"};
    return names[static_cast<int>(s)];
}

Paint Paint::linearGradient(const std::vector<Color>& colors, UnitPoint start, UnitPoint end) {
    std::vector<GradientStop> stops;
    for (std::size_t i = 0; i < colors.size(); ++i)
        stops.push_back({colors[i], colors.size() > 1 ? double(i) / double(colors.size() - 1) : 0});
    return linearGradient(std::move(stops), start, end);
}

RGBA resolve(const Paint& p, ColorScheme scheme, const Color& tint) {
    RGBA out;
    switch (p.kind) {
    case Paint::Kind::color: out = resolve(p.color, scheme); break;
    case Paint::Kind::hierarchical: {
        static const Color::Semantic levels[] = {Color::Semantic::primary, Color::Semantic::secondary,
                                                 Color::Semantic::tertiary, Color::Semantic::quaternary};
        out = resolve(Color::named(levels[std::clamp(p.level, 0, 3)]), scheme);
        break;
    }
    case Paint::Kind::tint: out = resolve(tint, scheme); break;
    case Paint::Kind::linearGradient:
    case Paint::Kind::radialGradient:
        out = p.stops.empty() ? RGBA{} : resolve(p.stops.front().color, scheme);
        break;
    case Paint::Kind::material:
        out = scheme == ColorScheme::dark ? RGBA{0.2, 0.2, 0.2, 0.8} : RGBA{0.97, 0.97, 0.97, 0.8};
        break;
    }
    out.a *= p.opacity;
    return out;
}

double Font::pointSize() const {
    if (!style) return size;
    switch (*style) {
    case TextStyle::largeTitle: return 26;
    case TextStyle::title: return 22;
    case TextStyle::title2: return 17;
    case TextStyle::title3: return 15;
    case TextStyle::headline: return 13;
    case TextStyle::subheadline: return 11;
    case TextStyle::body: return 13;
    case TextStyle::callout: return 12;
    case TextStyle::footnote: return 10;
    case TextStyle::caption: return 10;
    case TextStyle::caption2: return 10;
    }
    return 13;
}

FontWeight Font::resolvedWeight() const {
    if (weight) return *weight;
    return style == TextStyle::headline ? FontWeight::bold : FontWeight::regular;
}

std::string toString(TextStyle s) {
    static const char* names[] = {"largeTitle", "title", "title2", "title3", "headline", "subheadline",
                                  "body", "callout", "footnote", "caption", "caption2"};
    return names[static_cast<int>(s)];
}

std::string toString(FontWeight w) {
    static const char* names[] = {"ultraLight", "thin", "light", "regular", "medium",
                                  "semibold", "bold", "heavy", "black"};
    return names[static_cast<int>(w)];
}

std::string toString(AnimationCurve c) {
    static const char* names[] = {"linear", "easeIn", "easeOut", "easeInOut", "spring",
                                  "interactiveSpring", "smooth", "snappy", "bouncy"};
    return names[static_cast<int>(c)];
}

static std::string describeParts(const std::vector<Transition::Part>& parts) {
    if (parts.empty()) return "identity";
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += "+";
        switch (p.effect) {
        case Transition::Effect::identity: out += "identity"; break;
        case Transition::Effect::opacity: out += "opacity"; break;
        case Transition::Effect::scale: out += "scale(" + std::to_string(p.amount).substr(0, 4) + ")"; break;
        case Transition::Effect::move:
        case Transition::Effect::push: {
            const char* edge = p.edge == Edge::top ? "top" : p.edge == Edge::bottom ? "bottom"
                             : p.edge == Edge::leading ? "leading" : "trailing";
            out += std::string(p.effect == Transition::Effect::move ? "move(" : "push(") + edge + ")";
            break;
        }
        case Transition::Effect::slide: out += "slide"; break;
        case Transition::Effect::offset: out += "offset"; break;
        case Transition::Effect::blur: out += "blur"; break;
        }
    }
    return out;
}

std::string Transition::describeInsertion() const { return describeParts(insertion); }
std::string Transition::describeRemoval() const { return describeParts(removal); }

bool StrokeStyle::hasDrawableDash() const {
    if (dash.empty() || !std::isfinite(dashPhase)) return false;
    bool anyLength = false;
    for (double d : dash) {
        if (!std::isfinite(d) || d < 0) return false;
        anyLength = anyLength || d > 0;
    }
    return anyLength;
}

}  // namespace dravel::platform::ui
