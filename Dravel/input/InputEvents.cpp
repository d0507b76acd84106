#include "Dravel/input/InputEvents.h"

#include <array>

namespace dravel {

namespace {
constexpr std::array<std::pair<CapturedInputEvent::Kind, std::string_view>, 7> kKinds{{
    {CapturedInputEvent::Kind::acceptance, "acceptance"},
    {CapturedInputEvent::Kind::fullAcceptance, "fullAcceptance"},
    {CapturedInputEvent::Kind::textMutation, "textMutation"},
    {CapturedInputEvent::Kind::navigation, "navigation"},
    {CapturedInputEvent::Kind::shortcutMutation, "shortcutMutation"},
    {CapturedInputEvent::Kind::dismissal, "dismissal"},
    {CapturedInputEvent::Kind::other, "other"},
}};
}  // namespace

std::string_view rawValue(CapturedInputEvent::Kind kind) {
    for (const auto& [k, name] : kKinds)
        if (k == kind) return name;
    return "other";
}

std::optional<CapturedInputEvent::Kind> capturedInputEventKind(std::string_view raw) {
    for (const auto& [k, name] : kKinds)
        if (name == raw) return k;
    return std::nullopt;
}

}  // namespace dravel
