#include "Dravel/session/SuggestionContinuationPlan.h"

#include "Dravel/session/ContextBuffer.h"
#include "Dravel/session/ExpectedPostInsertSnapshot.h"
#include "Platform/foundation/Text.h"

#include <cmath>

namespace dravel {

namespace text = platform::text;

namespace {

bool endsInWhitespace(std::string_view s) { return text::isWhiteSpaceScalar(text::lastScalar(s)); }

bool sameRoundedRect(const Rect& a, const Rect& b) {
    return std::round(a.origin.x) == std::round(b.origin.x) && std::round(a.origin.y) == std::round(b.origin.y) &&
           std::round(a.size.width) == std::round(b.size.width) &&
           std::round(a.size.height) == std::round(b.size.height);
}

}  // namespace

bool sessionsMatch(const FocusedInputSnapshot& snapshot, const FocusedInputSnapshot& context) {
    if (!identitiesMatch(snapshot.sessionIdentity(), context.sessionIdentity())) return false;
    if (snapshot.role != context.role || snapshot.subrole != context.subrole) return false;
    if (snapshot.elementIdentifier == context.elementIdentifier) return true;
    return snapshot.isWebContentField && context.isWebContentField && snapshot.focusChangeSequence != 0 &&
           snapshot.inputFrameRect && context.inputFrameRect &&
           sameRoundedRect(*snapshot.inputFrameRect, *context.inputFrameRect);
}

SuggestionContinuationPlan::SuggestionContinuationPlan(FocusedInputSnapshot source, FocusedInputSnapshot target)
    : sourceSnapshot(std::move(source)), targetSnapshot(std::move(target)) {
    joiningSeparator = endsInWhitespace(targetSnapshot.precedingText) ? "" : " ";
    requestSnapshot = afterInserting(targetSnapshot, joiningSeparator);
}

std::optional<SuggestionContinuationPlan> SuggestionContinuationPlan::make(std::string_view acceptedText,
                                                                           const FocusedInputSnapshot& snapshot) {
    if (snapshot.isSecure || snapshot.selection.length != 0) return std::nullopt;
    if (text::trimmingWhitespace(acceptedText).empty()) return std::nullopt;
    FocusedInputSnapshot target = afterInserting(snapshot, acceptedText);
    return SuggestionContinuationPlan(snapshot, std::move(target));
}

bool SuggestionContinuationPlan::isContinuation(const FocusedInputSnapshot& live,
                                                const FocusedInputSnapshot& reference) const {
    if (text::utf16Length(live.precedingText) < kLongDocumentUTF16Units ||
        text::utf16Length(sourceSnapshot.precedingText) < kLongDocumentUTF16Units) {
        return false;
    }
    if (!sessionsMatch(live, reference)) return false;
    if (live.selection.length != reference.selection.length || live.isSecure != reference.isSecure) return false;
    if (live.trailingText != reference.trailingText) return false;
    const std::string_view a = live.precedingText;
    const std::string_view b = reference.precedingText;
    return a.ends_with(b) || b.ends_with(a);
}

bool SuggestionContinuationPlan::applies(const FocusedInputSnapshot& live) const {
    if (joiningSeparator.empty()) return false;
    if (sessionsMatch(live, requestSnapshot) && live.textState() == requestSnapshot.textState()) {
        return true;
    }
    return isContinuation(live, requestSnapshot);
}

bool SuggestionContinuationPlan::showsTarget(const FocusedInputSnapshot& live) const {
    if (sessionsMatch(live, targetSnapshot) && live.textState() == targetSnapshot.textState()) {
        return true;
    }
    return isContinuation(live, targetSnapshot);
}

std::string SuggestionContinuationPlan::joinedContinuation(std::string_view continuation) const {
    if (text::trimmingWhitespace(continuation).empty()) return {};
    if (!joiningSeparator.empty()) {
        if (text::isWhiteSpaceScalar(text::firstScalar(continuation))) {
            return std::string(continuation);
        }
        return joiningSeparator + std::string(continuation);
    }
    const std::string& before = targetSnapshot.precedingText;
    if (!before.empty() && before.back() == ' ') {
        std::size_t i = 0;
        while (i < continuation.size() && continuation[i] == ' ') ++i;
        return std::string(continuation.substr(i));
    }
    return std::string(continuation);
}

double estimatedTextWidth(std::string_view s, std::optional<double> observedCharWidth,
                          const std::optional<ResolvedFieldStyle>& style, const TextWidthMeasuring& measurer) {
    if (observedCharWidth) return static_cast<double>(text::graphemeCount(s)) * *observedCharWidth;
    if (std::optional<double> width = textWidth(s, style, measurer)) return *width;
    if (std::optional<double> width = measurer.singleLineWidth(s, "", 14.0)) return *width;
    return 0;
}

}  // namespace dravel
