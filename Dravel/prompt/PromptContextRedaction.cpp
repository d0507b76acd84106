#include "Dravel/prompt/PromptContextRedaction.h"

#include "Dravel/base/TextHelpers.h"
#include "Platform/foundation/Text.h"

namespace dravel {

namespace text = platform::text;

namespace {

constexpr std::string_view kRedacted = "[redacted]";

}  // namespace

std::string_view PromptContextRedaction::bounded(std::string_view outside) {
    if (outside.size() <= kOutsideTextByteLimit) return outside;
    return outside.substr(0, text::graphemeBoundaryAtOrBefore(outside, kOutsideTextByteLimit));
}

bool PromptContextRedaction::holdsOnlySecrets(std::string_view redacted) {
    text::GraphemeWalker walker(redacted);
    for (std::size_t at = 0; at < redacted.size();) {
        if (redacted.substr(at).starts_with(kRedacted)) {
            at += kRedacted.size();
            continue;
        }
        const std::size_t after = walker.next(at);
        const std::string_view ch = redacted.substr(at, after - at);
        if (isLetterCharacter(ch) || isNumberCharacter(ch)) return false;
        at = after;
    }
    return true;
}

std::optional<std::string> PromptContextRedaction::redactedAroundShaping(std::string_view outside,
                                                                         const Redactor& firstLook,
                                                                         const Shaping& shaping,
                                                                         const Redactor& lastLook) {
    if (!firstLook) return std::nullopt;
    const std::optional<std::string> redacted = firstLook(bounded(outside));
    if (!redacted) return std::nullopt;
    const std::optional<std::string> shaped = shaping(*redacted);
    if (!shaped) return std::nullopt;
    std::optional<std::string> checked = lastLook ? lastLook(*shaped) : firstLook(*shaped);
    if (!checked || holdsOnlySecrets(*checked)) return std::nullopt;
    return checked;
}

}  // namespace dravel
