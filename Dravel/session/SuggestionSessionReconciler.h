#pragma once

// Keeps a shown suggestion in step with fresh readings of the field: advanced
// by what the user typed along it, held while the host application has not
// yet shown an insertion or typed characters, or hidden with its reason.

#include "Dravel/session/AcceptanceChunking.h"
#include "Dravel/session/ActiveSuggestionSession.h"
#include "Dravel/focus/FocusedInputContext.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace dravel {

// How far the host application lags behind the session.
struct HostPublicationLag {
    enum class Case { awaitingSyntheticInsert, awaitingTypedInput, settled };
    Case kind = Case::settled;
    long consumedCount = 0;  // awaitingSyntheticInsert
    long lower = 0;          // awaitingTypedInput: lower ..< upper
    long upper = 0;

    static HostPublicationLag settled() { return {}; }
    static HostPublicationLag awaitingSyntheticInsert(long consumedCount) {
        return {Case::awaitingSyntheticInsert, consumedCount, 0, 0};
    }
    static HostPublicationLag awaitingTypedInput(long lower, long upper) {
        return {Case::awaitingTypedInput, 0, lower, upper};
    }
    bool is(Case c) const { return kind == c; }

    friend bool operator==(const HostPublicationLag& a, const HostPublicationLag& b) {
        if (a.kind != b.kind) return false;
        switch (a.kind) {
            case Case::awaitingSyntheticInsert: return a.consumedCount == b.consumedCount;
            case Case::awaitingTypedInput: return a.lower == b.lower && a.upper == b.upper;
            case Case::settled: return true;
        }
        return true;
    }
};

// How many characters a reconciliation advanced the session (positive).
struct SuggestionSessionAdvancement {
    long advancedBy = 0;
    friend bool operator==(const SuggestionSessionAdvancement&, const SuggestionSessionAdvancement&) = default;
};

struct SuggestionReconciliationOutcome {
    struct Keep {
        ActiveSuggestionSession session;
        std::optional<SuggestionSessionAdvancement> advancement;
        HostPublicationLag lag;
        friend bool operator==(const Keep&, const Keep&) = default;
    };
    struct Hide {
        std::string reason;
        friend bool operator==(const Hide&, const Hide&) = default;
    };
    std::variant<Keep, Hide> value;

    const Keep* keep() const { return std::get_if<Keep>(&value); }
    const Hide* hide() const { return std::get_if<Hide>(&value); }
    friend bool operator==(const SuggestionReconciliationOutcome&, const SuggestionReconciliationOutcome&) = default;
};

// The field state recorded when the coordinator starts waiting for the host
// to publish a change.
struct HostPublishBaseline {
    std::optional<std::string> precedingText;
    std::optional<std::string> elementIdentifier;
    std::optional<long> selectionLocation;  // UTF-16 units
    bool requiresTextChange = false;

    // From the latest focus snapshot (all absent without one).
    static HostPublishBaseline from(const FocusedInputSnapshot* snapshot, bool requiresTextChange);
    friend bool operator==(const HostPublishBaseline&, const HostPublishBaseline&) = default;
};

namespace SuggestionSessionReconciler {

struct ComparedText {
    std::string basePreceding;
    std::string livePreceding;
    std::string baseTrailing;
    std::string liveTrailing;
    friend bool operator==(const ComparedText&, const ComparedText&) = default;
};

inline constexpr std::string_view kFocusChangedReason = "Overlay hidden because the focused field changed.";
inline constexpr std::string_view kSelectionReason = "Overlay hidden because text is selected.";
inline constexpr std::string_view kAnchorMismatchReason =
    "Overlay hidden because text before the caret no longer matches the suggestion anchor.";
inline constexpr std::string_view kDivergedReason =
    "Overlay hidden because typed text diverged from the active suggestion.";
inline constexpr std::string_view kPartiallyUndoneReason =
    "Overlay hidden because the active suggestion was partially undone.";
// "Overlay hidden because text after the caret changed (<base> -> <live> chars)."
std::string trailingTextChangedReason(std::size_t baseUTF16Length, std::size_t liveUTF16Length);

SuggestionReconciliationOutcome reconcile(const ActiveSuggestionSession& session, const FocusedInputContext& liveContext,
                                          const HostPublicationLag& lag);
ComparedText comparedText(const ActiveSuggestionSession& session, const FocusedInputContext& liveContext);
// The text up to the first line feed, white-space runs as one space, no
// white space at the end.
std::string comparableTrailingLine(std::string_view text);
// The session advanced by the characters of one key event that continue it.
std::optional<ActiveSuggestionSession> advanced(const ActiveSuggestionSession& session, std::string_view typedText);
// True when any scalar is a control or format character (Cc, Cf).
bool containsControlCharacters(std::string_view text);
// True when the snapshot no longer shows the recorded state.
bool hostHasPublished(const HostPublishBaseline& since, const FocusedInputSnapshot* snapshot);
inline bool hostHasPublished(const HostPublishBaseline& since, const std::optional<FocusedInputSnapshot>& snapshot) {
    return hostHasPublished(since, snapshot ? &*snapshot : nullptr);
}

}  // namespace SuggestionSessionReconciler

}  // namespace dravel
