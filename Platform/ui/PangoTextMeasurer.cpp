#include "Platform/ui/PangoTextMeasurer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dravel::platform::ui {

namespace {
const char* familyFor(FontDesign design) {
    switch (design) {
    case FontDesign::monospaced: return "DejaVu Sans Mono";
    case FontDesign::serif: return "DejaVu Serif";
    default: return "DejaVu Sans";
    }
}

PangoWeight pangoWeight(FontWeight w) {
    switch (w) {
    case FontWeight::ultraLight: return PANGO_WEIGHT_ULTRALIGHT;
    case FontWeight::thin: return PANGO_WEIGHT_THIN;
    case FontWeight::light: return PANGO_WEIGHT_LIGHT;
    case FontWeight::regular: return PANGO_WEIGHT_NORMAL;
    case FontWeight::medium: return PANGO_WEIGHT_MEDIUM;
    case FontWeight::semibold: return PANGO_WEIGHT_SEMIBOLD;
    case FontWeight::bold: return PANGO_WEIGHT_BOLD;
    case FontWeight::heavy: return PANGO_WEIGHT_HEAVY;
    case FontWeight::black: return PANGO_WEIGHT_ULTRAHEAVY;
    }
    return PANGO_WEIGHT_NORMAL;
}

TextMetrics layoutMetrics(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    TextMetrics m;
    m.size = {std::ceil(pango_units_to_double(logical.width)), std::ceil(pango_units_to_double(logical.height))};
    m.lineCount = pango_layout_get_line_count(layout);
    m.truncated = pango_layout_is_ellipsized(layout);
    m.firstBaseline = pango_units_to_double(pango_layout_get_baseline(layout));
    return m;
}

guint16 channel(double v) { return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }
}  // namespace

PangoFontDescription* makeFontDescription(const Font& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, familyFor(font.design));
    pango_font_description_set_absolute_size(d, font.pointSize() * PANGO_SCALE);
    pango_font_description_set_weight(d, pangoWeight(font.resolvedWeight()));
    if (font.italic) pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
    return d;
}

PangoLayout* makeLayout(cairo_t* cr, std::string_view text, const Font& font, std::optional<double> width,
                        int lineLimit, HorizontalAlignment alignment) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // Unhinted metrics: the same text measures the same at every scale, so
    // what is drawn at 2x fits the room measured at 1x.
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        return o;
    }();
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    pango_layout_context_changed(layout);
    PangoFontDescription* d = makeFontDescription(font);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    if (width && std::isfinite(*width)) {
        pango_layout_set_width(layout, static_cast<int>(std::max(0.0, *width) * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    if (lineLimit > 0) {
        pango_layout_set_height(layout, -lineLimit);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    pango_layout_set_alignment(layout, alignment == HorizontalAlignment::center  ? PANGO_ALIGN_CENTER
                                       : alignment == HorizontalAlignment::trailing ? PANGO_ALIGN_RIGHT
                                                                                    : PANGO_ALIGN_LEFT);
    return layout;
}

PangoLayout* makeRunsLayout(cairo_t* cr, const std::vector<TextRun>& runs, const Font& font,
                            std::optional<double> width, int lineLimit, HorizontalAlignment alignment,
                            const std::vector<std::optional<RGBA>>& colors, std::optional<RGBA> codeBackground) {
    const std::string text = joinedText(runs);
    PangoLayout* layout = makeLayout(cr, text, font, width, lineLimit, alignment);
    PangoAttrList* attrs = pango_attr_list_new();
    guint start = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const guint end = start + static_cast<guint>(runs[i].text.size());
        auto add = [&](PangoAttribute* a) {
            a->start_index = start;
            a->end_index = end;
            pango_attr_list_insert(attrs, a);
        };
        const Font f = runFont(runs[i], font);
        add(pango_attr_weight_new(pangoWeight(f.resolvedWeight())));
        add(pango_attr_style_new(f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL));
        if (f.design != font.design) add(pango_attr_family_new(familyFor(f.design)));
        if (runs[i].code && codeBackground) {
            const RGBA& b = *codeBackground;
            add(pango_attr_background_new(channel(b.r), channel(b.g), channel(b.b)));
            add(pango_attr_background_alpha_new(std::max<guint16>(1, channel(b.a))));
        }
        if (i < colors.size() && colors[i]) {
            const RGBA& c = *colors[i];
            add(pango_attr_foreground_new(channel(c.r), channel(c.g), channel(c.b)));
            // Pango reads an alpha of 0 as "not set" and would draw opaque:
            // the faintest alpha it has stands for none.
            add(pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(c.a))));
        }
        start = end;
    }
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    return layout;
}

struct PangoTextMeasurer::Impl {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
};

PangoTextMeasurer::PangoTextMeasurer() : impl_(std::make_unique<Impl>()) {
    impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    impl_->cr = cairo_create(impl_->surface);
}

PangoTextMeasurer::~PangoTextMeasurer() {
    cairo_destroy(impl_->cr);
    cairo_surface_destroy(impl_->surface);
}

void PangoTextMeasurer::appendKeyTail(const Font& font, std::optional<double> width, int lineLimit) {
    // The font and constraints in a fixed binary form.
    struct KeyTail {
        double size, width;
        int weight, design, italic, lineLimit;
    } tail{font.pointSize(), width ? *width : -1.0, static_cast<int>(font.resolvedWeight()),
           static_cast<int>(font.design), font.italic ? 1 : 0, lineLimit};
    keyBuffer_.append(reinterpret_cast<const char*>(&tail), sizeof tail);
}

TextMetrics PangoTextMeasurer::measure(std::string_view text, const Font& font, std::optional<double> width,
                                       int lineLimit) {
    // Key: text, then the font and constraints.
    keyBuffer_.assign(text);
    appendKeyTail(font, width, lineLimit);
    if (auto it = cache_.find(keyBuffer_); it != cache_.end()) return it->second;
    TextMetrics m = measureUncached(text, font, width, lineLimit);
    if (cache_.size() > 20000) cache_.clear();
    cache_.emplace(keyBuffer_, m);
    return m;
}

TextMetrics PangoTextMeasurer::measureRuns(const std::vector<TextRun>& runs, const Font& font,
                                           std::optional<double> width, int lineLimit) {
    // Key: a marker no plain text starts with, each piece's length, style and
    // text, then the font and constraints.
    keyBuffer_.assign(1, '\0');
    for (const auto& r : runs) {
        const struct {
            std::size_t length;
            int weight, italic, code;
        } head{r.text.size(), r.weight ? static_cast<int>(*r.weight) : -1, r.italic ? 1 : 0, r.code ? 1 : 0};
        keyBuffer_.append(reinterpret_cast<const char*>(&head), sizeof head);
        keyBuffer_.append(r.text);
    }
    appendKeyTail(font, width, lineLimit);
    if (auto it = cache_.find(keyBuffer_); it != cache_.end()) return it->second;
    PangoLayout* layout = makeRunsLayout(impl_->cr, runs, font, width, lineLimit, HorizontalAlignment::leading);
    TextMetrics m = layoutMetrics(layout);
    g_object_unref(layout);
    if (joinedText(runs).empty()) m.size.width = 0;
    if (cache_.size() > 20000) cache_.clear();
    cache_.emplace(keyBuffer_, m);
    return m;
}

TextMetrics PangoTextMeasurer::measureUncached(std::string_view text, const Font& font,
                                               std::optional<double> width, int lineLimit) {
    PangoLayout* layout = makeLayout(impl_->cr, text, font, width, lineLimit);
    TextMetrics m = layoutMetrics(layout);
    if (text.empty()) m.size.width = 0;
    g_object_unref(layout);
    return m;
}

std::vector<std::size_t> PangoTextMeasurer::characterBoundaries(std::string_view text) {
    std::vector<std::size_t> out;
    const int chars = static_cast<int>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
    std::vector<PangoLogAttr> attrs(static_cast<std::size_t>(chars) + 1);
    pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1, pango_language_get_default(), attrs.data(),
                        chars + 1);
    const char* p = text.data();
    for (int i = 0; i <= chars; ++i) {
        if (attrs[static_cast<std::size_t>(i)].is_cursor_position || i == chars)
            out.push_back(static_cast<std::size_t>(p - text.data()));
        if (i < chars) p = g_utf8_next_char(p);
    }
    return out;
}

std::string PangoTextMeasurer::truncate(std::string_view text, const Font& font, double width, TruncationMode mode) {
    static constexpr std::string_view ellipsis = "\u2026";
    std::string key(text);
    keyBuffer_.clear();
    appendKeyTail(font, width, static_cast<int>(mode));
    key += keyBuffer_;
    if (auto it = truncations_.find(key); it != truncations_.end()) return it->second;
    if (truncations_.size() > 20000) truncations_.clear();
    if (measure(text, font, std::nullopt, 0).size.width <= width) return truncations_[key] = std::string(text);
    auto bounds = characterBoundaries(text);
    const std::size_t count = bounds.size() - 1;  // characters
    auto candidate = [&](std::size_t keep) {
        std::string s;
        switch (mode) {
        case TruncationMode::tail:
            s.assign(text.substr(0, bounds[keep]));
            s += ellipsis;
            break;
        case TruncationMode::head:
            s.assign(ellipsis);
            s += text.substr(bounds[count - keep]);
            break;
        case TruncationMode::middle: {
            std::size_t front = (keep + 1) / 2, back = keep / 2;
            s.assign(text.substr(0, bounds[front]));
            s += ellipsis;
            s += text.substr(bounds[count - back]);
            break;
        }
        }
        return s;
    };
    // The most characters that still fit, by bisection.
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
        std::size_t mid = (lo + hi + 1) / 2;
        if (measure(candidate(mid), font, std::nullopt, 0).size.width <= width) lo = mid;
        else hi = mid - 1;
    }
    return truncations_[key] = candidate(lo);
}

}  // namespace dravel::platform::ui
