#include "Dravel/suggestion/TypingPredictionCandidate.h"

#include "Dravel/session/HostTextAsTyped.h"
#include "Dravel/session/SuggestionContinuationPlan.h"
#include "Dravel/session/SuggestionSessionReconciler.h"
#include "Dravel/session/SuggestionTextSupport.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <cmath>

namespace dravel {

namespace text = platform::text;
using suggestion_text::hasTextPrefix;

namespace {

// The part of the typed text the host shows in `snapshot`, when the snapshot
// lies on the way from the base text to the target text; absent otherwise.
// Works on views of the snapshot so that no field text is copied. The host's
// text reads as typed: its own spellings of a space or a line break, which
// it may change as more is typed, are what was typed.
std::optional<std::string_view> publishedTypedPart(const TypingPredictionCandidate& candidate,
                                                   const FocusedInputSnapshot& snapshot) {
    const FocusedInputContext& context = candidate.context;
    if (snapshot.isSecure || snapshot.selection.length != 0) return std::nullopt;
    if (!sessionsMatch(snapshot, context)) return std::nullopt;
    if (!HostTextAsTyped::same(snapshot.trailingText, context.trailingText)) return std::nullopt;
    std::size_t baseBytes = 0;
    if (!HostTextAsTyped::continues(snapshot.precedingText, context.precedingText, &baseBytes)) return std::nullopt;
    const std::string_view published = std::string_view(snapshot.precedingText).substr(baseBytes);
    // The host may lag behind the typing, never run ahead of it.
    if (!HostTextAsTyped::begins(candidate.typedText, published)) return std::nullopt;
    // The caret moved by what was published (the text before it may be a
    // long document's window that slid by as much).
    const long publishedUnits = static_cast<long>(text::utf16Length(published));
    if (snapshot.selection.location != context.selection.location + publishedUnits) return std::nullopt;
    return published;
}

const std::string& answerText(const TypingPredictionCandidate::Answer& answer) {
    static const std::string empty;
    return answer.kind == TypingPredictionCandidate::Answer::Kind::pending ? empty : answer.result.text;
}

}  // namespace

bool TypingPredictionCandidate::matches(const FocusedInputSnapshot& snapshot) const {
    return publishedTypedPart(*this, snapshot).has_value();
}

bool TypingPredictionCandidate::carriesOverTo(const FocusedInputSnapshot& with) const {
    if (!HostTextAsTyped::same(with.trailingText, context.trailingText)) return false;
    const std::string& base = context.precedingText;
    if (HostTextAsTyped::same(with.precedingText, base)) return true;
    std::size_t baseBytes = 0;
    return HostTextAsTyped::begins(with.precedingText, base, &baseBytes) &&
           HostTextAsTyped::same(std::string_view(with.precedingText).substr(baseBytes), typedText);
}

bool TypingPredictionCandidate::isFullyPublished(const FocusedInputSnapshot& in) const {
    const auto published = publishedTypedPart(*this, in);
    return published && HostTextAsTyped::same(*published, typedText);
}

bool TypingPredictionCandidate::isHostBehind(const std::optional<FocusedInputSnapshot>& snapshot) const {
    if (!snapshot) return false;
    const auto published = publishedTypedPart(*this, *snapshot);
    return published && !HostTextAsTyped::same(*published, typedText);
}

std::optional<platform::MonotonicTime> TypingPredictionCandidate::deadline(const FocusedInputSnapshot& snapshot) const {
    std::optional<platform::MonotonicTime> earliest;
    if (behindSince) earliest = *behindSince + behindBudget;
    if (lastInputAt && !isFullyPublished(snapshot)) {
        const platform::MonotonicTime publication = *lastInputAt + publicationBudget;
        earliest = earliest ? std::min(*earliest, publication) : publication;
    }
    return earliest;
}

bool TypingPredictionCandidate::appendTypedText(const std::string& newText, const FocusedInputSnapshot& snapshot,
                                                platform::MonotonicTime now) {
    if (!matches(snapshot)) return false;
    if (newText.empty() || SuggestionSessionReconciler::containsControlCharacters(newText)) return false;
    if (text::graphemeCount(typedText) + text::graphemeCount(newText) > typedAheadLimit) return false;
    if (behindSince && !(now < *behindSince + behindBudget)) return false;
    const std::string& produced = answerText(answer);
    if (requiresInitialPrediction && produced.empty()) return false;

    std::string extended = typedText;
    extended += newText;
    if (hasTextPrefix(produced, extended)) {
        typedText = std::move(extended);
        lastInputAt = now;
        behindSince.reset();
        return true;
    }
    if (answer.kind != Answer::Kind::complete && hasTextPrefix(extended, produced)) {
        typedText = std::move(extended);
        lastInputAt = now;
        if (!behindSince) behindSince = now;
        return true;
    }
    return false;
}

bool TypingPredictionCandidate::absorb(const SuggestionResult& result, bool isFinal) {
    if (result.generation != context.generation || answer.kind == Answer::Kind::complete) return false;
    if (isFinal) {
        if (!hasTextPrefix(result.text, typedText)) return false;
        answer = Answer::complete(result);
        behindSince.reset();
        return true;
    }
    // An out-of-order or revised partial is ignored without counting as
    // divergence.
    if (answer.kind == Answer::Kind::partial && !hasTextPrefix(result.text, answer.result.text)) return true;
    const bool covers = hasTextPrefix(result.text, typedText);
    if (!covers && !hasTextPrefix(typedText, result.text)) return false;
    answer = Answer::partial(result);
    if (covers) behindSince.reset();
    return true;
}

std::optional<SuggestionResult> TypingPredictionCandidate::rebasedResult(const SuggestionResult& result,
                                                                         const FocusedInputSnapshot& snapshot,
                                                                         std::uint64_t generation) const {
    if (result.generation != context.generation) return std::nullopt;
    if (!isFullyPublished(snapshot)) return std::nullopt;
    if (!hasTextPrefix(result.text, typedText)) return std::nullopt;
    SuggestionResult rebased;
    rebased.generation = generation;
    rebased.rawText = result.rawText;
    rebased.latency = result.latency;
    rebased.suppressionReason = result.suppressionReason;
    rebased.text = std::string(text::dropFirstGraphemes(result.text, text::graphemeCount(typedText)));
    rebased.spacingIsExact = false;
    return rebased;
}

}  // namespace dravel
