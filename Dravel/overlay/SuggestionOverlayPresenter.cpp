#include "Dravel/overlay/SuggestionOverlayPresenter.h"

#include <cmath>

#include "Platform/foundation/Text.h"

namespace dravel {

bool SuggestionOverlayPresenter::present(const std::string& text, const SuggestionOverlayGeometry& geometry,
                                         const OverlayState& currentState) const {
    if (overlayController == nullptr) return false;
    // Only space separators and the tab count as blank; line breaks do not.
    if (platform::text::allScalars(text, platform::text::CharacterSet::whitespaces)) {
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
