#include "Dravel/focus/FocusedInputPollingSignature.h"

#include "Platform/foundation/Text.h"

#include <cmath>
#include <limits>

namespace dravel {

namespace {

std::optional<long> rounded(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    const double r = std::round(v);  // halves away from zero
    if (r < static_cast<double>(std::numeric_limits<long>::min()) ||
        r >= static_cast<double>(std::numeric_limits<long>::max()))
        return std::nullopt;
    return static_cast<long>(r);
}

// A frame that cannot be rounded counts as no frame.
std::optional<RoundedRect> roundedRect(const Rect& r) {
    auto x = rounded(r.minX()), y = rounded(r.minY()), w = rounded(r.width()), h = rounded(r.height());
    if (!x || !y || !w || !h) return std::nullopt;
    return RoundedRect{*x, *y, *w, *h};
}

bool anchorsMatch(const FieldAnchor& a, const FieldAnchor& b) {
    if (a.roundedInputFrame && b.roundedInputFrame) {
        const auto &l = *a.roundedInputFrame, &r = *b.roundedInputFrame;
        return l.minX == r.minX && l.width == r.width &&
               (l.minY == r.minY || l.minY + l.height == r.minY + r.height);
    }
    if (!a.roundedInputFrame && !b.roundedInputFrame) return a.fallbackElementIdentifier == b.fallbackElementIdentifier;
    return false;
}

bool differsWhereBothKnown(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a && b && *a != *b;
}

}  // namespace

FocusedInputPollingSignature::FocusedInputPollingSignature(const FocusedInputSnapshot& s)
    : bundleIdentifier(s.bundleIdentifier), processIdentifier(s.processIdentifier), role(s.role), subrole(s.subrole) {
    if (s.inputFrameRect) fieldAnchor.roundedInputFrame = roundedRect(*s.inputFrameRect);
    if (!fieldAnchor.roundedInputFrame) fieldAnchor.fallbackElementIdentifier = s.elementIdentifier;
    windowTitle = sessionWindowTitle(s.windowTitle, s.focusedURLString, s.bundleIdentifier);
    focusedURLString = s.focusedURLString;
    if (s.fieldPlaceholder && !platform::text::trimmingWhitespace(*s.fieldPlaceholder).empty())
        fieldPlaceholder = s.fieldPlaceholder;
    elementIdentifier = s.elementIdentifier;
}

bool FocusedInputPollingSignature::isSameField(const FocusedInputPollingSignature& o) const {
    return bundleIdentifier == o.bundleIdentifier && processIdentifier == o.processIdentifier && role == o.role &&
           subrole == o.subrole && (isSameElement(o) || !differsWhereBothKnown(windowTitle, o.windowTitle)) &&
           !differsWhereBothKnown(focusedURLString, o.focusedURLString) &&
           !differsWhereBothKnown(fieldPlaceholder, o.fieldPlaceholder) && anchorsMatch(fieldAnchor, o.fieldAnchor);
}

std::vector<std::string> FocusedInputPollingSignature::changedFields(const FocusedInputPollingSignature& o) const {
    std::vector<std::string> out;
    if (bundleIdentifier != o.bundleIdentifier || processIdentifier != o.processIdentifier) out.emplace_back("app");
    if (role != o.role || subrole != o.subrole) out.emplace_back("role");
    if (!isSameElement(o) && differsWhereBothKnown(windowTitle, o.windowTitle)) out.emplace_back("title");
    if (differsWhereBothKnown(focusedURLString, o.focusedURLString)) out.emplace_back("url");
    if (differsWhereBothKnown(fieldPlaceholder, o.fieldPlaceholder)) out.emplace_back("placeholder");
    if (!anchorsMatch(fieldAnchor, o.fieldAnchor)) out.emplace_back("frame");
    return out;
}

}  // namespace dravel
