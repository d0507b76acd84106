#include "Dravel/base/TextWidthMeasuring.h"

#include "Platform/foundation/Text.h"

#include <unicode/uchar.h>

#include <cmath>

namespace dravel {

namespace text = platform::text;

FallbackTextWidthMeasurer::FallbackTextWidthMeasurer(std::map<std::string, double, std::less<>> fontAverageAdvances,
                                                     double systemAverageAdvance)
    : fontAverageAdvances_(std::move(fontAverageAdvances)), systemAverageAdvance_(systemAverageAdvance) {}

bool FallbackTextWidthMeasurer::fontExists(std::string_view fontName) const {
    return fontAverageAdvances_.find(fontName) != fontAverageAdvances_.end();
}

std::optional<double> FallbackTextWidthMeasurer::singleLineWidth(std::string_view s, std::string_view fontName,
                                                                 double pointSize) const {
    double advance = systemAverageAdvance_;
    if (!fontName.empty()) {
        auto it = fontAverageAdvances_.find(fontName);
        if (it == fontAverageAdvances_.end()) return std::nullopt;
        advance = it->second;
    }
    double ems = 0;
    for (std::size_t offset = 0; offset < s.size();) {
        std::size_t at = offset;
        char32_t c = text::decodeNext(s, at);
        std::size_t end = text::graphemeBoundaryAtOrAfter(s, at);
        int width = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
        ems += (width == U_EA_WIDE || width == U_EA_FULLWIDTH) ? 1.0 : advance;
        offset = end;
    }
    return ems * pointSize;
}

std::optional<double> textWidth(std::string_view s, std::optional<std::string_view> fontName,
                                std::optional<double> fontPointSize, const TextWidthMeasuring& measurer) {
    if (s.empty() || !fontPointSize || !(*fontPointSize > 0)) return std::nullopt;
    std::string_view font;
    if (fontName && !fontName->empty() && measurer.fontExists(*fontName)) font = *fontName;
    std::optional<double> width = measurer.singleLineWidth(s, font, *fontPointSize);
    if (!width || !std::isfinite(*width) || !(*width > 0)) return std::nullopt;
    return width;
}

}  // namespace dravel
