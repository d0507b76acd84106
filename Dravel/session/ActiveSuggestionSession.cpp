#include "Dravel/session/ActiveSuggestionSession.h"

#include "Dravel/session/AcceptanceChunking.h"
#include "Dravel/session/SuggestionTextSupport.h"
#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace text = platform::text;

namespace {

long clampCount(long value, long characters) { return std::min(characters, std::max(value, 0L)); }

}  // namespace

ActiveSuggestionSession::ActiveSuggestionSession(FocusedInputContext base, std::string full,
                                                 std::optional<long> initialVisible, bool showFollowing,
                                                 long consumed, double lat, SuggestionKind k)
    : baseContext(std::move(base)),
      fullText(std::move(full)),
      initialVisibleCharacterCount(initialVisible),
      showFollowingWords(showFollowing),
      consumedCharacterCount(consumed),
      latency(lat),
      kind(std::move(k)) {
    const long characters = static_cast<long>(text::graphemeCount(fullText));
    consumedCharacterCount = clampCount(consumedCharacterCount, characters);
    if (initialVisibleCharacterCount) *initialVisibleCharacterCount = clampCount(*initialVisibleCharacterCount, characters);
}

std::string ActiveSuggestionSession::remainingVisibleText() const {
    const std::size_t consumed = static_cast<std::size_t>(std::max(consumedCharacterCount, 0L));
    std::string_view candidate = fullText;
    if (initialVisibleCharacterCount && consumedCharacterCount < *initialVisibleCharacterCount) {
        candidate = text::prefixGraphemes(candidate, static_cast<std::size_t>(std::max(*initialVisibleCharacterCount, 0L)));
    }
    candidate = text::dropFirstGraphemes(candidate, consumed);
    if (showFollowingWords) return std::string(candidate);
    return std::string(SuggestionSessionReconciler::nextWordChunk(candidate, true));
}

bool ActiveSuggestionSession::isExhausted() const {
    const std::size_t consumed = static_cast<std::size_t>(std::max(consumedCharacterCount, 0L));
    const std::string_view rest = text::dropFirstGraphemes(fullText, consumed);
    std::size_t offset = 0;
    while (offset < rest.size()) {
        if (!text::isWhiteSpaceScalar(text::decodeNext(rest, offset))) return false;
    }
    return true;
}

ActiveSuggestionSession ActiveSuggestionSession::withConsumedCharacterCount(long count) const {
    ActiveSuggestionSession copy = *this;
    const long characters = static_cast<long>(text::graphemeCount(fullText));
    copy.consumedCharacterCount = clampCount(count, characters);
    if (copy.initialVisibleCharacterCount) {
        *copy.initialVisibleCharacterCount = clampCount(*copy.initialVisibleCharacterCount, characters);
    }
    return copy;
}

std::optional<ActiveSuggestionSession> ActiveSuggestionSession::extended(const std::string& newText) const {
    if ((kind.kind == SuggestionKind::Kind::correction)) return std::nullopt;
    if (!suggestion_text::hasTextPrefix(newText, fullText)) return std::nullopt;
    ActiveSuggestionSession copy = *this;
    copy.fullText = newText;
    const long characters = static_cast<long>(text::graphemeCount(newText));
    copy.consumedCharacterCount = clampCount(copy.consumedCharacterCount, characters);
    if (copy.initialVisibleCharacterCount) {
        *copy.initialVisibleCharacterCount = clampCount(*copy.initialVisibleCharacterCount, characters);
    }
    return copy;
}

bool operator==(const ActiveSuggestionSession& a, const ActiveSuggestionSession& b) {
    return a.baseContext == b.baseContext && text::canonicallyEquivalent(a.fullText, b.fullText) &&
           a.initialVisibleCharacterCount == b.initialVisibleCharacterCount &&
           a.showFollowingWords == b.showFollowingWords && a.consumedCharacterCount == b.consumedCharacterCount &&
           a.latency == b.latency && a.kind == b.kind;
}

}  // namespace dravel
