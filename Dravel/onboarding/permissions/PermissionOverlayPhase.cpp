#include "Dravel/onboarding/permissions/PermissionOverlayPhase.h"

namespace dravel {

std::pair<PermissionOverlayAction, PermissionOverlayPhase> PermissionOverlayPhase::resolve(
    const PermissionOverlayPhase& previous, const std::optional<platform::Rect>& settingsWindow) {
    using Action = PermissionOverlayAction;
    switch (previous.kind) {
        case Kind::notPresented:
            if (!settingsWindow) return {Action::keep, notPresented()};
            return {Action::present, visible(*settingsWindow)};
        case Kind::hidden:
            if (!settingsWindow) return {Action::keep, hidden()};
            return {Action::move, visible(*settingsWindow)};
        case Kind::visible:
            if (!settingsWindow) return {Action::hide, hidden()};
            if (previous.at == *settingsWindow) return {Action::keep, previous};
            return {Action::move, visible(*settingsWindow)};
    }
    return {Action::keep, previous};
}

}  // namespace dravel
