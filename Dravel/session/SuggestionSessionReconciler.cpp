#include "Dravel/session/SuggestionSessionReconciler.h"

#include "Dravel/base/TerminalApplications.h"
#include "Dravel/session/ContextBuffer.h"
#include "Dravel/session/HostTextAsTyped.h"
#include "Dravel/session/SuggestionTextSupport.h"
#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace text = platform::text;
using suggestion_text::continuesText;
using suggestion_text::hasTextPrefix;

HostPublishBaseline HostPublishBaseline::from(const FocusedInputSnapshot* snapshot, bool requiresTextChange) {
    HostPublishBaseline baseline;
    baseline.requiresTextChange = requiresTextChange;
    if (snapshot) {
        baseline.precedingText = snapshot->precedingText;
        baseline.elementIdentifier = snapshot->elementIdentifier;
        baseline.selectionLocation = snapshot->selection.location;
    }
    return baseline;
}

namespace SuggestionSessionReconciler {

namespace {

std::string_view afterLastLineFeed(std::string_view s) {
    const std::size_t at = s.rfind('\n');
    return at == std::string_view::npos ? s : s.substr(at + 1);
}

bool isLineScoped(const FocusedInputContext& context) {
    return lineScopedTerminalBundleIdentifiers().contains(context.bundleIdentifier);
}

// The compared texts as views; the trailing lines of a line-scoped terminal
// are rebuilt and kept in the two strings.
struct ComparedViews {
    std::string_view basePreceding, livePreceding, baseTrailing, liveTrailing;
    std::string baseTrailingStorage, liveTrailingStorage;
};

void fillComparedViews(const ActiveSuggestionSession& session, const FocusedInputContext& live, ComparedViews& out) {
    const FocusedInputContext& base = session.baseContext;
    if (isLineScoped(live)) {
        out.basePreceding = afterLastLineFeed(base.precedingText);
        out.livePreceding = afterLastLineFeed(live.precedingText);
        out.baseTrailingStorage = comparableTrailingLine(base.trailingText);
        out.liveTrailingStorage = comparableTrailingLine(live.trailingText);
        out.baseTrailing = out.baseTrailingStorage;
        out.liveTrailing = out.liveTrailingStorage;
    } else {
        out.basePreceding = base.precedingText;
        out.livePreceding = live.precedingText;
        out.baseTrailing = base.trailingText;
        out.liveTrailing = live.trailingText;
    }
}

SuggestionReconciliationOutcome keepUnchanged(const ActiveSuggestionSession& s, const HostPublicationLag& lag) {
    return {SuggestionReconciliationOutcome::Keep{s, std::nullopt, lag}};
}

SuggestionReconciliationOutcome hideWith(std::string_view reason) {
    return {SuggestionReconciliationOutcome::Hide{std::string(reason)}};
}

}  // namespace

std::string trailingTextChangedReason(std::size_t baseLength, std::size_t liveLength) {
    return "Overlay hidden because text after the caret changed (" + std::to_string(baseLength) + " -> " +
           std::to_string(liveLength) + " chars).";
}

std::string comparableTrailingLine(std::string_view s) {
    const std::size_t lineFeed = s.find('\n');
    const std::string_view line = lineFeed == std::string_view::npos ? s : s.substr(0, lineFeed);
    std::string out;
    out.reserve(line.size());
    bool inRun = false;
    std::size_t offset = 0;
    while (offset < line.size()) {
        const std::size_t start = offset;
        const char32_t scalar = text::decodeNext(line, offset);
        if (text::isWhiteSpaceScalar(scalar)) {
            if (!inRun) out.push_back(' ');
            inRun = true;
        } else {
            out.append(line.substr(start, offset - start));
            inRun = false;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

ComparedText comparedText(const ActiveSuggestionSession& session, const FocusedInputContext& liveContext) {
    ComparedViews views;
    fillComparedViews(session, liveContext, views);
    return {std::string(views.basePreceding), std::string(views.livePreceding), std::string(views.baseTrailing),
            std::string(views.liveTrailing)};
}

SuggestionReconciliationOutcome reconcile(const ActiveSuggestionSession& session, const FocusedInputContext& live,
                                          const HostPublicationLag& lag) {
    const long c = session.consumedCharacterCount;
    const bool pendingInsert =
        lag.is(HostPublicationLag::Case::awaitingSyntheticInsert) && lag.consumedCount == c;

    if (!identitiesMatch(live.sessionIdentity(), session.baseContext.sessionIdentity())) {
        return hideWith(kFocusChangedReason);
    }
    if (live.selection.length != 0) return hideWith(kSelectionReason);

    ComparedViews views;
    fillComparedViews(session, live, views);
    // The host's text is compared as it reads typed: its own spellings of
    // a space or a line break are what was typed.
    const HostTextAsTyped basePreceding(views.basePreceding);
    const HostTextAsTyped livePreceding(views.livePreceding);
    const bool liveFillsWindow = suggestion_text::fillsFocusedTextWindow(views.livePreceding);

    {
        if (!HostTextAsTyped::same(views.baseTrailing, views.liveTrailing)) {
            if (pendingInsert && continuesText(livePreceding.view(), basePreceding.view(), liveFillsWindow, nullptr)) {
                return keepUnchanged(session, lag);
            }
            return hideWith(
                trailingTextChangedReason(text::utf16Length(views.baseTrailing), text::utf16Length(views.liveTrailing)));
        }
    }

    // A long document's text before the caret is a window of it, which
    // typing slides along: the anchor is found where the window now begins.
    std::size_t anchorBytes = 0;
    if (!continuesText(livePreceding.view(), basePreceding.view(), liveFillsWindow, &anchorBytes)) {
        if (pendingInsert) return keepUnchanged(session, lag);
        return hideWith(kAnchorMismatchReason);
    }

    const std::string_view typed = livePreceding.view().substr(anchorBytes);
    {
        const HostTextAsTyped full(session.fullText);
        if (!hasTextPrefix(full.view(), typed)) {
            if (pendingInsert) return keepUnchanged(session, lag);
            return hideWith(kDivergedReason);
        }
    }

    const long t = static_cast<long>(text::graphemeCount(typed));
    SuggestionReconciliationOutcome outcome;
    if (t >= c) {
        std::optional<SuggestionSessionAdvancement> advancement;
        if (t > c) advancement = SuggestionSessionAdvancement{t - c};
        const HostPublicationLag newLag =
            lag.is(HostPublicationLag::Case::awaitingSyntheticInsert) ? HostPublicationLag::settled() : lag;
        outcome = {SuggestionReconciliationOutcome::Keep{session.withConsumedCharacterCount(t), advancement, newLag}};
    } else if (lag.is(HostPublicationLag::Case::awaitingTypedInput) && lag.upper == c && t >= lag.lower) {
        outcome = keepUnchanged(session, lag);
    } else if (pendingInsert) {
        outcome = keepUnchanged(session, lag);
    } else {
        return hideWith(kPartiallyUndoneReason);
    }

    // Settle typed input once the host shows every typed character.
    auto& kept = std::get<SuggestionReconciliationOutcome::Keep>(outcome.value);
    if (kept.lag.is(HostPublicationLag::Case::awaitingTypedInput)) {
        std::size_t baseBytes = 0;
        const std::string_view typedPart =
            text::prefixGraphemes(kept.session.fullText, static_cast<std::size_t>(std::max(kept.lag.upper, 0L)));
        if (HostTextAsTyped::continues(live.precedingText, kept.session.baseContext.precedingText, &baseBytes) &&
            HostTextAsTyped::begins(std::string_view(live.precedingText).substr(baseBytes), typedPart)) {
            kept.lag = HostPublicationLag::settled();
        }
    }
    return outcome;
}

bool containsControlCharacters(std::string_view s) {
    return text::anyScalar(s, text::CharacterSet::controlCharacters);
}

std::optional<ActiveSuggestionSession> advanced(const ActiveSuggestionSession& session, std::string_view typed) {
    if ((session.kind.kind == SuggestionKind::Kind::correction) || typed.empty() || containsControlCharacters(typed)) return std::nullopt;
    const long c = std::max(session.consumedCharacterCount, 0L);
    const std::string_view rest = text::dropFirstGraphemes(session.fullText, static_cast<std::size_t>(c));
    if (!hasTextPrefix(rest, typed)) return std::nullopt;
    return session.withConsumedCharacterCount(c + static_cast<long>(text::graphemeCount(typed)));
}

bool hostHasPublished(const HostPublishBaseline& e, const FocusedInputSnapshot* n) {
    if (!n) {
        if (e.precedingText) return true;
        if (e.selectionLocation || e.elementIdentifier) return !e.requiresTextChange;
        return false;
    }
    if (!e.precedingText || !text::canonicallyEquivalent(*e.precedingText, n->precedingText)) return true;
    if (!e.selectionLocation) return !e.requiresTextChange;
    if (e.elementIdentifier && *e.elementIdentifier == n->elementIdentifier &&
        *e.selectionLocation == n->selection.location) {
        return false;
    }
    return !e.requiresTextChange;
}

}  // namespace SuggestionSessionReconciler

}  // namespace dravel
