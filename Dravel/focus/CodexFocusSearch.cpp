#include "Dravel/focus/CodexFocusSearch.h"

#include "Platform/foundation/Text.h"

#include <cstddef>

namespace dravel {

bool CodexFocusRoute::isCodex(const std::optional<std::string>& bundleIdentifier) {
    // Asked on every capture: compared case-insensitively in place. The
    // identifier is ASCII, so no other character lower-cases onto it.
    return bundleIdentifier && platform::text::equalsIgnoringASCIICase(*bundleIdentifier, codexBundleIdentifier);
}

std::optional<CodexFocusRoute::Search::Resolution> CodexFocusRoute::focusedElement(
    const platform::RunningApplication& frontmost, bool captureSuppressed,
    const std::optional<AXUIElement>& systemWideFocused) {
    const std::int32_t pid = frontmost.processIdentifier;
    const bool sameProcess = !systemWideFocused || systemWideFocused->processIdentifier() == pid;
    if (!isCodex(frontmost.bundleIdentifier) || captureSuppressed || !sameProcess) {
        codexSearch.reset();
        return std::nullopt;
    }
    if (pid < 1) return std::nullopt;

    const AXUIElement application(accessibility_, accessibility_.createApplication(pid));
    application.setMessagingTimeout(messagingTimeout);
    const auto window = application.element("AXFocusedWindow");
    if (!window) return std::nullopt;

    return codexSearch.resolve(
        *window, [](const AXUIElement& a, const AXUIElement& b) { return a == b; },
        [](const AXUIElement& field) { return field.boolValue("AXFocused") == true; },
        [](const AXUIElement& node) {
            const auto role = node.string("AXRole");
            return role && textInputRoles().contains(*role) && node.boolValue("AXFocused") == true;
        },
        [](const AXUIElement& node) { return node.children(); });
}

}  // namespace dravel
