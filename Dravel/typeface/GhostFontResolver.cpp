#include "Dravel/typeface/GhostFontResolver.h"

#include "Dravel/focus/HostTextMetricsProbe.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/foundation/Text.h"

namespace dravel {

using platform::Font;
using platform::FontCatalog;
using platform::FontWeight;
using platform::text::containsIgnoringASCIICase;
using HostRenderer = GhostBaselinePolicy::HostRenderer;

namespace {

double width(std::string_view text, const Font& font) { return platform::TextLine::width(text, font); }

// The sample when one is measurable: present, non-empty text and a width
// greater than 0.
struct MeasurableSample {
    std::string_view text;
    double width = 0;
};

std::optional<MeasurableSample> measurableSample(const GhostFontResolver::Input& input) {
    const HostTextMetrics* m = input.hostMetrics;
    if (m == nullptr || !m->sampleText || m->sampleText->empty() || !m->sampleWidth || !(*m->sampleWidth > 0) ||
        !HostTextMetricsProbe::calibratesWidth(*m->sampleText))
        return std::nullopt;
    return MeasurableSample{*m->sampleText, *m->sampleWidth};
}

}  // namespace

// ---- Baseline ---------------------------------------------------------------

const std::set<std::string, std::less<>>& GhostBaselinePolicy::webExtraAscentFamilies() {
    static const std::set<std::string, std::less<>> families{"Times", "Helvetica", "Courier"};
    return families;
}

double GhostBaselinePolicy::baselineOffset(const Font& font, HostRenderer renderer, double boxHeight) {
    if (renderer == HostRenderer::webEngine) return webEngineBaselineOffset(font, boxHeight);
    const double lh = font.defaultLineHeight();
    const double d = font.defaultBaselineOffset();
    if (boxHeight > 0 && std::fabs(boxHeight - lh) > 1) return std::max(d, boxHeight - (lh - d));
    return d;
}

double GhostBaselinePolicy::webEngineBaselineOffset(const Font& font, double boxHeight) {
    const double ascender = font.ascender();
    const double descent = -font.descender();
    const double a = std::round(ascender);
    const double d = std::round(descent);
    const double lb = std::round(boxHeight);
    const double extra = webExtraAscentFamilies().contains(font.familyName()) ? std::floor((a + d) * 15 / 100) : 0;
    for (double av : {a, std::floor(ascender), std::ceil(ascender)}) {
        for (double dv : {d, std::floor(descent), std::ceil(descent)}) {
            if (extra + av + dv == lb) return extra + av;
        }
    }
    return extra + a + (boxHeight - (extra + a + d)) / 2;
}

// ---- Provenance -------------------------------------------------------------

std::string_view GhostFontResolver::rawValue(Provenance p) {
    switch (p) {
        case Provenance::hostFace: return "host_face";
        case Provenance::hostFamily: return "host_family";
        case Provenance::hostSizeMatchedFamily: return "host_size_matched_family";
        case Provenance::hostSizeScaledSystem: return "host_size_scaled_system";
        case Provenance::hostSizeSystem: return "host_size_system";
        case Provenance::caretDerived: return "caret_derived";
        case Provenance::caretDerivedCalibrated: return "caret_derived_calibrated";
        case Provenance::hostFaceScaled: return "host_face_scaled";
        case Provenance::pixelMatched: return "pixel_matched";
        case Provenance::hostRemembered: return "host_remembered";
        case Provenance::hostAdvanceFitted: return "host_advance_fitted";
    }
    return "";
}

std::optional<GhostFontResolver::Provenance> GhostFontResolver::parseProvenance(std::string_view raw) {
    for (int i = 0; i <= static_cast<int>(Provenance::hostAdvanceFitted); ++i) {
        const auto p = static_cast<Provenance>(i);
        if (rawValue(p) == raw) return p;
    }
    return std::nullopt;
}

bool GhostFontResolver::isSubstituteFace(Provenance p) {
    return !(p == Provenance::hostFace || p == Provenance::hostFamily || p == Provenance::hostFaceScaled);
}

bool GhostFontResolver::isCaretDerived(Provenance p) {
    return p == Provenance::caretDerived || p == Provenance::caretDerivedCalibrated;
}

const std::vector<std::string>& GhostFontResolver::sizeMatchCandidateFamilies() {
    static const std::vector<std::string> families{"Helvetica",   "Menlo",        "Georgia",
                                                   "Times New Roman", "Verdana", "Courier New",
                                                   "Trebuchet MS", "Avenir Next", "SF Mono"};
    return families;
}

// ---- Font builders ----------------------------------------------------------

Font GhostFontResolver::systemFont(double pointSize) {
    // Every caller passes a clamped size; a size that is no size reads as 12.
    const double size = (std::isfinite(pointSize) && pointSize > 0) ? pointSize : 12;
    return *FontCatalog::shared().systemFont(size);
}

FontWeight GhostFontResolver::weight(std::string_view faceName) {
    if (containsIgnoringASCIICase(faceName, "semibold")) return FontWeight::semibold();
    if (containsIgnoringASCIICase(faceName, "bold")) return FontWeight::bold();
    if (containsIgnoringASCIICase(faceName, "medium")) return FontWeight::medium();
    if (containsIgnoringASCIICase(faceName, "light")) return FontWeight::light();
    return FontWeight::regular();
}

std::optional<Font> GhostFontResolver::fontNamed(std::string_view name, double size) {
    if (name.empty()) return std::nullopt;
    auto& catalog = FontCatalog::shared();
    if (name.starts_with(".") || name.starts_with("SFMono")) {
        const FontWeight w = weight(name);
        if (containsIgnoringASCIICase(name, "mono")) return catalog.monospacedSystemFont(size, w);
        return catalog.systemFont(size, w);
    }
    return catalog.font(name, size);
}

std::optional<Font> GhostFontResolver::font(std::string_view family, double size) {
    if (family.empty()) return std::nullopt;
    auto& catalog = FontCatalog::shared();
    if (family == "SF Mono" || containsIgnoringASCIICase(family, "Monospaced")) {
        return catalog.monospacedSystemFont(size, FontWeight::regular());
    }
    if (family.starts_with(".") || containsIgnoringASCIICase(family, "system")) return catalog.systemFont(size);
    if (auto named = catalog.font(family, size); named && named->familyName() == family) return named;
    return catalog.font(family, platform::FaceRequest{.bold = false, .italic = false, .weight = FontWeight::fromManagerWeight(5)},
                        size);
}

Font GhostFontResolver::resizedFont(const Font& font, double pointSize) {
    if (font.fontName().starts_with(".")) {
        if (auto f = fontNamed(font.fontName(), pointSize)) return *f;
    }
    if (auto f = font.withSize(pointSize)) return *f;
    return font;
}

Font GhostFontResolver::fittingFont(const Font& font, std::string_view sample, double targetWidth) {
    Font current = font;
    for (int round = 0; round < 3; ++round) {
        const double w = width(sample, current);
        if (!(w > 0)) return current;
        double ratio = targetWidth / w;
        if (std::isnan(ratio)) return current;
        ratio = std::clamp(ratio, 0.7, 1.4);
        if (std::fabs(ratio - 1) <= 0.003) return current;
        const double size = std::clamp(current.pointSize() * ratio, 6.0, 96.0);
        std::optional<Font> rebuilt;
        if (current.fontName().starts_with(".")) rebuilt = fontNamed(current.fontName(), size);
        if (!rebuilt) rebuilt = current.withSize(size);
        if (rebuilt) current = *rebuilt;
    }
    return current;
}

Font GhostFontResolver::boldFont(const Font& font) {
    Font converted = FontCatalog::shared().convert(font, platform::FontTraitChange::bold);
    if (converted.traits().bold) return converted;
    if (auto system = FontCatalog::shared().systemFont(font.pointSize(), FontWeight::bold())) return *system;
    return font;
}

Font GhostFontResolver::italicFont(const Font& font) {
    Font converted = FontCatalog::shared().convert(font, platform::FontTraitChange::italic);
    if (converted.traits().italic) return converted;
    return font.withSlant(0.21);
}

std::optional<double> GhostFontResolver::predictedCaretX(double lineStartX, std::string_view lineText, const Font& font,
                                                         double observedCaretX, bool isRightToLeft) {
    if (isRightToLeft || lineText.empty()) return std::nullopt;
    const double w = platform::TextLine::width(lineText, font);
    if (!(w > 0)) return std::nullopt;
    const double prediction = lineStartX + w;
    if (std::fabs(prediction - observedCaretX) <= 1.5) return prediction;
    return std::nullopt;
}

// ---- Resolution -------------------------------------------------------------

double GhostFontResolver::widthAgreement(const Font& font, const Input& input) {
    const auto sample = measurableSample(input);
    if (!sample) return 1;
    const double w = width(sample->text, font);
    return w > 0 ? sample->width / w : 1;
}

double GhostFontResolver::relativeWidthError(const Font& font, std::string_view sample, double targetWidth) {
    const double w = width(sample, font);
    if (!(w > 0)) return std::numeric_limits<double>::max();
    return std::fabs(w - targetWidth) / targetWidth;
}

std::optional<double> GhostFontResolver::trustedReportedPointSize(const Input& input) {
    if (input.style == nullptr || !input.style->fontPointSize) return std::nullopt;
    const double s = *input.style->fontPointSize;
    if (!(s >= 6 && s <= 96)) return std::nullopt;
    if (!(input.caretBoxHeight > 0)) return s;
    std::optional<Font> face = fontNamed(input.style->fontName.value_or(""), s);
    if (!face) face = systemFont(s);
    if (input.caretBoxHeight <= 2.2 * (face->ascender() - face->descender())) return s;
    return std::nullopt;
}

double GhostFontResolver::wholePixelWidth(std::string_view sample, const Font& font) {
    const platform::TextLine line(sample, font);
    double total = 0;
    for (const auto& run : line.runs()) {
        for (const auto& glyph : run.glyphs) total += std::round(glyph.advance);
    }
    return total;
}

GhostFontResolver::Resolution GhostFontResolver::checkedHostFont(const Font& font, Provenance provenance,
                                                                 const Input& input) {
    const double agreement = widthAgreement(font, input);
    if (std::fabs(agreement - 1) > 0.015) {
        if (const auto sample = measurableSample(input)) {
            // A field that rounds each advance to a pixel draws its text a
            // few per cent wider or narrower than the outlines say, more or
            // less with every sample: its reported size is still the size
            // its letters have.
            if (std::fabs(wholePixelWidth(sample->text, font) - sample->width) <= 1)
                return {font, provenance, agreement};
            Font fitted = fittingFont(font, sample->text, sample->width);
            return {fitted, Provenance::hostFaceScaled, widthAgreement(fitted, input)};
        }
    }
    return {font, provenance, agreement};
}

GhostFontResolver::Resolution GhostFontResolver::systemFallback(const Input& input, double pointSize) {
    const Font system = systemFont(pointSize);
    if (const auto sample = measurableSample(input)) {
        Font fitted = fittingFont(system, sample->text, sample->width);
        return {fitted, Provenance::hostSizeScaledSystem, widthAgreement(fitted, input)};
    }
    return {system, Provenance::hostSizeSystem, 1};
}

GhostFontResolver::Resolution GhostFontResolver::sizeMatchedFont(const Input& input, double pointSize) {
    const Font system = systemFont(pointSize);
    const auto sample = measurableSample(input);
    if (!sample) return {system, Provenance::hostSizeSystem, 1};
    const double systemError = relativeWidthError(system, sample->text, sample->width);
    Font best = system;
    double bestError = systemError;
    for (const auto& family : sizeMatchCandidateFamilies()) {
        auto f = font(family, pointSize);
        if (!f) continue;
        const double e = relativeWidthError(*f, sample->text, sample->width);
        if (e < bestError) {
            best = *f;
            bestError = e;
        }
    }
    Font chosen = system;
    if (systemError <= 0.02 && systemError <= bestError + 0.01) {
        chosen = system;
    } else if (bestError <= 0.02) {
        chosen = best;
    } else {
        Font fitted = fittingFont(system, sample->text, sample->width);
        return {fitted, Provenance::hostSizeScaledSystem, widthAgreement(fitted, input)};
    }
    const Provenance p =
        chosen.familyName() == system.familyName() ? Provenance::hostSizeSystem : Provenance::hostSizeMatchedFamily;
    return {chosen, p, widthAgreement(chosen, input)};
}

GhostFontResolver::Resolution GhostFontResolver::caretDerivedFont(const Input& input) {
    std::optional<Font> reference;
    if (input.style != nullptr && input.style->fontName) reference = fontNamed(*input.style->fontName, 12);
    if (!reference && input.style != nullptr && input.style->fontFamily) reference = font(*input.style->fontFamily, 12);
    if (!reference) reference = systemFont(12);
    const double h = input.caretBoxHeight > 0 ? input.caretBoxHeight : 17;
    const Font at100 = resizedFont(*reference, 100);
    const double l100 = input.renderer == HostRenderer::webEngine ? at100.ascender() - at100.descender()
                                                                  : at100.defaultLineHeight();
    const double perPoint = std::max(0.01, l100 / 100);
    double size = std::round(2 * h / perPoint) / 2;
    size = std::isfinite(size) ? std::clamp(size, 6.0, 96.0) : 12;
    Font derived = resizedFont(*reference, size);
    Resolution result{derived, Provenance::caretDerived, 1};
    if (const auto sample = measurableSample(input)) {
        Font fitted = fittingFont(derived, sample->text, sample->width);
        const double divisor = derived.pointSize() > 0.01 ? derived.pointSize() : 0.01;
        const double ratio = fitted.pointSize() / divisor;
        if (ratio >= 1 / 1.15 && ratio <= 1.15) {
            result = {fitted, Provenance::caretDerivedCalibrated, 1};
        }
        result.widthAgreement = widthAgreement(result.font, input);
    }
    return result;
}

GhostFontResolver::Resolution GhostFontResolver::resolve(const Input& input) {
    const auto trusted = trustedReportedPointSize(input);
    if (!trusted) return caretDerivedFont(input);
    const double s = *trusted;
    const ResolvedFieldStyle& style = *input.style;
    if (style.fontName) {
        if (auto f = fontNamed(*style.fontName, s)) return checkedHostFont(*f, Provenance::hostFace, input);
    }
    if (style.fontFamily) {
        if (auto f = font(*style.fontFamily, s)) return checkedHostFont(*f, Provenance::hostFamily, input);
        return systemFallback(input, s);
    }
    if (!style.fontName) return sizeMatchedFont(input, s);
    return systemFallback(input, s);
}

GhostFontResolver::Resolution GhostFontResolver::scaledSystemFont(double pointSize, std::string_view sample,
                                                                  double sampleWidth) {
    const Font system = systemFont(pointSize);
    if (sampleWidth > 0 && !sample.empty()) {
        Font fitted = fittingFont(system, sample, sampleWidth);
        const double w = width(sample, fitted);
        return {fitted, Provenance::hostSizeScaledSystem, w > 0 ? sampleWidth / w : 1};
    }
    return {system, Provenance::hostSizeSystem, 1};
}

}  // namespace dravel
