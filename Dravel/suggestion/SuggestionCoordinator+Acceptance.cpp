// The accept road: which part of the suggestion a key takes, the double
// press, Tab in single-line fields, the pass-through of a key that finds
// nothing to accept, the insertion and what follows it, the window that keeps
// the accept key for a moment after the last chunk, and typo corrections.

#include "Dravel/suggestion/SuggestionCoordinator.h"

#include "Dravel/base/AppSurfaceClass.h"
#include "Dravel/base/TextHelpers.h"
#include "Dravel/base/WordBoundaryHelpers.h"
#include "Dravel/focus/FieldPurposeHeuristics.h"
#include "Dravel/session/AcceptanceChunking.h"
#include "Dravel/session/ExpectedPostInsertSnapshot.h"
#include "Dravel/session/SuggestionTextSupport.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace dravel {

namespace {

namespace text = platform::text;

constexpr std::string_view kNoSuggestionReason = "Key passed through because no valid suggestion was ready.";
constexpr std::string_view kNoChunkReason = "Key passed through because no remaining suggestion chunk was available.";
constexpr std::string_view kSingleLineTabReason = "Tab left to the host in a single-line field";
constexpr std::string_view kCorrectionChangedReason = "Key passed through because the word to correct changed.";

constexpr auto kChunkRefreshDelay = std::chrono::milliseconds(30);
constexpr auto kFirstHostPublishTick = std::chrono::milliseconds(6);
constexpr std::int64_t kFirstHostPublishTickMilliseconds = 6;
constexpr auto kReplacementCheckInterval = std::chrono::milliseconds(25);
constexpr std::int64_t kReplacementCheckIntervalMilliseconds = 25;
// After this the check gives up quietly: a host that has not published by
// then is the host-publish poll's business.
constexpr std::int64_t kReplacementCheckLimitMilliseconds = 600;

// Chromium and Electron applications whose multi-line editors report a
// single-line role.
constexpr std::array<std::string_view, 8> kMultiLineEditorsWithSingleLineRole{
    "com.anthropic.claudefordesktop", "com.clickup.desktop-app", "com.openai.codex",
    "com.microsoft.vscode",           "com.microsoft.vscodeinsiders", "com.vscodium",
    "md.obsidian",                    "org.whispersystems.signal-desktop"};


SuggestionAcceptancePreparation invalidPreparation(std::string_view reason) {
    return {SuggestionAcceptanceValidation::Invalid{std::string(reason)}};
}

bool endsInSpacedLetterOrDigit(std::string_view text) {
    if (text.empty()) return false;
    const std::string_view last = text::lastGrapheme(text);
    return isLetterOrNumberCharacter(last) && !SuggestionSessionReconciler::firstScalarIsInRange(last);
}

}  // namespace

// ---- Accept keys ----------------------------------------------------------------

bool SuggestionCoordinator::handleAcceptWordKey(bool isAutorepeat, bool isPlainTab) {
    enum class Route { word, doublePress, tabCheck };
    const SuggestionSettingsSnapshot& settings = settingsSnapshot_;
    const std::optional<std::string>& bundle = focusModel_.snapshot().bundleIdentifier;
    const bool overrides = bundle && settings.fullAcceptanceOverrideBundleIdentifiers.contains(*bundle);

    Route route = Route::word;
    if (settings.doubleTapAcceptsEntireSuggestion) {
        if (!bundle) {
            route = isAutorepeat ? Route::word : Route::doublePress;
        } else if (isPlainTab && overrides) {
            route = Route::tabCheck;
        } else if (overrides || isAutorepeat) {
            route = Route::word;
        } else {
            route = Route::doublePress;
        }
    } else {
        route = isPlainTab ? Route::tabCheck : Route::word;
    }

    if (route == Route::tabCheck) {
        if (settings.tabLeavesSingleLineFields && isSingleLineFieldForTab()) {
            doubleTapAcceptanceState_.clear();
            passAcceptKeyThrough(std::string(kSingleLineTabReason));
            return false;
        }
        route = Route::word;
    }

    if (route == Route::word) {
        doubleTapAcceptanceState_.clear();
        return handleAcceptKey(AcceptanceRequest{AcceptanceExtent::nextChunk, "Tab"});
    }

    const double uptime = doubleTapUptimeProvider ? doubleTapUptimeProvider() : uptimeSeconds();
    auto trackedContinuation = [this]() -> const ActiveSuggestionSession* {
        if (!interactionState_.tracked) return nullptr;
        const ActiveSuggestionSession& session = interactionState_.tracked->session;
        return session.kind.kind == SuggestionKind::Kind::continuation ? &session : nullptr;
    };
    if (const ActiveSuggestionSession* session = trackedContinuation()) {
        if (doubleTapAcceptanceState_.completesDoubleTap(DoubleTapAcceptanceState::SessionToken::of(*session), uptime))
            return handleAcceptKey(AcceptanceRequest{AcceptanceExtent::entireSuggestion, "double-tap"});
    }
    const bool accepted = handleAcceptKey(AcceptanceRequest{AcceptanceExtent::nextChunk, "Tab"});
    if (const ActiveSuggestionSession* session = trackedContinuation(); accepted && session && !session->isExhausted()) {
        doubleTapAcceptanceState_.recordPress(DoubleTapAcceptanceState::SessionToken::of(*session), uptime);
        return true;
    }
    doubleTapAcceptanceState_.clear();
    return accepted;
}

bool SuggestionCoordinator::isSingleLineFieldForTab() const {
    const FocusSnapshot& snapshot = focusModel_.snapshot();
    if (!snapshot.context) return false;
    const FocusedInputContext live = interactionState_.contextBuffer().update(*snapshot.context);
    if (!isSingleLineRole(live.role)) return false;
    if (live.bundleIdentifier == "com.anthropic.claudefordesktop") return false;
    if (classify(live.bundleIdentifier, false) == AppSurfaceClass::chat) return false;
    const std::string lowered = text::lowercased(live.bundleIdentifier);
    return std::find(kMultiLineEditorsWithSingleLineRole.begin(), kMultiLineEditorsWithSingleLineRole.end(),
                     lowered) == kMultiLineEditorsWithSingleLineRole.end();
}

bool SuggestionCoordinator::handleAcceptKey(const AcceptanceRequest& request) {
    focusModel_.refreshIfStale();

    // A copy: the insertion below may let the host publish a new snapshot.
    const FocusSnapshot snapshot = focusModel_.snapshot();
    if (auto reason = disableReason(snapshot)) {
        passAcceptKeyThrough(*reason);
        return false;
    }
    if (!snapshot.context) {
        passAcceptKeyThrough(snapshot.capability.kind == FocusCapability::Kind::supported
                                 ? std::string("Supported")
                                 : snapshot.capability.reason);
        return false;
    }
    const FocusedInputSnapshot& input = *snapshot.context;

    // Expires a screen excerpt that outlived its lifetime before anything is
    // inserted; the answer itself is not needed.
    (void)visualContextCoordinator_.excerptText(FocusedInputContext(input, 0));

    if (!interactionState_.tracked) return handleAcceptWithoutSession(request.keyLabel);
    if (interactionState_.tracked->session.kind.kind == SuggestionKind::Kind::correction) {
        const ActiveSuggestionSession session = interactionState_.tracked->session;
        return acceptTypoCorrection(session, request.keyLabel, input);
    }

    const std::optional<std::string> held = overlay_.heldPresentationText();
    std::optional<std::string_view> heldView;
    if (held) heldView = *held;
    const OverlayStateView overlay = overlay_.stateView();

    SuggestionAcceptancePreparation preparation;
    if (request.extent == AcceptanceExtent::entireSuggestion) {
        preparation = interactionState_.prepareAcceptance(input, overlay, heldView);
    } else {
        SuggestionAcceptanceValidation validation = interactionState_.validateAcceptance(input, overlay, heldView);
        if (auto* valid = std::get_if<SuggestionAcceptanceValidation::Valid>(&validation.value)) {
            const std::string remaining = valid->session.remainingVisibleText();
            const bool keepPunctuation = settingsSnapshot_.autoAcceptTrailingPunctuation;
            const std::string_view chunk = settingsSnapshot_.acceptanceGranularity == AcceptanceGranularity::phrase
                                               ? SuggestionSessionReconciler::nextPhraseChunk(remaining, keepPunctuation)
                                               : SuggestionSessionReconciler::nextWordChunk(remaining, keepPunctuation);
            if (chunk.empty()) {
                preparation = invalidPreparation(kNoChunkReason);
            } else {
                preparation = {SuggestionAcceptancePreparation::Ready{std::move(valid->liveContext),
                                                                      std::move(valid->session), std::string(chunk)}};
            }
        } else {
            preparation = {std::get<SuggestionAcceptanceValidation::Invalid>(std::move(validation.value))};
        }
    }
    return commitAcceptance(preparation, input, request.keyLabel);
}

bool SuggestionCoordinator::handleAcceptWithoutSession(const std::string& keyLabel) {
    if (!acceptKeyHold_.hold(keyLabel, acceptEventInFlight_)) {
        passAcceptKeyThrough(std::string(kNoSuggestionReason));
        return false;
    }
    logStage(keyLabel + "-held-for-regen", scheduler_.latestWorkID(), latestGenerationNumber_,
             "Held a rapid " + keyLabel +
                 " during post-acceptance regeneration; the next continuation will accept its first word.");
    return true;
}

void SuggestionCoordinator::passAcceptKeyThrough(const std::string& reason) {
    overlay_.forgetInput();
    const std::optional<std::uint64_t> generation = latestGenerationNumber_;
    cancelInFlightWork(false);
    resetSuggestionState(true, false);
    overlay_.hide(reason);
    state_ = SuggestionPipelinePhase::idle();
    runLoop_.post(guarded([this, reason, workID = scheduler_.latestWorkID(), generation] {
        logStage("tab-passed-through", workID, generation, reason);
    }));
}

// ---- Insertion --------------------------------------------------------------------

bool SuggestionCoordinator::commitAcceptance(const SuggestionAcceptancePreparation& preparation,
                                             const FocusedInputSnapshot& snapshot, const std::string& keyLabel) {
    if (const auto* bad = preparation.invalid()) {
        passAcceptKeyThrough(bad->reason);
        return false;
    }
    const auto& ready = *preparation.ready();
    const FocusedInputContext& live = ready.liveContext;
    const ActiveSuggestionSession& session = ready.session;
    // The accept road reads the field with the chunks inserted before this
    // one even where the host has not shown them yet; what follows the
    // insertion is predicted from that same reading.
    std::optional<FocusedInputSnapshot> assumed;
    if (live.precedingText != snapshot.precedingText)
        assumed = withPrecedingText(snapshot, live.precedingText, live.selection.location);
    const FocusedInputSnapshot& field = assumed ? *assumed : snapshot;

    std::string chunk = ready.acceptedChunk;
    if (settingsSnapshot_.addSpaceAfterAccept) {
        const std::string_view rest =
            text::dropFirstGraphemes(session.fullText, static_cast<std::size_t>(session.consumedCharacterCount));
        chunk = SuggestionSessionReconciler::wordJoinTail(ready.acceptedChunk, rest);
    }
    const std::string accepted(SuggestionSessionReconciler::finalChunkText(chunk, live.precedingText));
    const std::string typed = insertionText(accepted, chunk, session);

    if (!typed.empty() && !suggestionInserter_.insert(typed)) {
        const std::string message = suggestionInserter_.lastErrorMessage().value_or("Suggestion insertion failed.");
        cancelInFlightWork(false);
        resetSuggestionState(true, false);
        overlay_.hide(SuggestionOverlayBridge::HideReason::insertionFailed);
        state_ = SuggestionPipelinePhase::idle();
        logStage("insert-failed", scheduler_.latestWorkID(), live.generation, message);
        return false;
    }

    runLoop_.post(guarded([this, chunk, session] { recordAcceptedChunk(chunk, session); }));
    lastAcceptanceAt_ = uptimeSeconds();
    focusModel_.invalidateStaticTextRunWalk();
    const long chunkLength = static_cast<long>(text::graphemeCount(chunk));
    if (!preparedContinuation_ &&
        session.withConsumedCharacterCount(session.consumedCharacterCount + chunkLength).isExhausted()) {
        prepareContinuation(session, field);
    }
    cancelInFlightWork(true);

    const SuggestionAcceptedChunkProgress progress = interactionState_.consumeInsertedText(chunk, session);
    if (progress.advancedSession) {
        latestGenerationNumber_ = live.generation;
        state_ = SuggestionPipelinePhase::ready();
        overlay_.showRemainingTail(progress.advancedSession->remainingVisibleText(), accepted, live);
        scheduleChunkRefresh();
        runLoop_.post(guarded([this, keyLabel, generation = live.generation] {
            logStage(keyLabel + "-accepted-chunk", scheduler_.latestWorkID(), generation,
                     "Inserted the next suggestion chunk and kept the remaining tail active.");
        }));
        return true;
    }

    const bool continuationTakesOver = commitPreparedContinuation(session);
    latestGenerationNumber_ = live.generation;
    resetSuggestionState(false, continuationTakesOver);
    overlay_.hideAfterAcceptance(keyLabel, false);
    state_ = SuggestionPipelinePhase::idle();
    lastAcceptedTail_ = AcceptedSuggestionTail{chunk, live.precedingText};
    runLoop_.post(guarded([this, keyLabel, generation = live.generation] {
        logStage(keyLabel + "-accepted-final-chunk", scheduler_.latestWorkID(), generation,
                 "Inserted the final suggestion chunk and queued a refresh.");
    }));
    const FocusedInputSnapshot expected = afterInserting(field, typed);
    if (SuggestionRequest::isPrefixEligible(expected.precedingText, settingsSnapshot_.suggestWithinWords))
        armPostExhaustionWindow();
    if (!continuationTakesOver) startPostAcceptanceGeneration(field, typed);
    startHostPublishPoll(false);
    return true;
}

std::string SuggestionCoordinator::insertionText(const std::string& acceptedText, const std::string& chunk,
                                                 const ActiveSuggestionSession& session) {
    if (!settingsSnapshot_.addSpaceAfterAccept) return acceptedText;
    const long chunkLength = static_cast<long>(text::graphemeCount(chunk));
    if (!session.withConsumedCharacterCount(session.consumedCharacterCount + chunkLength).isExhausted())
        return acceptedText;
    if (!endsInSpacedLetterOrDigit(acceptedText)) return acceptedText;
    return acceptedText + " ";
}

void SuggestionCoordinator::recordAcceptedChunk(const std::string& chunk, const ActiveSuggestionSession& session) {
    addAcceptedWords(chunk);
    // A suggestion counts as accepted once, however many chunks are taken.
    if (session.consumedCharacterCount == 0) qualityMetricsStore_.recordAccepted();
}

void SuggestionCoordinator::addAcceptedWords(std::string_view text) {
    const long words = SuggestionSessionReconciler::wordCount(text);
    if (words < 1) return;
    const std::int64_t total = totalTabAcceptedWordCount_.get() + words;
    totalTabAcceptedWordCount_.set(total);
    userDefaults_.setInteger(kTotalAcceptedWordCountKey, total);
}

void SuggestionCoordinator::scheduleChunkRefresh() {
    chunkRefreshTimer_ = runLoop_.postAfter(kChunkRefreshDelay, guarded([this] {
        focusModel_.refreshNow();
        const FocusSnapshot current = focusModel_.snapshot();
        reconcileActiveSession(current);
    }));
}

// ---- Post-exhaustion window --------------------------------------------------------

void SuggestionCoordinator::armPostExhaustionWindow() {
    acceptKeyHold_.arm(guarded([this] { closePostExhaustionWindow(); }));
}

void SuggestionCoordinator::closePostExhaustionWindow() {
    releaseHeldAcceptPresses(acceptKeyHold_.close(overlay_.isVisible()));
}

void SuggestionCoordinator::flushQueuedPostExhaustionAccept() {
    AcceptKeyHold::Taken taken = acceptKeyHold_.takeForFollowUp();
    if (!taken.acceptWasQueued) {
        acceptKeyHold_.repost(taken.presses);
        return;
    }
    if (handleAcceptKey(AcceptanceRequest{AcceptanceExtent::nextChunk, "Tab"})) return;
    logStage("flush-queued-accept-failed", scheduler_.latestWorkID(), latestGenerationNumber_,
             "Flushed a queued post-exhaustion Tab, but the follow-up acceptance returned false.");
    // The follow-up took nothing: the key the user pressed goes to the host.
    acceptKeyHold_.repost(taken.presses);
}

void SuggestionCoordinator::releaseHeldAcceptPresses(const std::vector<HeldAcceptPress>& presses) {
    if (presses.empty()) return;
    logStage("held-accept-released", scheduler_.latestWorkID(), latestGenerationNumber_,
             "Passed a held accept key on to the host because no follow-up suggestion consumed it.");
    acceptKeyHold_.repost(presses);
}

// ---- Host-publish poll -------------------------------------------------------------

void SuggestionCoordinator::startHostPublishPoll(bool awaitingContinuation) {
    const std::uint64_t generation = ++hostPublishPollGeneration_;
    const FocusSnapshot& snapshot = focusModel_.snapshot();
    HostPublishBaseline baseline =
        HostPublishBaseline::from(snapshot.context ? &*snapshot.context : nullptr, awaitingContinuation);
    const std::uint64_t startedAt = uptimeNanoseconds();
    firstHostPublishTickTimer_ = runLoop_.postAfter(kFirstHostPublishTick,
                       guarded([this, baseline = std::move(baseline), startedAt, generation] {
                           if (generation != hostPublishPollGeneration_) return;
                           hostPublishPollTick(baseline, startedAt, generation, kFirstHostPublishTickMilliseconds);
                       }));
}

// ---- Typo corrections ----------------------------------------------------------------

void SuggestionCoordinator::offerTypoCorrection(const std::string& typoWord, const std::string& correction,
                                                const FocusedInputSnapshot& rawContext, std::uint64_t workID) {
    const FocusedInputContext context = interactionState_.contextBuffer().update(rawContext);
    latestGenerationNumber_ = context.generation;
    ActiveSuggestionSession session(context, correction, std::nullopt, true, 0, 0, SuggestionKind::correction(typoWord));
    interactionState_.track(session);
    state_ = SuggestionPipelinePhase::ready();
    overlay_.show(session.remainingVisibleText(), context, true);
    logStage("typo-correction-ready", workID, context.generation,
             "Offered a native spell-checker correction for the current word.");
    prepareContinuation(session, rawContext);
}

void SuggestionCoordinator::autoCorrectTypo(const std::string& typoWord, const std::string& correction,
                                            const FocusedInputSnapshot& rawContext, std::uint64_t workID) {
    const FocusedInputContext context = interactionState_.contextBuffer().update(rawContext);
    latestGenerationNumber_ = context.generation;

    const std::string trimmed(text::trimmingWhitespace(correction));
    const TrailingWordReading& reader = spellChecker_;
    const std::optional<CompletedWord> completed = trailingCompletedWord(rawContext.precedingText, reader);
    // The field must still read as the request saw it: the host's latest
    // snapshot of the same field with the same text and caret.
    const FocusSnapshot& live = focusModel_.snapshot();
    const bool fieldUnchanged = live.context && sessionsMatch(*live.context, context) &&
                                live.context->textState() == rawContext.textState();
    std::optional<FocusedInputSnapshot> expected;
    std::string replaced;
    std::string replacement;
    if (!trimmed.empty() && !text::canonicallyEquivalent(trimmed, typoWord) && completed &&
        text::canonicallyEquivalent(completed->word, typoWord) && completed->separator == " " && rawContext.selection.length == 0 && fieldUnchanged) {
        // What the field holds, not the word as the checker spelled it: the
        // deletion must remove exactly those characters.
        replaced = completed->word + completed->separator;
        replacement = trimmed + " ";
        expected = afterReplacing(rawContext, static_cast<long>(text::utf16Length(replaced)), replacement);
    }
    if (!expected) {
        resetSuggestionState(false, false);
        overlay_.hide(SuggestionOverlayBridge::HideReason::autoCorrectionTargetChanged);
        state_ = SuggestionPipelinePhase::idle();
        logStage("typo-auto-correction-stale", workID, context.generation,
                 "Skipped automatic correction because the completed word no longer matched.");
        return;
    }

    if (!suggestionInserter_.replace(static_cast<long>(text::utf16Length(replaced)), replacement, replaced)) {
        const std::string message =
            suggestionInserter_.lastErrorMessage().value_or("Automatic correction insertion failed.");
        cancelInFlightWork(false);
        resetSuggestionState(true, false);
        overlay_.hide(SuggestionOverlayBridge::HideReason::autoCorrectionInsertionFailed);
        state_ = SuggestionPipelinePhase::idle();
        logStage("typo-auto-correction-failed", workID, context.generation, message);
        return;
    }

    focusModel_.invalidateStaticTextRunWalk();
    cancelInFlightWork(false);
    resetSuggestionState(false, false);
    overlay_.hide(SuggestionOverlayBridge::HideReason::autoCorrected);
    state_ = SuggestionPipelinePhase::idle();
    logStage("typo-auto-corrected", workID, context.generation,
             "Automatically replaced the completed misspelled word after Space.");
    const ActiveSuggestionSession session(context, correction, std::nullopt, true, 0, 0,
                                          SuggestionKind::correction(typoWord));
    prepareContinuation(session, rawContext);
    commitPreparedContinuation(session);
    startHostPublishPoll(true);
    beginReplacementCheck(rawContext, *expected);
}

bool SuggestionCoordinator::acceptTypoCorrection(const ActiveSuggestionSession& session, const std::string& keyLabel,
                                                 const FocusedInputSnapshot& rawContext) {
    const FocusedInputContext& base = session.baseContext;
    const std::string trimmed(text::trimmingWhitespace(session.fullText));
    const std::string& typoWord = session.kind.typoWord;
    std::optional<FocusedInputSnapshot> expected;
    std::string replaced;
    std::string inserted;
    if (sessionsMatch(rawContext, base) && rawContext.textState() == base.textState() &&
        rawContext.selection.length == 0 && !rawContext.isSecure &&
        session.kind.kind == SuggestionKind::Kind::correction && !trimmed.empty() &&
        !text::canonicallyEquivalent(trimmed, typoWord)) {
        const TrailingWordReading& reader = spellChecker_;
        if (auto completed = trailingCompletedWord(rawContext.precedingText, reader);
            completed && text::canonicallyEquivalent(completed->word, typoWord)) {
            replaced = completed->word + completed->separator;
            inserted = trimmed + completed->separator;
            expected = afterReplacing(rawContext, static_cast<long>(text::utf16Length(replaced)), inserted);
        }
    }
    if (!expected) {
        passAcceptKeyThrough(std::string(kCorrectionChangedReason));
        return false;
    }

    if (!suggestionInserter_.replace(static_cast<long>(text::utf16Length(replaced)), inserted, replaced)) {
        const std::string message = suggestionInserter_.lastErrorMessage().value_or("Correction insertion failed.");
        cancelInFlightWork(false);
        resetSuggestionState(true, false);
        overlay_.hide(SuggestionOverlayBridge::HideReason::correctionInsertionFailed);
        state_ = SuggestionPipelinePhase::idle();
        logStage("correction-insert-failed", scheduler_.latestWorkID(), base.generation, message);
        return false;
    }

    lastAcceptanceAt_ = uptimeSeconds();
    focusModel_.invalidateStaticTextRunWalk();
    if (!preparedContinuation_) prepareContinuation(session, rawContext);
    cancelInFlightWork(true);
    const bool continuationTakesOver = commitPreparedContinuation(session);
    latestGenerationNumber_ = base.generation;
    resetSuggestionState(false, continuationTakesOver);
    overlay_.hideAfterAcceptance(keyLabel, true);
    state_ = SuggestionPipelinePhase::idle();
    runLoop_.post(guarded([this, inserted, keyLabel, workID = scheduler_.latestWorkID(), session] {
        finishAcceptedCorrection(inserted, keyLabel, workID, session);
    }));
    armPostExhaustionWindow();
    startHostPublishPoll(true);
    beginReplacementCheck(rawContext, *expected);
    return true;
}

void SuggestionCoordinator::finishAcceptedCorrection(const std::string& insertedText, const std::string& keyLabel,
                                                     std::uint64_t workID, const ActiveSuggestionSession& session) {
    addAcceptedWords(insertedText);
    logStage(keyLabel + "-accepted-correction", workID, session.baseContext.generation,
             "Replaced the user's last word with the corrected version.");
}

// ---- Checking a replacement against the field ----------------------------------------

void SuggestionCoordinator::beginReplacementCheck(const FocusedInputSnapshot& before,
                                                  const FocusedInputSnapshot& expected) {
    const std::uint64_t generation = ++replacementCheckGeneration_;
    replacementCheck_ = ReplacementCheck{HostPublishBaseline::from(&before, true), expected.elementIdentifier,
                                         expected.precedingText, generation};
    replacementCheckTimer_ = runLoop_.postAfter(kReplacementCheckInterval, guarded([this, generation] {
                           replacementCheckTick(generation, kReplacementCheckIntervalMilliseconds);
                       }));
}

void SuggestionCoordinator::replacementCheckTick(std::uint64_t generation, std::int64_t elapsedMilliseconds) {
    if (!replacementCheck_ || replacementCheck_->generation != generation) return;
    const FocusSnapshot& snapshot = focusModel_.snapshot();
    const FocusedInputSnapshot* input = snapshot.context ? &*snapshot.context : nullptr;
    if (!SuggestionSessionReconciler::hostHasPublished(replacementCheck_->baseline, input)) {
        if (elapsedMilliseconds >= kReplacementCheckLimitMilliseconds) {
            replacementCheck_.reset();
            return;
        }
        replacementCheckTimer_ = runLoop_.postAfter(kReplacementCheckInterval, guarded([this, generation, elapsedMilliseconds] {
                               replacementCheckTick(generation,
                                                    elapsedMilliseconds + kReplacementCheckIntervalMilliseconds);
                           }));
        return;
    }
    const ReplacementCheck check = std::move(*replacementCheck_);
    replacementCheck_.reset();
    // The user may already have typed on after the corrected word.
    const bool asExpected = input && input->elementIdentifier == check.elementIdentifier &&
                            suggestion_text::hasTextPrefix(input->precedingText, check.expectedPrecedingText);
    if (asExpected) return;
    logStage("replacement-mismatch", scheduler_.latestWorkID(), latestGenerationNumber_,
             "The field did not show the replaced text as expected; dropped the follow-up prepared for it.");
    if (preparedContinuation_) {
        continuationWorkController_.invalidate();
        preparedContinuation_.reset();
        if (!interactionState_.tracked && input && !disableReason(snapshot)) scheduleSuggestion(0);
    }
}

}  // namespace dravel
