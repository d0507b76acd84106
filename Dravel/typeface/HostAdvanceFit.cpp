#include "Dravel/typeface/HostAdvanceFit.h"

#include <algorithm>
#include <cmath>

#include "Platform/fonts/TextLine.h"

namespace dravel {

std::optional<HostAdvanceFit::Fit> HostAdvanceFit::fit(const std::vector<Capture>& captures,
                                                       const platform::Font& font, double minimumSpan) {
    return fit(captures, font.pointSize(),
               [&font](std::string_view text) { return platform::TextLine::width(text, font); }, minimumSpan);
}

std::optional<HostAdvanceFit::Fit> HostAdvanceFit::fit(const std::vector<Capture>& captures, double fontPointSize,
                                                       const WidthOf& widthOf, double minimumSpan) {
    if (captures.size() < minimumCaptures || !(fontPointSize > 0)) return std::nullopt;
    std::vector<double> widths;
    widths.reserve(captures.size());
    for (const Capture& capture : captures) widths.push_back(widthOf(capture.text));

    std::vector<double> ratios;
    for (std::size_t i = 0; i < captures.size(); ++i) {
        for (std::size_t j = i + 1; j < captures.size(); ++j) {
            const double dw = widths[j] - widths[i];
            if (!(std::abs(dw) >= minimumWidthDifference)) continue;
            const double ratio = (captures[j].caretX - captures[i].caretX) / dw;
            if (std::isfinite(ratio)) ratios.push_back(ratio);
        }
    }
    if (ratios.size() < minimumRatios) return std::nullopt;
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    if (!(median > 0)) return std::nullopt;
    const auto [smallest, largest] = std::minmax_element(widths.begin(), widths.end());
    const double span = (*largest - *smallest) * median;
    if (!(span >= minimumSpan)) return std::nullopt;
    return Fit{median * fontPointSize, span, static_cast<int>(captures.size())};
}

void HostAdvanceFit::record(Capture capture, std::string_view face, std::string_view line) {
    if (!faceName || *faceName != face) {
        faceName = std::string(face);
        captures.clear();
        adoption.reset();
    }
    if (!lineKey || *lineKey != line) {
        lineKey = std::string(line);
        captures.clear();
    }
    captures.push_back(std::move(capture));
    if (captures.size() > maximumCaptures) captures.erase(captures.begin());
}

bool HostAdvanceFit::consider(const Fit& fit, double assumedPointSize, double maximumShrink) {
    if (!(assumedPointSize > 0)) return false;
    const double r = fit.pointSize / assumedPointSize - 1;
    if (!std::isfinite(r) || r > maximumGrowth || r < -std::max(maximumGrowth, maximumShrink)) return false;
    if (!adoption) {
        adoption = Adoption{fit, 0};
        return true;
    }
    if (adoption->refinements >= maximumRefinements) return false;
    if (fit.span >= 2 * adoption->fit.span) {
        adoption = Adoption{fit, adoption->refinements + 1};
        return true;
    }
    return false;
}

}  // namespace dravel
