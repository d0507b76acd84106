#pragma once

// The one controller of the suggestion pipeline. It reacts to focus
// snapshots, key events, overlay reports, screen-context reports and
// permission, power and settings changes; it decides when to generate, asks
// the engine, guards and shows the result and carries out acceptance.
//
// Everything runs on the main thread. Asynchronous steps are posted for the
// coordinator, or the controller that posted them, as their owner (its
// `lifetime_`: the run loop drops them once the owner is gone) and check
// that their work is still wanted (a work ID, the context generation, the
// host-publication poll generation, a work ticket of the engine-cache reset
// or of a replacement check, the post-exhaustion backstop generation) before
// they touch anything; superseded work ends silently. The acceptance
// controller and work ahead reach the coordinator only through their host
// interfaces, which a private adapter (ControllerHost) implements.
//
// One keystroke, from the input monitor to the ghost text (a letter typed
// into a field with no suggestion on screen; the files in the order they
// take over):
//   Dravel/input/InputMonitor.cpp           the event tap classifies the key (a text mutation) and
//                                           calls the coordinator's `onEvent`
//   SuggestionCoordinator.cpp               the constructor installed that handler and the focus,
//                                           overlay and settings subscriptions, bound to `lifetime_`
//   SuggestionCoordinator+Input.cpp         handleCapturedInputEvent: stamps the field for the
//                                           typing cadence (SuggestionScheduler::recordKeystroke);
//                                           accept keys go to SuggestionAcceptanceController; with a
//                                           suggestion on screen handleInputEvent either advances it
//                                           (advanceByTypedMatch) or ends it, without one
//                                           handleInputEventWithoutSession ends work in flight; both
//                                           then start work ahead of the host
//   SuggestionWorkAhead.cpp                 speculateOnTypedCharacter (through the coordinator's
//                                           startSpeculativeRequest: a request against the text the
//                                           host is expected to publish) and startHostPublishPoll,
//                                           whose tick calls scheduleSuggestion once the host
//                                           published; a running typing prediction may instead
//                                           survive the character (retainTypingPrediction)
//   SuggestionCoordinator+Lifecycle.cpp     scheduleSuggestion (a prepared continuation may show at
//                                           once instead), then runScheduledWork
//   SuggestionScheduler.cpp                 the debounce window from the engine's latencies, and the
//                                           wait for a pending engine-cache reset
//   SuggestionWorkController.cpp            the debounce and generation tasks and the work ID that
//                                           tells current work from superseded work
//   SuggestionCoordinator+Prediction.cpp    runGenerationRequest: gates, typo intercept (to the
//                                           acceptance controller), anchor restore, the stamped
//                                           context and the request; launchGeneration hands both to
//                                           the generation task, runGeneration to the engine
//   SuggestionWorkAhead.cpp                 handlePartialResult / handleFinalResult: the typing
//                                           prediction rebases the answer onto what the host
//                                           published since, then deliverGeneratedResult
//   SuggestionCoordinator+Prediction.cpp    deliverGeneratedResult waits for a pause in typing
//                                           (SuggestionScheduler::waitForTypingPause);
//                                           continueDelivery drops stale, selected and echoed
//                                           results and settles a speculative bet;
//                                           applyGeneratedSuggestion asks the output guard
//   SuggestionOutputGuard.cpp               the seam verdict, dismissals and the final text
//   SuggestionCoordinator+Prediction.cpp    the session is tracked in SuggestionInteractionState,
//                                           the anchor cache keeps the text, work ahead prepares the
//                                           continuation after its last word
//   SuggestionOverlayBridge.cpp             show: the overlay geometry from the stamped context, the
//                                           presenter, the overlay controller draws the ghost text
// The overlay's state report comes back through handleOverlayStateChange,
// which also tells the acceptance controller whether its accept key is
// needed. Streamed partials take the same way from handlePartialResult
// through enqueueStreamedPartial to applyStreamedPartial.
//
// The operations are spread over several source files by concern:
//   SuggestionCoordinator.cpp              construction, lifecycle, resets, clipboard, stage log
//   SuggestionCoordinator+Lifecycle.cpp    scheduling, gating, focus snapshots, host inline-text hold,
//                                          screen-context changes
//   SuggestionCoordinator+Prediction.cpp   the request, result delivery, output guard, streaming
//   SuggestionCoordinator+Input.cpp        key events, typed-match advance and invalidation
// and the controllers that own their state:
//   SuggestionOverlayBridge                the only door to the overlay: geometry, hide reasons,
//                                          the overlay's last report, first-presentation timing
//   SuggestionOutputGuard                  seam guard and spelling verdicts, word-ending fallback,
//                                          dismissal memory, the final text
//   SuggestionScheduler                    debounce window, work tickets, engine-cache reset wait,
//                                          engine latency, typing cadence and the typing-pause wait
//   SuggestionAcceptanceController         accept keys and their routes, chunks, double tap, typo
//                                          corrections and replacements, the accepted-word total;
//                                          over AcceptKeyHold, the post-exhaustion window and the
//                                          accept presses it holds
//   SuggestionWorkAhead                    work ahead of the host under one policy: speculation on
//                                          typed characters, the host-publication poll, typing
//                                          prediction, the prepared continuation, the anchor prefetch

#include "Dravel/base/BoundedCache.h"
#include "Dravel/context/ContextInterfaces.h"
#include "Dravel/engines/SuggestionGenerating.h"
#include "Dravel/focus/FocusCapabilityFlickerGate.h"
#include "Dravel/focus/FocusTrackingModel.h"
#include "Dravel/history/HistoryInterfaces.h"
#include "Dravel/input/InputEvents.h"
#include "Dravel/input/InputMonitor.h"
#include "Dravel/input/PermissionManager.h"
#include "Dravel/input/PowerMonitors.h"
#include "Dravel/input/SuggestionInserter.h"
#include "Dravel/metrics/SuggestionMetricsInterfaces.h"
#include "Dravel/overlay/CaretGeometrySelector.h"
#include "Dravel/overlay/OverlayGeometry.h"
#include "Dravel/overlay/SuggestionOverlayPresenter.h"
#include "Dravel/prompt/CompletionSeamGuard.h"
#include "Dravel/prompt/SuggestionRequest.h"
#include "Dravel/settings/SuggestionConfiguration.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/settings/SuggestionSettingsSnapshot.h"
#include "Dravel/session/ActiveSuggestionSession.h"
#include "Dravel/session/DoubleTapAcceptanceState.h"
#include "Dravel/session/PostExhaustionAcceptanceWindow.h"
#include "Dravel/session/SpeculativeBet.h"
#include "Dravel/session/SuggestionAnchorCache.h"
#include "Dravel/session/SuggestionContinuationPlan.h"
#include "Dravel/session/SuggestionDebugLogger.h"
#include "Dravel/session/SuggestionDismissalMemory.h"
#include "Dravel/session/SuggestionInteractionState.h"
#include "Dravel/session/SuggestionSessionReconciler.h"
#include "Dravel/session/SuggestionStreamingState.h"
#include "Dravel/suggestion/SuggestionAcceptanceController.h"
#include "Dravel/suggestion/FieldIdentityKey.h"
#include "Dravel/suggestion/SuggestionOutputGuard.h"
#include "Dravel/suggestion/SuggestionOverlayBridge.h"
#include "Dravel/suggestion/SuggestionScheduler.h"
#include "Dravel/suggestion/SuggestionWorkAhead.h"
#include "Dravel/suggestion/SuggestionWorkController.h"
#include "Dravel/suggestion/TypingPredictionCandidate.h"
#include "Dravel/writing/WritingAidsInterfaces.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/OnceCallback.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// The suggestion-coordinator view of the settings model.
class SuggestionSettingsProviding {
public:
    virtual ~SuggestionSettingsProviding() = default;
    virtual SuggestionSettingsSnapshot settingsSnapshot() const = 0;
    // Every distinct snapshot, starting with the current one.
    virtual platform::Subscription subscribeSettingsSnapshot(
        std::function<void(const SuggestionSettingsSnapshot&)> handler) = 0;
};

// Everything the coordinator is built with. References must outlive it.
struct SuggestionCoordinatorDependencies {
    platform::RunLoop& runLoop;
    const platform::ProcessInfo& process;
    SuggestionPermissionProviding& permissionManager;
    SuggestionLowPowerModeProviding& lowPowerModeProvider;
    SuggestionFocusProviding& focusModel;
    SuggestionInputMonitoring& inputMonitor;
    // The accept tap control of the post-exhaustion window; absent in tests
    // that do not exercise it.
    InputMonitor* acceptTapInputMonitor = nullptr;
    SuggestionOverlayControlling& overlayController;
    SuggestionInserting& suggestionInserter;
    SuggestionGenerating& suggestionEngine;
    SuggestionSettingsProviding& suggestionSettings;
    ClipboardContextProviding& clipboardContextProvider;
    ClipboardRelevanceFiltering& clipboardRelevanceFilter;
    VisualContextCoordinating& visualContextCoordinator;
    SuggestionInteractionState& interactionState;
    SuggestionConfiguration configuration;
    platform::UserDefaults& userDefaults;
    CurrentWordSpellChecking& spellChecker;
    SuggestionQualityMetricsStoring& qualityMetricsStore;
    SymSpellCorrecting& symSpellCorrector;
    SpellingLanguageResolving& spellingLanguageResolver;
    DebugLogSink& debugLogSink;
    SuggestionHistoryProviding* historyProvider = nullptr;
};

class SuggestionCoordinator {
public:
    struct ClipboardPrefaceMemo {
        std::uint64_t focusSequence = 0;
        std::int64_t changeCount = 0;
        std::optional<std::string> value;
        friend bool operator==(const ClipboardPrefaceMemo&, const ClipboardPrefaceMemo&) = default;
    };

    explicit SuggestionCoordinator(SuggestionCoordinatorDependencies dependencies);
    ~SuggestionCoordinator();
    SuggestionCoordinator(const SuggestionCoordinator&) = delete;
    SuggestionCoordinator& operator=(const SuggestionCoordinator&) = delete;

    // ---- Published state -------------------------------------------------
    platform::Published<VisualContextStatus>& visualContextStatus() { return visualContextStatus_; }
    platform::Published<std::optional<std::string>>& latestVisualContextText() { return latestVisualContextText_; }
    platform::Published<std::int64_t>& totalTabAcceptedWordCount() { return acceptance_.acceptedWordCount(); }

    // ---- Read-only views for the shell, the terminal host and tests -------
    const SuggestionPipelinePhase& state() const { return state_; }
    const OverlayState& overlayState() const { return overlay_.state(); }
    const SuggestionSettingsSnapshot& settingsSnapshot() const { return settingsSnapshot_; }
    const std::optional<std::uint64_t>& latestGenerationNumber() const { return latestGenerationNumber_; }
    const std::optional<std::string>& latestRequestID() const { return latestRequestID_; }
    SuggestionWorkController& workController() { return scheduler_.work(); }
    SuggestionWorkController& continuationWorkController() { return workAhead_.continuationWorkController(); }
    const PostExhaustionAcceptanceState& postExhaustionAcceptanceState() const {
        return acceptance_.postExhaustionState();
    }
    const EngineLatencyTracker& engineLatency() const { return scheduler_.engineLatency(); }
    const SpeculativeBet& speculativeBet() const { return workAhead_.speculativeBet(); }
    const std::optional<PreparedContinuation>& preparedContinuation() const { return workAhead_.preparedContinuation(); }
    const std::optional<TypingPredictionCandidate>& typingPrediction() const { return workAhead_.typingPrediction(); }
    bool isHoldingForHostMarkedText() const { return isHoldingForHostMarkedText_; }

    // Installed by the composition root: the inline commands see keys first.
    std::function<bool(const CapturedInputEvent&)> inlineCommandObserver;
    // Seconds of system uptime for the double-tap test.
    void setDoubleTapUptimeProvider(std::function<double()> provider) {
        acceptance_.setDoubleTapClock(std::move(provider));
    }

    // ======================================================================
    // Lifecycle, shared resets, clipboard, stage log
    // ======================================================================
    void start();
    void stop();
    void prepareForRuntimeModelSwitch();
    void handleSuggestionSettingsChange(const SuggestionSettingsSnapshot& snapshot);
    bool shouldConsumeAcceptKey() const;
    void handleOverlayStateChange(const OverlayState& state);
    void handleVisualContextUpdate(const VisualContextStatus& status, const std::optional<std::string>& text);
    std::optional<FocusedInputSnapshot> currentContextForVisualCapture();
    std::optional<std::string> clipboardContext(const FocusedInputSnapshot& snapshot);
    VisualContextConfiguration visualContextConfiguration() const;

    void logStage(std::string_view stage, std::uint64_t workID, std::optional<std::uint64_t> generation,
                  std::string_view message, const std::optional<std::string>& prompt = std::nullopt,
                  const std::optional<std::string>& rawOutput = std::nullopt,
                  const std::optional<std::string>& normalizedOutput = std::nullopt);

    void cancelInFlightWork(bool preservingContinuation);
    void cancelDeferredScreenContextRetirement();
    void resetSuggestionState(bool clearingRequestIdentity, bool preservingContinuation);
    bool hasSuggestionActivity() const;

    // ======================================================================
    // Scheduling and debounce
    // ======================================================================
    void scheduleSuggestion(std::int64_t elapsedMilliseconds);
    void runScheduledWork(std::uint64_t workID);

    // ======================================================================
    // Prediction gating
    // ======================================================================
    std::optional<std::string> disableReason(const FocusSnapshot& snapshot) const;
    void reevaluatePredictionAvailability();
    void disablePredictions(const std::string& reason, bool preservingVisualContext);
    bool isAlreadyDisabled(const std::string& reason) const;
    bool allowsVisualContext(const FocusSnapshot& snapshot) const;
    bool shouldKeepVisualContext(const std::string& whileDisabledWith, const FocusSnapshot& snapshot) const;
    void handlePermissionChange();
    void handleLowPowerModeChange();

    // ======================================================================
    // Focus snapshot handling
    // ======================================================================
    void handleFocusSnapshotChange(const FocusSnapshot& snapshot);
    void reconcileFocusSnapshot(const FocusSnapshot& snapshot);
    void reconcileActiveSession(const FocusSnapshot& snapshot);
    void reconcileCorrectionSession(const ActiveSuggestionSession& session, const FocusSnapshot& snapshot);
    void applyReconciledSession(const FocusedInputContext& liveContext, const ActiveSuggestionSession& session,
                                std::optional<std::size_t> advancement);
    void logReconciliationMismatch(const ActiveSuggestionSession& session, const FocusedInputSnapshot& rawContext,
                                   std::string_view reason);

    // ======================================================================
    // Generation request
    // ======================================================================
    bool allowsGeneration(const FocusedInputSnapshot& at, const FocusSnapshot& snapshot);
    bool interceptTypo(const FocusedInputSnapshot& in, std::uint64_t workID);
    bool restoreAnchoredSuggestion(const FocusedInputContext& context, std::uint64_t workID);
    void launchGeneration(const SuggestionRequest& request, std::uint64_t workID);
    void runGeneration(const SuggestionRequest& request, std::uint64_t workID, bool streamsPartials,
                       bool streamsToOverlay, platform::CancellationToken cancellation);
    void startSpeculativeRequest(const FocusedInputSnapshot& expecting, std::string_view message);

    // ======================================================================
    // Result delivery
    // ======================================================================
    void deliverGeneratedResult(const SuggestionResult& result, std::uint64_t workID);
    void enqueueStreamedPartial(const SuggestionResult& partial, std::uint64_t workID);
    void drainPendingPartial();
    void handleGenerationFailure(const std::string& message, std::uint64_t workID);
    void handleEmptyResult(const SuggestionResult& result, std::uint64_t workID);

    // ======================================================================
    // Output guard
    // ======================================================================
    // Takes the stamped context over: the session shown keeps it.
    void applyGeneratedSuggestion(const SuggestionResult& result, std::uint64_t workID, FocusedInputContext context,
                                  const FocusedInputSnapshot& rawContext);

    // ======================================================================
    // Streaming
    // ======================================================================
    void applyStreamedPartial(const SuggestionResult& partial, std::uint64_t workID);

    // ======================================================================
    // Typo corrections (the acceptance controller's)
    // ======================================================================
    void offerTypoCorrection(const std::string& typoWord, const std::string& correction,
                             const FocusedInputSnapshot& rawContext, std::uint64_t workID) {
        acceptance_.offerTypoCorrection(typoWord, correction, rawContext, workID);
    }
    void autoCorrectTypo(const std::string& typoWord, const std::string& correction,
                         const FocusedInputSnapshot& rawContext, std::uint64_t workID) {
        acceptance_.autoCorrectTypo(typoWord, correction, rawContext, workID);
    }
    bool acceptTypoCorrection(const ActiveSuggestionSession& session, const std::string& keyLabel,
                              const FocusedInputSnapshot& rawContext) {
        return acceptance_.acceptTypoCorrection(session, keyLabel, rawContext);
    }

    // ======================================================================
    // Key events
    // ======================================================================
    bool handleCapturedInputEvent(const CapturedInputEvent& event);
    void handleInputEvent(const CapturedInputEvent& event, const SuggestionInteractionState::TrackedSession& with);
    void handleInputEventWithoutSession(const CapturedInputEvent& event);
    void handleSuppressedSyntheticInput();

    // ======================================================================
    // Speculative generation (work ahead's)
    // ======================================================================
    void startPostAcceptanceGeneration(const FocusedInputSnapshot& in, const std::string& insertedText) {
        workAhead_.startPostAcceptanceGeneration(in, insertedText);
    }
    void speculateOnTypedCharacter(const CapturedInputEvent& event,
                                   const std::optional<ActiveSuggestionSession>& session) {
        workAhead_.speculateOnTypedCharacter(event, session);
    }
    void startTypedCharacterGeneration(const std::string& typed, const FocusedInputSnapshot& in,
                                       const std::optional<std::string>& expectedPrecedingText) {
        workAhead_.startTypedCharacterGeneration(typed, in, expectedPrecedingText);
    }
    void hostPublishPollTick(const HostPublishBaseline& preEdit, platform::MonotonicTime startedAt,
                             std::uint64_t generation, std::int64_t elapsedMilliseconds) {
        workAhead_.hostPublishPollTick(preEdit, startedAt, generation, elapsedMilliseconds);
    }
    void logSpeculationMiss(const FocusedInputContext& expected, const FocusedInputSnapshot& published) {
        workAhead_.logSpeculationMiss(expected, published);
    }

    // ======================================================================
    // Acceptance (the acceptance controller's)
    // ======================================================================
    void flushQueuedPostExhaustionAccept() { acceptance_.flushQueuedPostExhaustionAccept(); }

    // ======================================================================
    // Typed-match advance and invalidation
    // ======================================================================
    bool advanceByTypedMatch(const std::string& typed, const ActiveSuggestionSession& session);
    void endUsedUpSession(SuggestionOverlayBridge::HideReason hideReason, bool scheduleNext, bool viaHostPublishPoll,
                          std::string_view stage, std::string_view message);
    void invalidateActiveSuggestion(std::string_view reason, bool clearDiagnostics);

    // ======================================================================
    // Host inline-text hold
    // ======================================================================
    bool updateHostMarkedTextHold(const FocusSnapshot& snapshot);
    void holdForHostMarkedText();

    // ======================================================================
    // Screen-context changes
    // ======================================================================
    void handleInjectedContextReady(const FocusedInputIdentity& identity);

    // ======================================================================
    // Prepared continuation and anchor prefetch (work ahead's)
    // ======================================================================
    void prepareContinuation(const ActiveSuggestionSession& session, const FocusedInputSnapshot& rawContext) {
        workAhead_.prepareContinuation(session, rawContext);
    }
    bool commitPreparedContinuation(const ActiveSuggestionSession& session) {
        return workAhead_.commitPreparedContinuation(session);
    }
    bool presentPreparedContinuationIfPublished() { return workAhead_.presentPreparedContinuationIfPublished(); }
    void prefetchContinuation(const ActiveSuggestionSession& after, const FocusedInputSnapshot& rawContext) {
        workAhead_.prefetchContinuation(after, rawContext);
    }

    // ======================================================================
    // Typing prediction (work ahead's)
    // ======================================================================
    void beginTypingPrediction(const FocusedInputContext& context) { workAhead_.beginTypingPrediction(context); }
    bool retainTypingPrediction(const std::string& typedText) { return workAhead_.retainTypingPrediction(typedText); }
    void handlePartialResult(const SuggestionResult& partial, std::uint64_t workID, bool streamsPartials) {
        workAhead_.handlePartialResult(partial, workID, streamsPartials);
    }
    // Runs `done` when the result has been delivered, abandoned or superseded.
    void handleFinalResult(const SuggestionResult& result, std::uint64_t workID,
                           platform::OnceCallback<void()> done = nullptr) {
        workAhead_.handleFinalResult(result, workID, std::move(done));
    }
    bool typingPredictionCoversHostPublication() { return workAhead_.typingPredictionCoversHostPublication(); }
    std::optional<std::string> rebasedPredictionRejection(const std::string& rebasedText,
                                                          const FocusedInputSnapshot& snapshot) const {
        return workAhead_.rebasedPredictionRejection(rebasedText, snapshot);
    }
    // Waits out the typing-cadence delay of the focused field, then tells
    // whether the work is still current.
    void waitForTypingPause(std::uint64_t workID, platform::OnceCallback<void(bool stillCurrent)> then);

private:
    // Seconds of system uptime on the injected clock.
    double uptimeSeconds() const;
    bool isDebugMode() const;

    // ---- Collaborators ----------------------------------------------------
    platform::RunLoop& runLoop_;
    const platform::ProcessInfo& process_;
    SuggestionPermissionProviding& permissionManager_;
    SuggestionLowPowerModeProviding& lowPowerModeProvider_;
    SuggestionFocusProviding& focusModel_;
    SuggestionInputMonitoring& inputMonitor_;
    InputMonitor* acceptTapInputMonitor_;
    SuggestionInserting& suggestionInserter_;
    SuggestionGenerating& suggestionEngine_;
    SuggestionSettingsProviding& suggestionSettings_;
    ClipboardContextProviding& clipboardContextProvider_;
    ClipboardRelevanceFiltering& clipboardRelevanceFilter_;
    VisualContextCoordinating& visualContextCoordinator_;
    SuggestionHistoryProviding* historyProvider_;
    SuggestionInteractionState& interactionState_;
    SuggestionScheduler scheduler_;
    SuggestionConfiguration configuration_;
    platform::UserDefaults& userDefaults_;
    SuggestionOverlayBridge overlay_;
    SuggestionDebugLogger logger_;
    CurrentWordSpellChecking& spellChecker_;
    SuggestionQualityMetricsStoring& qualityMetricsStore_;
    SymSpellCorrecting& symSpellCorrector_;
    SpellingLanguageResolving& spellingLanguageResolver_;
    SuggestionOutputGuard outputGuard_;
    // The coordinator as its controllers see it.
    class ControllerHost;
    friend class ControllerHost;
    std::unique_ptr<ControllerHost> controllerHost_;
    SuggestionAcceptanceController acceptance_;
    SuggestionWorkAhead workAhead_;
    platform::Logger log_;

    // ---- Published ----------------------------------------------------------
    platform::Published<VisualContextStatus> visualContextStatus_;
    platform::Published<std::optional<std::string>> latestVisualContextText_;

    // ---- Pipeline ------------------------------------------------------------
    SuggestionPipelinePhase state_ = SuggestionPipelinePhase::idle();
    std::optional<std::uint64_t> latestGenerationNumber_;
    bool isHoldingForHostMarkedText_ = false;
    SuggestionSettingsSnapshot settingsSnapshot_;
    std::optional<std::string> latestRequestID_;
    std::optional<std::string> latestRequestPrecedingText_;
    platform::SubscriptionSet cancellables_;

    // ---- Scheduling ----------------------------------------------------------
    platform::TimerHandle delayedStreamPresentation_;
    platform::TimerHandle deferredScreenContextRetirement_;
    std::int64_t postAcceptHoldMilliseconds_ = 500;

    // ---- Session and presentation ---------------------------------------------
    SuggestionStreamingState suggestionStreamingState_;
    SuggestionAnchorCache suggestionAnchorCache_;
    FocusCapabilityFlickerGate capabilityFlickerGate_;
    std::optional<ClipboardPrefaceMemo> clipboardPrefaceMemo_;

    // ---- Per-concern private state (each section belongs to one source file) ----
    // [Lifecycle]
    // Lets the scheduling, gating, focus and screen-context tests set the state
    // that acceptance and result delivery write in production.
    friend struct SuggestionCoordinatorLifecycleProbe;
    // [Prediction]
public:
    // The generation request that debounced work continues into once it is
    // still current and no engine-cache reset is pending.
    void runGenerationRequest(std::uint64_t workID);
    // Handed to every request build. The composition root installs the
    // secret redactor; without one no clipboard or screen text reaches a
    // prompt.
    PromptBuildServices promptBuildServices;

private:
    // Takes the request and its stamped context over: the work keeps them.
    void launchGeneration(SuggestionRequest request, FocusedInputContext context, std::uint64_t workID);
    void continueDelivery(const SuggestionResult& result, std::uint64_t workID);
    void refuseSecureField();
    void dropSuggestion(SuggestionOverlayBridge::HideReason hideReason, std::string_view counter, std::uint64_t workID,
                        const SuggestionResult& result, std::string_view stage, std::string_view message);
    // A request for a stamped context, with the clipboard text of the field
    // and the history examples; the screen excerpt is the caller's.
    SuggestionRequestBuildResult buildRequest(const FocusedInputContext& stamped, const FocusedInputSnapshot& clipboardField,
                                              const std::optional<std::string>& screenText);
    // The stamped context of the request built last, by request ID.
    std::optional<std::pair<std::string, FocusedInputContext>> lastRequestContext_;
    // [Input]
public:
    SuggestionOutputGuard& outputGuard() { return outputGuard_; }

    // [Acceptance]
public:
    // Posts a held accept key to the host when its window closes without a
    // suggestion taking it. Installed by the composition root.
    void setAcceptKeyReposter(AcceptKeyReposting* reposter) { acceptance_.setAcceptKeyReposter(reposter); }
    const std::vector<HeldAcceptPress>& heldAcceptPresses() const { return acceptance_.heldAcceptPresses(); }

private:

public:
    // The generation of the current host-publication poll.
    std::uint64_t hostPublishPollGeneration() const { return workAhead_.hostPublishPollGeneration(); }

private:
    SuggestionRequest buildSpeculationRequest(const FocusedInputContext& stamped, const FocusedInputSnapshot& clipboardField,
                                              const FocusedInputContext& excerptContext);

    // Last, so that it ends before the members its callbacks touch.
    platform::Lifetime lifetime_;
};

}  // namespace dravel
