#include "Dravel/suggestion/FocusedInputContext.h"

#include "Platform/foundation/Text.h"

#include <string_view>

namespace dravel {

namespace {

// FNV-1a over typed fields; one run's keys only live in memory.
class KeyHasher {
public:
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            state_ ^= p[i];
            state_ *= 1099511628211ULL;
        }
    }
    void string(std::string_view s) {
        const std::uint64_t n = s.size();
        bytes(&n, sizeof n);
        bytes(s.data(), s.size());
    }
    template <class T>
    void value(T v) {
        bytes(&v, sizeof v);
    }
    void optionalString(const std::optional<std::string>& s) {
        const unsigned char mark = s ? 1 : 0;
        value(mark);
        if (s) string(*s);
    }
    std::uint64_t finish() const { return state_; }

private:
    std::uint64_t state_ = 14695981039346656037ULL;
};

}  // namespace

FocusedInputContext::FocusedInputContext(const FocusedInputSnapshot& s, std::uint64_t gen)
    : applicationName(s.applicationName),
      bundleIdentifier(s.bundleIdentifier),
      processIdentifier(s.processIdentifier),
      elementIdentifier(s.elementIdentifier),
      role(s.role),
      subrole(s.subrole),
      caretRect(s.caretRect),
      inputFrameRect(s.inputFrameRect),
      caretQuality(s.caretQuality),
      caretSource(s.caretSource),
      observedCharWidth(s.observedCharWidth),
      observedContentEdges(s.observedContentEdges),
      precedingText(s.precedingText),
      trailingText(s.trailingText),
      selection(s.selection),
      isSecure(s.isSecure),
      isWebContentField(s.isWebContentField),
      resolvedFieldStyle(s.resolvedFieldStyle),
      hostTextMetrics(s.hostTextMetrics),
      elementFrameRect(s.elementFrameRect),
      hostMarkedTextRange(s.hostMarkedTextRange),
      windowTitle(s.windowTitle),
      fieldPlaceholder(s.fieldPlaceholder),
      focusedURLString(s.focusedURLString),
      isIntegratedTerminal(s.isIntegratedTerminal),
      focusChangeSequence(s.focusChangeSequence),
      generation(gen) {}

std::string FocusedInputContext::signature() const {
    std::string out;
    out.reserve(precedingText.size() + trailingText.size() + 40);
    out += std::to_string(selection.location);
    out += "::";
    out += std::to_string(selection.length);
    out += "::";
    out += precedingText;
    out += "::";
    out += trailingText;
    out += "::";
    out += isSecure ? "secure" : "plain";
    return out;
}

FocusedInputSessionIdentity FocusedInputContext::sessionIdentity() const {
    return {processIdentifier, bundleIdentifier, focusChangeSequence, focusedURLString,
            sessionWindowTitle(windowTitle, focusedURLString, bundleIdentifier)};
}

bool FocusedInputContext::hasTrailingContent() const {
    namespace text = platform::text;
    std::size_t offset = 0;
    while (offset < trailingText.size()) {
        const char32_t scalar = text::decodeNext(trailingText, offset);
        if (!text::contains(text::CharacterSet::whitespacesAndNewlines, scalar)) return true;
    }
    return false;
}

std::uint64_t FocusedInputContext::focusedInputIdentityKey() const {
    KeyHasher element;
    element.string(bundleIdentifier);
    element.value(processIdentifier);
    element.string(elementIdentifier);

    KeyHasher key;
    key.value(element.finish());
    const FocusedInputSessionIdentity identity = sessionIdentity();
    key.value(identity.processIdentifier);
    key.string(identity.bundleIdentifier);
    key.value(identity.focusChangeSequence);
    key.optionalString(identity.focusedURLString);
    key.optionalString(identity.windowTitle);
    return key.finish();
}

bool operator==(const FocusedInputContext& a, const FocusedInputContext& b) {
    return a.applicationName == b.applicationName && a.bundleIdentifier == b.bundleIdentifier &&
           a.processIdentifier == b.processIdentifier && a.elementIdentifier == b.elementIdentifier &&
           a.role == b.role && a.subrole == b.subrole && rectsEqual(a.caretRect, b.caretRect) &&
           rectsEqual(a.inputFrameRect, b.inputFrameRect) && a.caretQuality == b.caretQuality &&
           a.caretSource == b.caretSource && a.observedCharWidth == b.observedCharWidth &&
           a.observedContentEdges == b.observedContentEdges && a.precedingText == b.precedingText &&
           a.trailingText == b.trailingText && a.selection == b.selection && a.isSecure == b.isSecure &&
           a.isWebContentField == b.isWebContentField && a.resolvedFieldStyle == b.resolvedFieldStyle &&
           a.hostTextMetrics == b.hostTextMetrics && rectsEqual(a.elementFrameRect, b.elementFrameRect) &&
           a.hostMarkedTextRange == b.hostMarkedTextRange && a.windowTitle == b.windowTitle &&
           a.fieldPlaceholder == b.fieldPlaceholder && a.focusedURLString == b.focusedURLString &&
           a.isIntegratedTerminal == b.isIntegratedTerminal && a.focusChangeSequence == b.focusChangeSequence &&
           a.generation == b.generation;
}

}  // namespace dravel
