#pragma once

// The suggestion on screen with the host's lag behind it, and the questions
// of the accept road: may this accept key be swallowed and what does it take;
// how do an insertion and the user's typing move the session; is the shown
// suggestion still valid for the field. Main thread.

#include "Dravel/session/ActiveSuggestionSession.h"
#include "Dravel/session/ContextBuffer.h"
#include "Dravel/session/SuggestionSessionReconciler.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace dravel {

// What the accept gate needs of the overlay's state: hidden, or visible with
// the text it draws.
struct OverlayStateView {
    bool isVisible = false;
    std::string drawnText;

    static OverlayStateView hidden() { return {}; }
    static OverlayStateView visible(std::string text) { return {true, std::move(text)}; }
    friend bool operator==(const OverlayStateView&, const OverlayStateView&) = default;
};

struct SuggestionAcceptanceValidation {
    struct Valid {
        FocusedInputContext liveContext;
        ActiveSuggestionSession session;
        friend bool operator==(const Valid&, const Valid&) = default;
    };
    struct Invalid {
        std::string reason;
        friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    std::variant<Valid, Invalid> value;
    const Valid* valid() const { return std::get_if<Valid>(&value); }
    const Invalid* invalid() const { return std::get_if<Invalid>(&value); }
};

struct SuggestionAcceptancePreparation {
    struct Ready {
        FocusedInputContext liveContext;
        ActiveSuggestionSession session;
        std::string acceptedChunk;
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    using Invalid = SuggestionAcceptanceValidation::Invalid;
    std::variant<Ready, Invalid> value;
    const Ready* ready() const { return std::get_if<Ready>(&value); }
    const Invalid* invalid() const { return std::get_if<Invalid>(&value); }
};

struct SuggestionAcceptedChunkProgress {
    std::optional<ActiveSuggestionSession> advancedSession;  // absent: exhausted
    bool isExhausted() const { return !advancedSession; }
};

struct SuggestionStoredSessionReconciliation {
    struct Valid {
        FocusedInputContext liveContext;
        ActiveSuggestionSession session;
        std::optional<SuggestionSessionAdvancement> advancement;
        friend bool operator==(const Valid&, const Valid&) = default;
    };
    using Invalid = SuggestionAcceptanceValidation::Invalid;
    std::variant<Valid, Invalid> value;
    const Valid* valid() const { return std::get_if<Valid>(&value); }
    const Invalid* invalid() const { return std::get_if<Invalid>(&value); }
};

class SuggestionInteractionState {
public:
    struct TrackedSession {
        ActiveSuggestionSession session;
        HostPublicationLag lag;
        friend bool operator==(const TrackedSession&, const TrackedSession&) = default;
    };

    static constexpr std::string_view kNoSuggestionReason = "Key passed through because no valid suggestion was ready.";
    static constexpr std::string_view kSelectionReason = "Key passed through because text is currently selected.";
    static constexpr std::string_view kNoVisibleMatchReason =
        "Key passed through because no visible ghost text matched the ready suggestion.";
    static constexpr std::string_view kFocusChangedReason = "Key passed through because the focused field changed.";
    static constexpr std::string_view kNothingRemainingReason =
        "Key passed through because no remaining suggestion text was available.";
    static constexpr std::string_view kNextWordNotShownReason =
        "Key passed through because the next buffered word has not been shown yet.";

    SuggestionInteractionState() = default;
    SuggestionInteractionState(const SuggestionInteractionState&) = delete;
    SuggestionInteractionState& operator=(const SuggestionInteractionState&) = delete;

    ContextBuffer& contextBuffer() { return contextBuffer_; }
    const ContextBuffer& contextBuffer() const { return contextBuffer_; }

    // The suggestion on screen; the coordinator stores and clears it directly.
    std::optional<TrackedSession> tracked;
    // Stores a newly shown suggestion (lag settled).
    void track(ActiveSuggestionSession session) { tracked = TrackedSession{std::move(session), HostPublicationLag::settled()}; }

    // The accept-key gate for a word or phrase accept.
    SuggestionAcceptanceValidation validateAcceptance(const FocusedInputSnapshot& snapshot,
                                                      const OverlayStateView& overlayState,
                                                      std::optional<std::string_view> visibleText);
    // The gate for a full accept: the whole remaining visible text.
    SuggestionAcceptancePreparation prepareAcceptance(const FocusedInputSnapshot& snapshot,
                                                      const OverlayStateView& overlayState,
                                                      std::optional<std::string_view> visibleText);
    // After a chunk was inserted into the host.
    SuggestionAcceptedChunkProgress consumeInsertedText(std::string_view insertedText,
                                                        const ActiveSuggestionSession& of);
    // The user typed the next suggested characters.
    std::optional<ActiveSuggestionSession> advanceByTypedText(std::string_view typedText,
                                                             const ActiveSuggestionSession& session);
    // Lengthens the tracked suggestion to `text` (its full text followed by a
    // prepared continuation).
    std::optional<ActiveSuggestionSession> refreshTrackedSession(const std::string& text,
                                                                const ActiveSuggestionSession& session);
    // True when the snapshot's field is no longer the one the state belongs to.
    bool reconcileStoredSession(const FocusedInputSnapshot& snapshot) const;
    // Re-checks the tracked session against a snapshot; absent without one.
    std::optional<SuggestionStoredSessionReconciliation> advanceTrackedSession(const FocusedInputSnapshot& snapshot);

private:
    ContextBuffer contextBuffer_;
};

}  // namespace dravel
