#include "Dravel/overlay/SuggestionOverlayPresenter.h"

#include <cmath>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace dravel {

namespace {

// Only Unicode space separators and the tab count; line breaks do not.
bool isBlank(const std::string& text) {
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(text.data(), i, length, c);
        if (c < 0) return false;
        if (c == U'\t') continue;
        if (u_charType(c) == U_SPACE_SEPARATOR) continue;
        return false;
    }
    return true;
}

}  // namespace

bool SuggestionOverlayPresenter::present(const std::string& text, const SuggestionOverlayGeometry& geometry,
                                         const OverlayState& currentState) const {
    if (overlayController == nullptr) return false;
    if (isBlank(text)) {
        overlayController->hide("Overlay hidden because the suggestion text was empty.");
        return true;
    }
    if (const auto* visible = currentState.visibleValue();
        visible != nullptr && visible->text == text && visible->geometry == geometry)
        return false;
    overlayController->showSuggestion(text, geometry);
    return true;
}

SuggestionOverlayPresenter::Drift SuggestionOverlayPresenter::caretDrift(
    const SuggestionOverlayGeometry& geometry, double x, double y, std::optional<double> millisecondsSinceInput) {
    const double x0 = geometry.caretRect.minX();
    const double y0 = geometry.caretRect.minY();
    if (!(std::fabs(y0 - y) <= 6)) return {true, 0};
    const double dx = x - x0;
    if (std::fabs(dx) <= 6) return {false, dx};
    const bool backwards = geometry.isRightToLeft ? dx > 6 : dx < -6;
    if (backwards && millisecondsSinceInput && *millisecondsSinceInput <= 300) return {false, dx};
    return {true, dx};
}

}  // namespace dravel
