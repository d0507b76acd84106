#include "Dravel/session/SuggestionTextSupport.h"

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

}  // namespace dravel::suggestion_text
