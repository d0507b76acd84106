#pragma once

// The suggestion pipeline's only door to the overlay. It builds the overlay
// geometry of every presentation from the field's context and the caret
// choice, keeps the overlay's last state report, names the reasons the
// pipeline hides the overlay for, and times the first presentation after an
// input (debug mode). Main thread.

#include "Dravel/focus/FocusedInputContext.h"
#include "Dravel/input/InputEvents.h"
#include "Dravel/metrics/SuggestionMetricsInterfaces.h"
#include "Dravel/overlay/CaretGeometrySelector.h"
#include "Dravel/overlay/OverlayGeometry.h"
#include "Dravel/overlay/SuggestionOverlayPresenter.h"
#include "Dravel/session/SuggestionInteractionState.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

class SuggestionOverlayBridge {
public:
    // The fixed reasons the pipeline hides the overlay for; reasons that
    // carry a key label or a gating reason are passed as text.
    enum class HideReason {
        stopped,
        runtimeModelSwitching,
        settingsChanged,
        screenContextInvalidated,
        screenContextChanged,
        focusedFieldChanged,
        noReadySuggestion,
        hostMarkedText,
        inlineCommandActive,
        typing,
        navigation,
        shortcut,
        dismissalKey,
        matchingPredictionContinues,
        typedThroughSuggestion,
        suggestionFullyConsumed,
        secureField,
        noTypedText,
        waitingForWordBoundary,
        correctionDismissed,
        wordLooksMisspelled,
        staleResult,
        textSelected,
        acceptEcho,
        generationFailed,
        emptyContinuation,
        repetitiveContinuation,
        echoedContinuation,
        unusableContinuation,
        punctuationAfterEndedWord,
        seamGuard,
        suggestionDismissed,
        insertionFailed,
        correctionInsertionFailed,
        autoCorrectionTargetChanged,
        autoCorrectionInsertionFailed,
        autoCorrected,
        correctionSessionInvalid,
        correctionFieldChanged,
        divergedPrediction,
    };
    static std::string_view text(HideReason reason);

    // What the bridge's log lines are stamped with: the newest work and the
    // request built last.
    struct LogStamp {
        std::uint64_t workID = 0;
        std::optional<std::string> requestID;
    };

    // `inlineCommandShows`: whether an inline command's panel shows, which
    // then alone offers the accept key: no suggestion is shown meanwhile.
    SuggestionOverlayBridge(SuggestionOverlayControlling& overlay, const platform::Clock& clock,
                            const platform::ProcessInfo& process, std::function<LogStamp()> logStamp,
                            std::function<bool()> inlineCommandShows = nullptr);
    SuggestionOverlayBridge(const SuggestionOverlayBridge&) = delete;
    SuggestionOverlayBridge& operator=(const SuggestionOverlayBridge&) = delete;

    // ---- The overlay's reports ------------------------------------------------
    void connect(std::function<void(const OverlayState&)> onStateChange);
    void disconnect();
    // Keeps a state report; the coordinator routes each one here first.
    void noteState(const OverlayState& state) { state_ = state; }
    const OverlayState& state() const { return state_; }
    bool isVisible() const { return state_.isVisible(); }
    // The shown text as the acceptance checks read it.
    OverlayStateView stateView() const;
    std::optional<std::string> heldPresentationText() const { return overlay_.heldPresentationText(); }

    // ---- Showing ----------------------------------------------------------------
    // The suggestion text at the context's caret, in the script's direction.
    void show(const std::string& text, const FocusedInputContext& context, bool isCorrection);
    // The text at a given caret, with `pendingText` typed but not yet shown by
    // the host.
    void showAtCaret(const std::string& text, const FocusedInputContext& context, const Rect& caretRect,
                     std::string_view pendingText, bool isRightToLeft);
    // What remains after an accepted chunk: moved along inline where the
    // overlay can, otherwise shown where the caret will stand once the host
    // has taken `accepted`.
    void showRemainingTail(const std::string& remaining, const std::string& accepted,
                           const FocusedInputContext& context);
    // What remains after typed text matched the suggestion: moved along
    // inline, otherwise shown afresh at the caret of the suggestion's field,
    // left to right whatever the script.
    void advanceTyped(const std::string& remaining, const std::string& typed, const FocusedInputContext& base);
    // Whether a visible suggestion must be shown again for the live field:
    // other text or field, a caret that drifted (once the host settled) or a
    // moved field frame.
    bool needsRepresentation(const std::string& remaining, const FocusedInputContext& live, bool hostSettled,
                             std::optional<double> millisecondsSinceAcceptance) const;
    void prewarm(const FocusedInputContext& context) { overlay_.prewarm(context); }

    // ---- Hiding -----------------------------------------------------------------
    void hide(HideReason reason);
    void hide(const std::string& reason);
    void hideIfVisible(HideReason reason);
    // After an accept key (its label: "Tab", "double-tap", "full-accept")
    // took the final chunk or a typo correction.
    void hideAfterAcceptance(std::string_view keyLabel, bool tookCorrection);

    // ---- First-presentation timing (debug mode) --------------------------------
    // Remembers an input that should lead to a presentation.
    void noteInput(CapturedInputEvent::Kind kind, const std::optional<FocusedInputSnapshot>& focused);
    void forgetInput() { timing_.pending.reset(); }

    // The geometry of one presentation, the same for every presentation.
    static SuggestionOverlayGeometry geometry(const FocusedInputContext& context, const CaretLayoutAnchor& anchor,
                                              bool isCorrection, bool isRightToLeft);

private:
    void present(const std::string& text, const FocusedInputContext& context, const CaretLayoutAnchor& anchor,
                 bool isCorrection, bool isRightToLeft);
    void logCaretRepair(const FocusedInputContext& context, const CaretLayoutAnchor& anchor) const;
    void recordPresentation(const FocusedInputContext& context, bool isCorrection);
    bool isDebugMode() const;
    double uptimeSeconds() const;

    SuggestionOverlayControlling& overlay_;
    SuggestionOverlayPresenter presenter_;
    const platform::Clock& clock_;
    const platform::ProcessInfo& process_;
    std::function<LogStamp()> logStamp_;
    std::function<bool()> inlineCommandShows_;
    platform::Logger log_;
    OverlayState state_;
    SuggestionPresentationTiming timing_;
};

}  // namespace dravel
