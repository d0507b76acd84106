#include "Dravel/focus/FocusRecords.h"

#include "Dravel/base/AppSurfaceClass.h"
#include "Platform/foundation/Text.h"

#include <functional>

namespace dravel {

std::string_view FocusCapability::summary() const {
    switch (kind) {
        case Kind::blocked: return "Blocked";
        case Kind::unsupported: return "Unsupported";
        case Kind::supported: return "Supported";
    }
    return "Supported";
}

std::string_view rawValue(FocusCapabilityRequirement r) {
    switch (r) {
        case FocusCapabilityRequirement::textValue: return "textValue";
        case FocusCapabilityRequirement::selectionRange: return "selectionRange";
        case FocusCapabilityRequirement::caretBounds: return "caretBounds";
        case FocusCapabilityRequirement::editableTarget: return "editableTarget";
    }
    return "textValue";
}

const std::vector<FocusCapabilityRequirement>& allFocusCapabilityRequirements() {
    static const std::vector<FocusCapabilityRequirement> all{
        FocusCapabilityRequirement::textValue, FocusCapabilityRequirement::selectionRange,
        FocusCapabilityRequirement::caretBounds, FocusCapabilityRequirement::editableTarget};
    return all;
}

std::optional<FocusCapabilityRequirement> focusCapabilityRequirement(std::string_view raw) {
    for (auto r : allFocusCapabilityRequirements()) {
        if (rawValue(r) == raw) return r;
    }
    return std::nullopt;
}

std::string_view label(FocusCapabilityRequirement r) {
    switch (r) {
        case FocusCapabilityRequirement::textValue: return "Text value";
        case FocusCapabilityRequirement::selectionRange: return "Selection range";
        case FocusCapabilityRequirement::caretBounds: return "Caret bounds";
        case FocusCapabilityRequirement::editableTarget: return "Editable target";
    }
    return "Text value";
}

std::string missingReason(FocusCapabilityRequirement r) {
    return "Missing " + platform::text::asciiLowercased(label(r)) + ".";
}

bool isBrowserBundleIdentifier(std::string_view bundleIdentifier) {
    return isWebBrowser(std::string(bundleIdentifier));
}

std::optional<std::string> sessionWindowTitle(const std::optional<std::string>& title,
                                              const std::optional<std::string>& url, std::string_view bundle) {
    if (url) return std::nullopt;
    if (isBrowserBundleIdentifier(bundle)) return std::nullopt;
    return title;
}

FocusedInputSessionIdentity FocusedInputSessionIdentity::fillingMissingFields(
    const FocusedInputSessionIdentity& other) const {
    FocusedInputSessionIdentity out;
    out.processIdentifier = processIdentifier;
    out.bundleIdentifier = bundleIdentifier;
    out.focusChangeSequence = focusChangeSequence;
    out.focusedURLString = focusedURLString ? focusedURLString : other.focusedURLString;
    if (out.focusedURLString) return out;
    out.windowTitle = windowTitle ? windowTitle : other.windowTitle;
    if (isBrowserBundleIdentifier(bundleIdentifier)) out.windowTitle.reset();
    return out;
}

std::size_t FocusedInputSessionIdentity::hash() const {
    std::size_t h = 1469598103934665603ULL;
    auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::int32_t>{}(processIdentifier));
    mix(std::hash<std::string>{}(bundleIdentifier));
    mix(std::hash<std::uint64_t>{}(focusChangeSequence));
    mix(focusedURLString ? 1 : 0);
    if (focusedURLString) mix(std::hash<std::string>{}(*focusedURLString));
    mix(windowTitle ? 1 : 0);
    if (windowTitle) mix(std::hash<std::string>{}(*windowTitle));
    return h;
}

FocusedInputSessionIdentity FocusedInputSnapshot::sessionIdentity() const {
    return {processIdentifier, bundleIdentifier, focusChangeSequence, focusedURLString,
            sessionWindowTitle(windowTitle, focusedURLString, bundleIdentifier)};
}

bool operator==(const FocusedInputSnapshot& a, const FocusedInputSnapshot& b) {
    return a.applicationName == b.applicationName && a.bundleIdentifier == b.bundleIdentifier &&
           a.processIdentifier == b.processIdentifier && a.elementIdentifier == b.elementIdentifier &&
           a.role == b.role && a.subrole == b.subrole && rectsEqual(a.caretRect, b.caretRect) &&
           rectsEqual(a.inputFrameRect, b.inputFrameRect) && rectsEqual(a.elementFrameRect, b.elementFrameRect) &&
           a.hostMarkedTextRange == b.hostMarkedTextRange && a.caretSource == b.caretSource &&
           a.caretQuality == b.caretQuality && a.observedCharWidth == b.observedCharWidth &&
           a.observedContentEdges == b.observedContentEdges && a.precedingText == b.precedingText &&
           a.trailingText == b.trailingText && a.trailingTextUnavailable == b.trailingTextUnavailable &&
           a.selection == b.selection && a.isSecure == b.isSecure && a.isIntegratedTerminal == b.isIntegratedTerminal &&
           a.isWebContentField == b.isWebContentField && a.focusChangeSequence == b.focusChangeSequence &&
           a.focusedURLString == b.focusedURLString && a.resolvedFieldStyle == b.resolvedFieldStyle &&
           a.windowTitle == b.windowTitle && a.fieldPlaceholder == b.fieldPlaceholder &&
           a.hostTextMetrics == b.hostTextMetrics;
}

}  // namespace dravel
