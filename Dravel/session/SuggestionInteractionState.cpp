#include "Dravel/session/SuggestionInteractionState.h"

#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace text = platform::text;

namespace {

SuggestionAcceptanceValidation invalid(std::string_view reason) {
    return {SuggestionAcceptanceValidation::Invalid{std::string(reason)}};
}

// While the host has not shown the chunks inserted so far, its snapshot reads
// the text before them. Whatever is accepted next lands after them, so the
// accept road reads the field as it will be once they are shown: the
// session's anchor followed by its consumed text, the caret after it.
void assumePublishedInsert(FocusedInputContext& live, const ActiveSuggestionSession& session) {
    const FocusedInputContext& base = session.baseContext;
    const std::string_view consumed =
        text::prefixGraphemes(session.fullText, static_cast<std::size_t>(std::max(session.consumedCharacterCount, 0L)));
    live.precedingText.assign(base.precedingText).append(consumed);
    live.selection = TextRange{base.selection.location + static_cast<long>(text::utf16Length(consumed)), 0};
}

}  // namespace

SuggestionAcceptanceValidation SuggestionInteractionState::validateAcceptance(
    const FocusedInputSnapshot& snapshot, const OverlayStateView& overlay, std::optional<std::string_view> visibleText) {
    if (!tracked) return invalid(kNoSuggestionReason);
    if (snapshot.selection.length != 0) return invalid(kSelectionReason);

    const ActiveSuggestionSession q = tracked->session;
    const std::string r = q.remainingVisibleText();
    if (overlay.isVisible && !text::canonicallyEquivalent(overlay.drawnText, r)) {
        if (!visibleText || !text::canonicallyEquivalent(*visibleText, r)) return invalid(kNoVisibleMatchReason);
    }

    FocusedInputContext live = contextBuffer_.update(snapshot);

    ActiveSuggestionSession x = q;
    if (overlay.isVisible) {
        const HostPublicationLag lag = tracked->lag;
        SuggestionReconciliationOutcome outcome = SuggestionSessionReconciler::reconcile(q, live, lag);
        if (const auto* hide = outcome.hide()) return invalid(hide->reason);
        auto& keep = std::get<SuggestionReconciliationOutcome::Keep>(outcome.value);
        tracked = TrackedSession{keep.session, keep.lag};
        x = std::move(keep.session);
    } else if (!identitiesMatch(live.sessionIdentity(), q.baseContext.sessionIdentity())) {
        return invalid(kFocusChangedReason);
    }

    if (x.isExhausted()) return invalid(kNothingRemainingReason);
    if (tracked->lag.is(HostPublicationLag::Case::awaitingSyntheticInsert) &&
        tracked->lag.consumedCount == x.consumedCharacterCount) {
        assumePublishedInsert(live, x);
    }

    const long d = x.consumedCharacterCount - q.consumedCharacterCount;
    const std::string_view expected = text::dropFirstGraphemes(r, static_cast<std::size_t>(std::max(d, 0L)));
    if (!text::canonicallyEquivalent(expected, x.remainingVisibleText())) return invalid(kNextWordNotShownReason);

    return {SuggestionAcceptanceValidation::Valid{std::move(live), std::move(x)}};
}

SuggestionAcceptancePreparation SuggestionInteractionState::prepareAcceptance(
    const FocusedInputSnapshot& snapshot, const OverlayStateView& overlay, std::optional<std::string_view> visibleText) {
    SuggestionAcceptanceValidation validation = validateAcceptance(snapshot, overlay, visibleText);
    if (auto* bad = std::get_if<SuggestionAcceptanceValidation::Invalid>(&validation.value)) {
        return {std::move(*bad)};
    }
    auto& ok = std::get<SuggestionAcceptanceValidation::Valid>(validation.value);
    std::string chunk = ok.session.remainingVisibleText();
    if (chunk.empty()) return {SuggestionAcceptanceValidation::Invalid{std::string(kNothingRemainingReason)}};
    return {SuggestionAcceptancePreparation::Ready{std::move(ok.liveContext), std::move(ok.session), std::move(chunk)}};
}

SuggestionAcceptedChunkProgress SuggestionInteractionState::consumeInsertedText(std::string_view inserted,
                                                                                const ActiveSuggestionSession& of) {
    const long n = static_cast<long>(text::graphemeCount(inserted));
    ActiveSuggestionSession next = of.withConsumedCharacterCount(of.consumedCharacterCount + n);
    if (next.isExhausted()) {
        tracked.reset();
        return {std::nullopt};
    }
    tracked = TrackedSession{next, HostPublicationLag::awaitingSyntheticInsert(next.consumedCharacterCount)};
    return {std::move(next)};
}

std::optional<ActiveSuggestionSession> SuggestionInteractionState::advanceByTypedText(
    std::string_view typed, const ActiveSuggestionSession& session) {
    if (!tracked || !(tracked->session == session)) return std::nullopt;
    std::optional<ActiveSuggestionSession> next = SuggestionSessionReconciler::advanced(tracked->session, typed);
    if (!next) return std::nullopt;

    const long m = tracked->session.consumedCharacterCount;
    const long n = next->consumedCharacterCount;
    const bool exhausted = next->isExhausted();
    const HostPublicationLag& lag = tracked->lag;
    HostPublicationLag newLag = lag;
    switch (lag.kind) {
        case HostPublicationLag::Case::settled:
            newLag = exhausted ? HostPublicationLag::settled() : HostPublicationLag::awaitingTypedInput(m, n);
            break;
        case HostPublicationLag::Case::awaitingTypedInput:
            if (!exhausted) newLag = HostPublicationLag::awaitingTypedInput(lag.lower, n);
            break;
        case HostPublicationLag::Case::awaitingSyntheticInsert:
            newLag = HostPublicationLag::awaitingSyntheticInsert(n);
            break;
    }
    tracked = TrackedSession{*next, newLag};
    return next;
}

std::optional<ActiveSuggestionSession> SuggestionInteractionState::refreshTrackedSession(
    const std::string& newText, const ActiveSuggestionSession& session) {
    if (!tracked || !(tracked->session == session)) return std::nullopt;
    std::optional<ActiveSuggestionSession> longer = tracked->session.extended(newText);
    if (!longer) return std::nullopt;
    tracked->session = *longer;
    return longer;
}

bool SuggestionInteractionState::reconcileStoredSession(const FocusedInputSnapshot& snapshot) const {
    const FocusedInputContext* reference = nullptr;
    if (contextBuffer_.currentContext()) {
        reference = &*contextBuffer_.currentContext();
    } else if (tracked) {
        reference = &tracked->session.baseContext;
    }
    if (!reference) return false;
    return !identitiesMatch(snapshot.sessionIdentity(), reference->sessionIdentity());
}

std::optional<SuggestionStoredSessionReconciliation> SuggestionInteractionState::advanceTrackedSession(
    const FocusedInputSnapshot& snapshot) {
    if (!tracked) return std::nullopt;
    FocusedInputContext live = contextBuffer_.update(snapshot);
    SuggestionReconciliationOutcome outcome =
        SuggestionSessionReconciler::reconcile(tracked->session, live, tracked->lag);
    if (const auto* hide = outcome.hide()) {
        return SuggestionStoredSessionReconciliation{SuggestionAcceptanceValidation::Invalid{hide->reason}};
    }
    auto& keep = std::get<SuggestionReconciliationOutcome::Keep>(outcome.value);
    tracked = TrackedSession{keep.session, keep.lag};
    return SuggestionStoredSessionReconciliation{SuggestionStoredSessionReconciliation::Valid{
        std::move(live), std::move(keep.session), std::move(keep.advancement)}};
}

}  // namespace dravel
