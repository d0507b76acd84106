#include "Dravel/suggestion/SuggestionCoordinator.h"

#include "Dravel/base/DravelDebugOptions.h"
#include "Dravel/base/DravelLog.h"
#include "Platform/foundation/Text.h"

#include <chrono>

namespace dravel {

namespace {

// The typed tail for the clipboard relevance test: the last `maxCharacters`
// characters, cut to begin at the first of their last `maxWords` words.
std::string typedTail(std::string_view precedingText, std::int64_t maxWords, std::int64_t maxCharacters) {
    namespace text = platform::text;
    if (maxWords <= 0 || maxCharacters <= 0) return {};
    std::string_view tail = text::suffixGraphemes(precedingText, static_cast<std::size_t>(maxCharacters));
    // Word starts: a non-whitespace scalar after whitespace (or at the start).
    std::vector<std::size_t> wordStarts;
    bool inWord = false;
    for (std::size_t offset = 0; offset < tail.size();) {
        const std::size_t start = offset;
        const char32_t scalar = text::decodeNext(tail, offset);
        const bool white = text::contains(text::CharacterSet::whitespacesAndNewlines, scalar);
        if (!white && !inWord) wordStarts.push_back(start);
        inWord = !white;
    }
    if (wordStarts.size() > static_cast<std::size_t>(maxWords))
        tail = tail.substr(wordStarts[wordStarts.size() - static_cast<std::size_t>(maxWords)]);
    return std::string(tail);
}

}  // namespace

// ---- The coordinator as its controllers see it -----------------------------------

class SuggestionCoordinator::ControllerHost final : public SuggestionAcceptanceHost, public SuggestionWorkAheadHost {
public:
    explicit ControllerHost(SuggestionCoordinator& coordinator) : c_(coordinator) {}

    std::optional<std::string> disableReason(const FocusSnapshot& snapshot) const override {
        return c_.disableReason(snapshot);
    }
    std::uint64_t latestWorkID() const override { return c_.scheduler_.latestWorkID(); }
    std::optional<std::uint64_t> latestGenerationNumber() const override { return c_.latestGenerationNumber_; }
    void noteGeneration(std::uint64_t generation) override { c_.latestGenerationNumber_ = generation; }
    void setPhase(SuggestionPipelinePhase phase) override { c_.state_ = std::move(phase); }
    void logStage(std::string_view stage, std::uint64_t workID, std::optional<std::uint64_t> generation,
                  std::string_view message) override {
        c_.logStage(stage, workID, generation, message);
    }
    void cancelInFlightWork(bool preservingContinuation) override { c_.cancelInFlightWork(preservingContinuation); }
    void resetSuggestionState(bool clearingRequestIdentity, bool preservingContinuation) override {
        c_.resetSuggestionState(clearingRequestIdentity, preservingContinuation);
    }
    void reconcileActiveSession(const FocusSnapshot& snapshot) override { c_.reconcileActiveSession(snapshot); }
    void scheduleSuggestion(std::int64_t elapsedMilliseconds) override { c_.scheduleSuggestion(elapsedMilliseconds); }
    void expireStaleScreenExcerpt(const FocusedInputSnapshot& input) override {
        (void)c_.visualContextCoordinator_.excerptText(FocusedInputContext(input, 0));
    }
    bool hasPreparedContinuation() const override { return c_.workAhead_.preparedContinuation().has_value(); }
    void prepareContinuation(const ActiveSuggestionSession& session, const FocusedInputSnapshot& rawContext) override {
        c_.workAhead_.prepareContinuation(session, rawContext);
    }
    bool commitPreparedContinuation(const ActiveSuggestionSession& session) override {
        return c_.workAhead_.commitPreparedContinuation(session);
    }
    bool discardPreparedContinuation() override { return c_.workAhead_.discardPreparedContinuation(); }
    void startPostAcceptanceGeneration(const FocusedInputSnapshot& in, const std::string& insertedText) override {
        c_.workAhead_.startPostAcceptanceGeneration(in, insertedText);
    }
    void startHostPublishPoll(bool awaitingContinuation) override {
        c_.workAhead_.startHostPublishPoll(awaitingContinuation);
    }

    // ---- Work ahead only ----
    void disablePredictions(const std::string& reason) override { c_.disablePredictions(reason, false); }
    void hideSuggestion(SuggestionOverlayBridge::HideReason reason) override { c_.overlay_.hide(reason); }
    void closePostExhaustionWindow() override { c_.acceptance_.closePostExhaustionWindow(); }
    SuggestionRequest buildSpeculationRequest(const FocusedInputContext& stamped,
                                              const FocusedInputSnapshot& clipboardField,
                                              const FocusedInputContext& excerptContext) override {
        return c_.buildSpeculationRequest(stamped, clipboardField, excerptContext);
    }
    void startSpeculativeRequest(const FocusedInputSnapshot& expecting, std::string_view message) override {
        c_.startSpeculativeRequest(expecting, message);
    }
    void deliverGeneratedResult(const SuggestionResult& result, std::uint64_t workID) override {
        c_.deliverGeneratedResult(result, workID);
    }
    void enqueueStreamedPartial(const SuggestionResult& partial, std::uint64_t workID) override {
        c_.enqueueStreamedPartial(partial, workID);
    }
    void forgetStreamedPresentation() override {
        c_.delayedStreamPresentation_.cancel();
        c_.delayedStreamPresentation_ = platform::TimerHandle();
        c_.suggestionStreamingState_.renderedText.reset();
    }
    void rememberAnchoredSuggestion(std::uint64_t identityKey, const std::string& precedingText,
                                    const std::string& suggestion) override {
        c_.suggestionAnchorCache_.record(identityKey, precedingText, suggestion);
    }

private:
    SuggestionCoordinator& c_;
};

SuggestionCoordinator::SuggestionCoordinator(SuggestionCoordinatorDependencies d)
    : runLoop_(d.runLoop),
      process_(d.process),
      permissionManager_(d.permissionManager),
      lowPowerModeProvider_(d.lowPowerModeProvider),
      focusModel_(d.focusModel),
      inputMonitor_(d.inputMonitor),
      acceptTapInputMonitor_(d.acceptTapInputMonitor),
      suggestionInserter_(d.suggestionInserter),
      suggestionEngine_(d.suggestionEngine),
      suggestionSettings_(d.suggestionSettings),
      clipboardContextProvider_(d.clipboardContextProvider),
      clipboardRelevanceFilter_(d.clipboardRelevanceFilter),
      visualContextCoordinator_(d.visualContextCoordinator),
      historyProvider_(d.historyProvider),
      interactionState_(d.interactionState),
      scheduler_(d.runLoop, d.suggestionEngine),
      configuration_(d.configuration),
      userDefaults_(d.userDefaults),
      overlay_(d.overlayController, d.runLoop.clock(), d.process,
               [this] { return SuggestionOverlayBridge::LogStamp{scheduler_.latestWorkID(), latestRequestID_}; }),
      logger_(d.process, d.debugLogSink),
      spellChecker_(d.spellChecker),
      qualityMetricsStore_(d.qualityMetricsStore),
      symSpellCorrector_(d.symSpellCorrector),
      spellingLanguageResolver_(d.spellingLanguageResolver),
      outputGuard_(d.spellChecker, d.symSpellCorrector, d.spellingLanguageResolver),
      controllerHost_(std::make_unique<ControllerHost>(*this)),
      acceptance_(SuggestionAcceptanceController::Services{d.runLoop, d.focusModel, d.interactionState, overlay_,
                                                           d.suggestionInserter, d.inputMonitor, d.spellChecker,
                                                           d.qualityMetricsStore, d.userDefaults},
                  *controllerHost_),
      workAhead_(SuggestionWorkAhead::Services{d.runLoop, d.focusModel, d.interactionState, scheduler_,
                                               d.suggestionEngine, outputGuard_, d.spellChecker, d.userDefaults},
                 *controllerHost_),
      log_(DravelLog::suggestion()),
      visualContextStatus_(VisualContextStatus::idle()),
      latestVisualContextText_(std::nullopt),
      suggestionAnchorCache_(d.runLoop.clock()) {
    settingsSnapshot_ = suggestionSettings_.settingsSnapshot();
    outputGuard_.useSettings(settingsSnapshot_);
    acceptance_.useSettings(settingsSnapshot_);
    workAhead_.useSettings(settingsSnapshot_);

    visualContextStatus_.set(visualContextCoordinator_.status());
    latestVisualContextText_.set(visualContextCoordinator_.readyExcerptText());

    cancellables_.insert(focusModel_.subscribeSnapshot(lifetime_.bind([this](const FocusSnapshot& snapshot) {
        handleFocusSnapshotChange(snapshot);
    })));
    cancellables_.insert(
        permissionManager_.accessibilityGrantedPublisher(lifetime_.bind([this](bool) { handlePermissionChange(); })));
    cancellables_.insert(
        permissionManager_.screenRecordingGrantedPublisher(lifetime_.bind([this](bool) { handlePermissionChange(); })));
    cancellables_.insert(
        lowPowerModeProvider_.lowPowerModePublisher(lifetime_.bind([this](bool) { handleLowPowerModeChange(); })));

    const platform::LifetimeHandle alive = lifetime_;
    inputMonitor_.onEvent = [this, alive](const CapturedInputEvent& event) {
        return alive.isAlive() && handleCapturedInputEvent(event);
    };
    inputMonitor_.onSuppressedSyntheticInput = lifetime_.bind([this] { handleSuppressedSyntheticInput(); });
    inputMonitor_.shouldConsumeAcceptKeyProvider = [this, alive] {
        return alive.isAlive() && shouldConsumeAcceptKey();
    };
    overlay_.connect(lifetime_.bind([this](const OverlayState& state) { handleOverlayStateChange(state); }));
    visualContextCoordinator_.onStateChange =
        lifetime_.bind([this](const VisualContextStatus& status, const std::optional<std::string>& text) {
            handleVisualContextUpdate(status, text);
        });
    visualContextCoordinator_.onInjectedContextReady =
        lifetime_.bind([this](const FocusedInputIdentity& identity) { handleInjectedContextReady(identity); });
    visualContextCoordinator_.refreshContextProvider = [this, alive]() -> std::optional<FocusedInputSnapshot> {
        if (!alive.isAlive()) return std::nullopt;
        return currentContextForVisualCapture();
    };

    // The settings publisher delivers the current snapshot first; that one
    // is already in force.
    auto skippedFirst = std::make_shared<bool>(false);
    cancellables_.insert(suggestionSettings_.subscribeSettingsSnapshot(
        lifetime_.bind([this, skippedFirst](const SuggestionSettingsSnapshot& snapshot) {
            if (!*skippedFirst) {
                *skippedFirst = true;
                return;
            }
            handleSuggestionSettingsChange(snapshot);
        })));
    // A publisher that has no current value leaves nothing to skip.
    *skippedFirst = true;
}

SuggestionCoordinator::~SuggestionCoordinator() { lifetime_.invalidate(); }

double SuggestionCoordinator::uptimeSeconds() const {
    return std::chrono::duration<double>(runLoop_.clock().now().time_since_epoch()).count();
}

bool SuggestionCoordinator::isDebugMode() const { return process_.contains(DravelDebugOptions::debugArgument); }

// ---- Lifecycle ---------------------------------------------------------------

void SuggestionCoordinator::start() {
    log_.info("Suggestion coordinator starting");
    reevaluatePredictionAvailability();
}

void SuggestionCoordinator::stop() {
    log_.info("Suggestion coordinator stopping");
    overlay_.forgetInput();
    cancelDeferredScreenContextRetirement();
    cancelInFlightWork(false);
    scheduler_.scheduleEngineCacheReset();
    visualContextCoordinator_.stop();
    overlay_.hide(SuggestionOverlayBridge::HideReason::stopped);
    inputMonitor_.onEvent = nullptr;
    inputMonitor_.onSuppressedSyntheticInput = nullptr;
    overlay_.disconnect();
    visualContextCoordinator_.onStateChange = nullptr;
    visualContextCoordinator_.onInjectedContextReady = nullptr;
    visualContextCoordinator_.refreshContextProvider = nullptr;
}

void SuggestionCoordinator::prepareForRuntimeModelSwitch() {
    log_.info("Preparing for runtime model switch, clearing active state");
    overlay_.forgetInput();
    cancelDeferredScreenContextRetirement();
    cancelInFlightWork(false);
    scheduler_.scheduleEngineCacheReset();
    interactionState_.contextBuffer().reset();
    interactionState_.tracked.reset();
    visualContextCoordinator_.stop();
    resetSuggestionState(true, false);
    overlay_.hide(SuggestionOverlayBridge::HideReason::runtimeModelSwitching);
    state_ = SuggestionPipelinePhase::idle();
}

void SuggestionCoordinator::handleSuggestionSettingsChange(const SuggestionSettingsSnapshot& snapshot) {
    if (snapshot == settingsSnapshot_) return;
    log_.info("Settings changed, resetting suggestion state");
    settingsSnapshot_ = snapshot;
    outputGuard_.useSettings(settingsSnapshot_);
    acceptance_.useSettings(settingsSnapshot_);
    workAhead_.useSettings(settingsSnapshot_);
    cancelDeferredScreenContextRetirement();
    cancelInFlightWork(false);
    scheduler_.scheduleEngineCacheReset();
    resetSuggestionState(true, false);
    overlay_.hide(SuggestionOverlayBridge::HideReason::settingsChanged);
    state_ = SuggestionPipelinePhase::idle();

    visualContextCoordinator_.stop();
    const FocusSnapshot& current = focusModel_.snapshot();
    if (current.context && allowsVisualContext(current))
        visualContextCoordinator_.update(*current.context, visualContextConfiguration());

    if (!disableReason(focusModel_.snapshot())) scheduleSuggestion(0);
}

bool SuggestionCoordinator::shouldConsumeAcceptKey() const {
    return overlay_.isVisible() || acceptance_.isHoldingAcceptKey();
}

void SuggestionCoordinator::handleOverlayStateChange(const OverlayState& state) {
    overlay_.noteState(state);
    acceptance_.overlayVisibilityChanged(state.isVisible());
}

void SuggestionCoordinator::handleVisualContextUpdate(const VisualContextStatus& status,
                                                      const std::optional<std::string>& text) {
    const bool withdrawn = latestVisualContextText_.get().has_value() && !text.has_value();
    visualContextStatus_.set(status);
    latestVisualContextText_.set(text);
    if (!withdrawn) return;
    suggestionAnchorCache_ = SuggestionAnchorCache(runLoop_.clock());
    cancelInFlightWork(false);
    resetSuggestionState(false, false);
    overlay_.hide(SuggestionOverlayBridge::HideReason::screenContextInvalidated);
    if (state_.kind != SuggestionPipelinePhase::Kind::disabled) state_ = SuggestionPipelinePhase::idle();
}

std::optional<FocusedInputSnapshot> SuggestionCoordinator::currentContextForVisualCapture() {
    const platform::LifetimeHandle alive = lifetime_;
    focusModel_.refreshNow();
    // The refresh may have run the snapshot handler, which cannot end this
    // object's life; the check mirrors the owner check of the callback.
    if (!alive.isAlive()) return std::nullopt;
    const FocusSnapshot& snapshot = focusModel_.snapshot();
    if (!snapshot.context || snapshot.context->isSecure || !allowsVisualContext(snapshot)) return std::nullopt;
    return *snapshot.context;
}

VisualContextConfiguration SuggestionCoordinator::visualContextConfiguration() const {
    VisualContextConfiguration configuration;
    const bool endpoint = settingsSnapshot_.selectedEngine == SuggestionEngineKind::openAICompatible;
    configuration.snapshotDimension = 700;
    configuration.maxImageDimension = endpoint ? 1200 : 2400;
    configuration.minRecognizedCharacterCount = 12;
    configuration.maxRecognizedCharacters = endpoint ? 5000 : 12000;
    configuration.maxSummaryCharacters = endpoint ? 1500 : 4000;
    configuration.capturesEntireWindow = !endpoint;
    return configuration;
}

std::optional<std::string> SuggestionCoordinator::clipboardContext(const FocusedInputSnapshot& snapshot) {
    if (!settingsSnapshot_.isClipboardContextEnabled) return std::nullopt;
    const std::int64_t changeCount = clipboardContextProvider_.changeCount();
    if (clipboardPrefaceMemo_ && clipboardPrefaceMemo_->focusSequence == snapshot.focusChangeSequence &&
        clipboardPrefaceMemo_->changeCount == changeCount && clipboardPrefaceMemo_->value) {
        return clipboardPrefaceMemo_->value;
    }
    const bool foundationModel = settingsSnapshot_.selectedEngine == SuggestionEngineKind::appleIntelligence;
    const std::int64_t maxWords =
        foundationModel ? configuration_.maxPrefixWordsFoundationModel : configuration_.maxPrefixWords;
    const std::int64_t maxCharacters =
        foundationModel ? configuration_.maxPrefixCharactersFoundationModel : configuration_.maxPrefixCharacters;
    const std::string tail = typedTail(snapshot.precedingText, maxWords, maxCharacters);
    auto answer = clipboardRelevanceFilter_.relevantText(clipboardContextProvider_.currentClipboardText(),
                                                         changeCount, tail);
    clipboardPrefaceMemo_ = ClipboardPrefaceMemo{snapshot.focusChangeSequence, changeCount, answer};
    return answer;
}

void SuggestionCoordinator::logStage(std::string_view stage, std::uint64_t workID,
                                     std::optional<std::uint64_t> generation, std::string_view message,
                                     const std::optional<std::string>& prompt,
                                     const std::optional<std::string>& rawOutput,
                                     const std::optional<std::string>& normalizedOutput) {
    if (isDebugMode()) {
        using Kind = SuggestionDebugLogger::DumpKind;
        if (prompt) logger_.dump(Kind::promptInput, stage, workID, generation, *prompt);
        if (rawOutput) logger_.dump(Kind::rawOutput, stage, workID, generation, *rawOutput);
        if (normalizedOutput) logger_.dump(Kind::normalizedOutput, stage, workID, generation, *normalizedOutput);
        if (stage == "failed")
            logger_.writeErrorLine(SuggestionDebugLogger::errorLine(stage, workID, generation, message));
    }
    if (!log_.enabled(platform::LogLevel::debug)) return;
    platform::LogMetadata metadata;
    metadata.reserve(4);
    metadata.emplace_back("stage", std::string(stage));
    metadata.emplace_back("work_id", std::to_string(workID));
    metadata.emplace_back("request_id", latestRequestID_ ? *latestRequestID_ : std::string("req_none"));
    if (generation) metadata.emplace_back("generation", std::to_string(*generation));
    log_.debug(platform::LogMessage(std::string(message)), std::move(metadata));
}

// ---- Shared resets --------------------------------------------------------------

void SuggestionCoordinator::cancelInFlightWork(bool preservingContinuation) {
    workAhead_.cancel(preservingContinuation);
    delayedStreamPresentation_.cancel();
    delayedStreamPresentation_ = platform::TimerHandle();
    scheduler_.work().invalidate();
}

void SuggestionCoordinator::cancelDeferredScreenContextRetirement() {
    if (!deferredScreenContextRetirement_.isActive()) return;
    deferredScreenContextRetirement_.cancel();
    deferredScreenContextRetirement_ = platform::TimerHandle();
    suggestionAnchorCache_ = SuggestionAnchorCache(runLoop_.clock());
    clipboardPrefaceMemo_.reset();
}

void SuggestionCoordinator::resetSuggestionState(bool clearingRequestIdentity, bool preservingContinuation) {
    workAhead_.allowPrefetch();
    if (!preservingContinuation) workAhead_.forgetPreparedContinuation();
    delayedStreamPresentation_.cancel();
    delayedStreamPresentation_ = platform::TimerHandle();
    acceptance_.forgetLastAcceptedTail();
    suggestionStreamingState_.isFinalized = true;
    suggestionStreamingState_.pendingPartial.reset();
    suggestionStreamingState_.renderedText.reset();
    outputGuard_.beginRequest();
    interactionState_.tracked.reset();
    if (clearingRequestIdentity) {
        latestGenerationNumber_.reset();
        latestRequestID_.reset();
    }
}

bool SuggestionCoordinator::hasSuggestionActivity() const {
    using Kind = SuggestionPipelinePhase::Kind;
    return overlay_.isVisible() || interactionState_.tracked.has_value() || state_.kind == Kind::debouncing ||
           state_.kind == Kind::generating || state_.kind == Kind::ready || state_.kind == Kind::failed;
}

}  // namespace dravel
