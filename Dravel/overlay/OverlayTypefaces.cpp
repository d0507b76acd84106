#include "Dravel/overlay/OverlayTypefaces.h"

#include <cmath>

#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"

namespace dravel {

using platform::Font;
using platform::FontCatalog;

bool isSubstituteFace(std::string_view p) {
    return !(p == "host_face" || p == "host_family" || p == "host_face_scaled");
}

bool isCaretDerived(std::string_view p) { return p == "caret_derived" || p == "caret_derived_calibrated"; }

double OverlayFontRules::baselineOffset(const Font& font, bool webEngine, double boxHeight) {
    const double B = boxHeight;
    if (!webEngine) {
        const double lh = font.defaultLineHeight();
        const double d = font.defaultBaselineOffset();
        if (B > 0 && std::fabs(B - lh) > 1) return std::max(d, B - (lh - d));
        return d;
    }
    const double asc = font.ascender();
    const double desc = -font.descender();
    const double a = std::round(asc), d = std::round(desc), lb = std::round(B);
    const std::string& family = font.familyName();
    const double extra =
        (family == "Times" || family == "Helvetica" || family == "Courier") ? std::floor((a + d) * 15 / 100) : 0;
    for (double av : {a, std::floor(asc), std::ceil(asc)})
        for (double dv : {d, std::floor(desc), std::ceil(desc)})
            if (extra + av + dv == lb) return extra + av;
    return extra + a + (B - (extra + a + d)) / 2;
}

std::optional<double> OverlayFontRules::predictedCaretX(double lineStartX, std::string_view lineText,
                                                        const Font& font, double observedCaretX,
                                                        bool isRightToLeft) {
    if (isRightToLeft || lineText.empty()) return std::nullopt;
    const double width = platform::TextLine::width(lineText, font);
    if (!(width > 0)) return std::nullopt;
    const double prediction = lineStartX + width;
    if (std::fabs(prediction - observedCaretX) <= 1.5) return prediction;
    return std::nullopt;
}

Font OverlayFontRules::boldFont(const Font& font) {
    Font converted = FontCatalog::shared().convert(font, platform::FontTraitChange::bold);
    if (converted.traits().bold) return converted;
    if (auto system = FontCatalog::shared().systemFont(font.pointSize(), platform::FontWeight::bold()))
        return *system;
    return font;
}

Font OverlayFontRules::italicFont(const Font& font) {
    Font converted = FontCatalog::shared().convert(font, platform::FontTraitChange::italic);
    if (converted.traits().italic) return converted;
    return font.withSlant(0.21);
}

OverlayFontResolution BasicOverlayTypefaces::resolveFont(const SuggestionOverlayGeometry& g, bool) {
    auto& catalog = FontCatalog::shared();
    const auto& style = g.resolvedFieldStyle;
    if (style && style->fontPointSize && *style->fontPointSize >= 6 && *style->fontPointSize <= 96) {
        const double size = *style->fontPointSize;
        if (style->fontName)
            if (auto f = catalog.font(*style->fontName, size)) return {*f, "host_face", 1};
        if (style->fontFamily)
            if (auto f = catalog.font(*style->fontFamily, platform::FaceRequest{}, size)) return {*f, "host_family", 1};
        return {*catalog.systemFont(size), "host_size_system", 1};
    }
    const double h = g.caretRect.height() > 0 ? g.caretRect.height() : 17;
    const Font reference = *catalog.systemFont(100);
    const double perPoint = std::max(0.01, reference.defaultLineHeight() / 100);
    const double size = std::clamp(std::round(2 * h / perPoint) / 2, 6.0, 96.0);
    return {*catalog.systemFont(size), "caret_derived", 1};
}

std::optional<double> BasicOverlayTypefaces::linePitch(const SuggestionOverlayGeometry& g, double fontPointSize) {
    if (g.hostTextMetrics && g.hostTextMetrics->linePitch) return g.hostTextMetrics->linePitch;
    if (auto f = FontCatalog::shared().systemFont(fontPointSize)) return f->defaultLineHeight();
    return std::nullopt;
}

std::optional<double> BasicOverlayTypefaces::hostPointSize(const SuggestionOverlayGeometry& g) {
    if (g.resolvedFieldStyle) return g.resolvedFieldStyle->fontPointSize;
    return std::nullopt;
}

}  // namespace dravel
