#include "Dravel/session/SuggestionTextSupport.h"

#include "Dravel/focus/FocusRecords.h"
#include "Platform/foundation/Text.h"

#include <unicode/normalizer2.h>

namespace dravel::suggestion_text {

namespace text = platform::text;

namespace {

bool isNFC(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !nfc) return true;
    const bool result = nfc->isNormalizedUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), status);
    return U_FAILURE(status) || result;
}

}  // namespace

bool hasTextPrefix(std::string_view s, std::string_view prefix, std::size_t* matchedBytes) {
    if (prefix.empty()) {
        if (matchedBytes) *matchedBytes = 0;
        return true;
    }
    if (s.starts_with(prefix)) {
        if (!text::isGraphemeBoundary(s, prefix.size())) return false;
        if (matchedBytes) *matchedBytes = prefix.size();
        return true;
    }
    // The texts differ in bytes; they may still agree under canonical
    // equivalence when one of them is not in composed form.
    const bool sNFC = isNFC(s);
    const bool pNFC = isNFC(prefix);
    if (sNFC && pNFC) return false;
    const std::string ns = text::normalizedNFC(s);
    const std::string np = text::normalizedNFC(prefix);
    if (!std::string_view(ns).starts_with(np) || !text::isGraphemeBoundary(ns, np.size())) return false;
    if (matchedBytes) {
        // Map the matched characters back onto the original text.
        const std::size_t characters = text::graphemeCount(std::string_view(ns).substr(0, np.size()));
        *matchedBytes = text::byteOffsetForGraphemeOffset(s, characters);
    }
    return true;
}

bool fillsFocusedTextWindow(std::string_view precedingText) {
    constexpr auto window = static_cast<std::size_t>(kFocusedTextWindowUTF16Units);
    return precedingText.size() >= window && text::utf16Length(precedingText) >= window;
}

bool continuesText(std::string_view live, std::string_view base, std::size_t* typedFrom) {
    return continuesText(live, base, fillsFocusedTextWindow(live), typedFrom);
}

bool continuesText(std::string_view live, std::string_view base, bool liveFillsWindow, std::size_t* typedFrom) {
    if (hasTextPrefix(live, base, typedFrom)) return true;
    // Only a window that may have been cut slides: one of fewer units holds
    // the text from the field's start, which `base` then begins too.
    if (base.empty() || !liveFillsWindow) return false;
    // Where `live` begins in `base`: found by its first bytes, then checked
    // whole from there. The earliest place is the one with the least typed.
    constexpr std::size_t probeBytes = 64;
    const std::string_view probe = live.substr(0, probeBytes);
    for (std::size_t from = base.find(probe, 1); from != std::string_view::npos; from = base.find(probe, from + 1)) {
        if (!text::isGraphemeBoundary(base, from)) continue;
        std::size_t matched = 0;
        if (!hasTextPrefix(live, base.substr(from), &matched)) continue;
        if (typedFrom) *typedFrom = matched;
        return true;
    }
    return false;
}

}  // namespace dravel::suggestion_text
