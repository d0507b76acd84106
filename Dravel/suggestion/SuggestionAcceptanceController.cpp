// The accept road: which part of the suggestion a key takes, the double
// press, Tab in single-line fields, the pass-through of a key that finds
// nothing to accept, the insertion and what follows it, the window that keeps
// the accept key for a moment after the last chunk, and typo corrections.

#include "Dravel/suggestion/SuggestionAcceptanceController.h"

#include "Dravel/base/AppSurfaceClass.h"
#include "Dravel/base/TextHelpers.h"
#include "Dravel/base/WordBoundaryHelpers.h"
#include "Dravel/focus/FieldPurposeHeuristics.h"
#include "Dravel/session/AcceptanceChunking.h"
#include "Dravel/session/ExpectedPostInsertSnapshot.h"
#include "Dravel/session/HostTextAsTyped.h"
#include "Dravel/session/SuggestionContinuationPlan.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace dravel {

namespace {

namespace text = platform::text;

constexpr std::string_view kNoSuggestionReason = "Key passed through because no valid suggestion was ready.";
constexpr std::string_view kNothingDrawnReason = "Key passed through because no suggestion was on screen.";
constexpr std::string_view kNoChunkReason = "Key passed through because no remaining suggestion chunk was available.";
constexpr std::string_view kSingleLineTabReason = "Tab left to the host in a single-line field";
constexpr std::string_view kCorrectionChangedReason = "Key passed through because the word to correct changed.";

constexpr std::uint16_t kTabKeyCode = 48;
// The user-defaults key that keeps the total of accepted words across launches.
constexpr std::string_view kTotalAcceptedWordCountKey = "dravelTotalAcceptedWordCount";

constexpr auto kChunkRefreshDelay = std::chrono::milliseconds(30);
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

bool isPlainTab(const CapturedInputEvent& event) {
    constexpr platform::EventFlags modifiers = platform::kEventFlagMaskCommand | platform::kEventFlagMaskShift |
                                               platform::kEventFlagMaskAlternate | platform::kEventFlagMaskControl;
    return event.keyCode == kTabKeyCode && (event.flags & modifiers) == 0;
}

}  // namespace

SuggestionAcceptanceController::SuggestionAcceptanceController(Services services, SuggestionAcceptanceHost& host)
    : s_(services),
      host_(host),
      postExhaustionWindow_(services.runLoop, services.inputMonitor),
      acceptedWordCount_(0) {
    const std::int64_t storedCount = s_.userDefaults.integer(kTotalAcceptedWordCountKey);
    acceptedWordCount_.set(storedCount < 0 ? 0 : storedCount);
}

SuggestionAcceptanceController::~SuggestionAcceptanceController() { lifetime_.invalidate(); }

std::optional<AcceptedSuggestionTail> SuggestionAcceptanceController::takeLastAcceptedTail() {
    std::optional<AcceptedSuggestionTail> tail = std::move(lastAcceptedTail_);
    lastAcceptedTail_.reset();
    return tail;
}

// ---- Accept keys ----------------------------------------------------------------

bool SuggestionAcceptanceController::handleAcceptWordKey(const CapturedInputEvent& event) {
    return routeAcceptWordKey(event.isAutorepeat, isPlainTab(event), event.laterKeysDelivered);
}

bool SuggestionAcceptanceController::handleFullAcceptKey(const CapturedInputEvent& event) {
    return handleAcceptKey(Request{Extent::entireSuggestion, "full-accept", event.laterKeysDelivered});
}

bool SuggestionAcceptanceController::routeAcceptWordKey(bool isAutorepeat, bool isPlainTab,
                                                        bool laterKeysDelivered) {
    enum class Route { word, doublePress, tabCheck };
    const SuggestionSettingsSnapshot& settings = settings_;
    const std::optional<std::string>& bundle = s_.focusModel.snapshot().bundleIdentifier;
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
        return handleAcceptKey(Request{Extent::nextChunk, "Tab", laterKeysDelivered});
    }

    const platform::MonotonicTime now = s_.runLoop.clock().now();
    auto trackedContinuation = [this]() -> const ActiveSuggestionSession* {
        if (!s_.interactionState.tracked) return nullptr;
        const ActiveSuggestionSession& session = s_.interactionState.tracked->session;
        return session.kind.kind == SuggestionKind::Kind::continuation ? &session : nullptr;
    };
    if (const ActiveSuggestionSession* session = trackedContinuation()) {
        if (doubleTapAcceptanceState_.completesDoubleTap(DoubleTapAcceptanceState::SessionToken::of(*session), now))
            return handleAcceptKey(Request{Extent::entireSuggestion, "double-tap", laterKeysDelivered});
    }
    const bool accepted = handleAcceptKey(Request{Extent::nextChunk, "Tab", laterKeysDelivered});
    if (const ActiveSuggestionSession* session = trackedContinuation(); accepted && session && !session->isExhausted()) {
        doubleTapAcceptanceState_.recordPress(DoubleTapAcceptanceState::SessionToken::of(*session), now);
        return true;
    }
    doubleTapAcceptanceState_.clear();
    return accepted;
}

bool SuggestionAcceptanceController::isSingleLineFieldForTab() const {
    const FocusSnapshot& snapshot = s_.focusModel.snapshot();
    if (!snapshot.context) return false;
    const FocusedInputContext live = s_.interactionState.contextBuffer().update(*snapshot.context);
    if (!isSingleLineRole(live.role)) return false;
    if (live.bundleIdentifier == "com.anthropic.claudefordesktop") return false;
    if (classify(live.bundleIdentifier, false) == AppSurfaceClass::chat) return false;
    const std::string lowered = text::lowercased(live.bundleIdentifier);
    return std::find(kMultiLineEditorsWithSingleLineRole.begin(), kMultiLineEditorsWithSingleLineRole.end(),
                     lowered) == kMultiLineEditorsWithSingleLineRole.end();
}

bool SuggestionAcceptanceController::handleAcceptKey(const Request& request) {
    // A key answers for what showed when it went down. Read again now, a
    // host that already has the keys struck after it would show their text
    // and retire the suggestion the key was meant for; what the program read
    // before the key stands for the moment it went down (and what lands for
    // it lands before those keys).
    if (!request.laterKeysDelivered) s_.focusModel.refreshIfStale();

    // A copy: the insertion below may let the host publish a new snapshot.
    const FocusSnapshot snapshot = s_.focusModel.snapshot();
    if (auto reason = host_.disableReason(snapshot)) {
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
    host_.expireStaleScreenExcerpt(input);

    // An accept key takes what the user sees, or nothing: with no suggestion
    // on screen (one not drawn yet, or the last one just used up) it is the
    // host's key, at once and in its place among the keys typed.
    if (!s_.overlay.isVisible()) {
        passAcceptKeyThrough(std::string(s_.interactionState.tracked ? kNothingDrawnReason : kNoSuggestionReason));
        return false;
    }
    if (!s_.interactionState.tracked) {
        passAcceptKeyThrough(std::string(kNoSuggestionReason));
        return false;
    }
    if (s_.interactionState.tracked->session.kind.kind == SuggestionKind::Kind::correction) {
        const ActiveSuggestionSession session = s_.interactionState.tracked->session;
        return acceptTypoCorrection(session, request.keyLabel, input);
    }

    const std::optional<std::string> held = s_.overlay.heldPresentationText();
    std::optional<std::string_view> heldView;
    if (held) heldView = *held;
    const OverlayStateView overlay = s_.overlay.stateView();

    SuggestionAcceptancePreparation preparation;
    if (request.extent == Extent::entireSuggestion) {
        preparation = s_.interactionState.prepareAcceptance(input, overlay, heldView);
    } else {
        SuggestionAcceptanceValidation validation = s_.interactionState.validateAcceptance(input, overlay, heldView);
        if (auto* valid = std::get_if<SuggestionAcceptanceValidation::Valid>(&validation.value)) {
            const std::string remaining = valid->session.remainingVisibleText();
            const bool keepPunctuation = settings_.autoAcceptTrailingPunctuation;
            const std::string_view chunk = settings_.acceptanceGranularity == AcceptanceGranularity::phrase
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

void SuggestionAcceptanceController::passAcceptKeyThrough(const std::string& reason) {
    s_.overlay.forgetInput();
    const std::optional<std::uint64_t> generation = host_.latestGenerationNumber();
    host_.cancelInFlightWork(false);
    host_.resetSuggestionState(true, false);
    s_.overlay.hide(reason);
    host_.setPhase(SuggestionPipelinePhase::idle());
    s_.runLoop.post(lifetime_, [this, reason, workID = host_.latestWorkID(), generation] {
        host_.logStage("tab-passed-through", workID, generation, reason);
    });
}

// ---- Insertion --------------------------------------------------------------------

bool SuggestionAcceptanceController::commitAcceptance(const SuggestionAcceptancePreparation& preparation,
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
    if (settings_.addSpaceAfterAccept) {
        const std::string_view rest =
            text::dropFirstGraphemes(session.fullText, static_cast<std::size_t>(session.consumedCharacterCount));
        chunk = SuggestionSessionReconciler::wordJoinTail(ready.acceptedChunk, rest);
    }
    const std::string accepted(SuggestionSessionReconciler::finalChunkText(chunk, live.precedingText));
    const std::string typed = insertionText(accepted, chunk, session);

    if (!typed.empty() && !s_.inserter.insert(typed)) {
        const std::string message = s_.inserter.lastErrorMessage().value_or("Suggestion insertion failed.");
        host_.cancelInFlightWork(false);
        host_.resetSuggestionState(true, false);
        s_.overlay.hide(SuggestionOverlayBridge::HideReason::insertionFailed);
        host_.setPhase(SuggestionPipelinePhase::idle());
        host_.logStage("insert-failed", host_.latestWorkID(), live.generation, message);
        return false;
    }

    s_.runLoop.post(lifetime_, [this, chunk, session] { recordAcceptedChunk(chunk, session); });
    lastAcceptanceAt_ = s_.runLoop.clock().now();
    s_.focusModel.invalidateStaticTextRunWalk();
    const long chunkLength = static_cast<long>(text::graphemeCount(chunk));
    if (!host_.hasPreparedContinuation() &&
        session.withConsumedCharacterCount(session.consumedCharacterCount + chunkLength).isExhausted()) {
        host_.prepareContinuation(session, field);
    }
    host_.cancelInFlightWork(true);

    const SuggestionAcceptedChunkProgress progress = s_.interactionState.consumeInsertedText(chunk, session);
    if (progress.advancedSession) {
        host_.noteGeneration(live.generation);
        host_.setPhase(SuggestionPipelinePhase::ready());
        s_.overlay.showRemainingTail(progress.advancedSession->remainingVisibleText(), accepted, live);
        scheduleChunkRefresh();
        s_.runLoop.post(lifetime_, [this, keyLabel, generation = live.generation] {
            host_.logStage(keyLabel + "-accepted-chunk", host_.latestWorkID(), generation,
                     "Inserted the next suggestion chunk and kept the remaining tail active.");
        });
        return true;
    }

    const bool continuationTakesOver = host_.commitPreparedContinuation(session);
    host_.noteGeneration(live.generation);
    host_.resetSuggestionState(false, continuationTakesOver);
    s_.overlay.hideAfterAcceptance(keyLabel, false);
    host_.setPhase(SuggestionPipelinePhase::idle());
    lastAcceptedTail_ = AcceptedSuggestionTail{chunk, live.precedingText};
    s_.runLoop.post(lifetime_, [this, keyLabel, generation = live.generation] {
        host_.logStage(keyLabel + "-accepted-final-chunk", host_.latestWorkID(), generation,
                 "Inserted the final suggestion chunk and queued a refresh.");
    });
    const FocusedInputSnapshot expected = afterInserting(field, typed);
    if (SuggestionRequest::isPrefixEligible(expected.precedingText, settings_.suggestWithinWords))
        armPostExhaustionWindow();
    if (!continuationTakesOver) host_.startPostAcceptanceGeneration(field, typed);
    host_.startHostPublishPoll(false);
    return true;
}

std::string SuggestionAcceptanceController::insertionText(const std::string& acceptedText, const std::string& chunk,
                                                          const ActiveSuggestionSession& session) const {
    if (!settings_.addSpaceAfterAccept) return acceptedText;
    const long chunkLength = static_cast<long>(text::graphemeCount(chunk));
    if (!session.withConsumedCharacterCount(session.consumedCharacterCount + chunkLength).isExhausted())
        return acceptedText;
    if (!endsInSpacedLetterOrDigit(acceptedText)) return acceptedText;
    return acceptedText + " ";
}

void SuggestionAcceptanceController::recordAcceptedChunk(const std::string& chunk, const ActiveSuggestionSession& session) {
    addAcceptedWords(chunk);
    // A suggestion counts as accepted once, at its first chunk, however many
    // chunks are taken from it: the quality counters count suggestions, not
    // insertions.
    if (session.consumedCharacterCount == 0) s_.qualityMetrics.recordAccepted();
}

void SuggestionAcceptanceController::addAcceptedWords(std::string_view text) {
    const long words = SuggestionSessionReconciler::wordCount(text);
    if (words < 1) return;
    const std::int64_t total = acceptedWordCount_.get() + words;
    acceptedWordCount_.set(total);
    s_.userDefaults.setInteger(kTotalAcceptedWordCountKey, total);
}

void SuggestionAcceptanceController::scheduleChunkRefresh() {
    chunkRefreshTimer_ = s_.runLoop.postAfter(kChunkRefreshDelay, lifetime_, [this] {
        s_.focusModel.refreshNow();
        const FocusSnapshot current = s_.focusModel.snapshot();
        host_.reconcileActiveSession(current);
    });
}

// ---- Post-exhaustion window --------------------------------------------------------

void SuggestionAcceptanceController::armPostExhaustionWindow() {
    postExhaustionWindow_.arm(lifetime_.bind([this] { closePostExhaustionWindow(); }));
}

void SuggestionAcceptanceController::closePostExhaustionWindow() {
    postExhaustionWindow_.close(s_.overlay.isVisible());
}

void SuggestionAcceptanceController::overlayVisibilityChanged(bool visible) {
    postExhaustionWindow_.overlayVisibilityChanged(visible);
}

// ---- Typo corrections ----------------------------------------------------------------

void SuggestionAcceptanceController::offerTypoCorrection(const std::string& typoWord, const std::string& correction,
                                                const FocusedInputSnapshot& rawContext, std::uint64_t workID) {
    const FocusedInputContext context = s_.interactionState.contextBuffer().update(rawContext);
    host_.noteGeneration(context.generation);
    ActiveSuggestionSession session(context, correction, std::nullopt, true, 0, 0, SuggestionKind::correction(typoWord));
    s_.interactionState.track(session);
    host_.setPhase(SuggestionPipelinePhase::ready());
    s_.overlay.show(session.remainingVisibleText(), context, true);
    host_.logStage("typo-correction-ready", workID, context.generation,
             "Offered a native spell-checker correction for the current word.");
    host_.prepareContinuation(session, rawContext);
}

void SuggestionAcceptanceController::autoCorrectTypo(const std::string& typoWord, const std::string& correction,
                                            const FocusedInputSnapshot& rawContext, std::uint64_t workID) {
    const FocusedInputContext context = s_.interactionState.contextBuffer().update(rawContext);
    host_.noteGeneration(context.generation);

    const std::string trimmed(text::trimmingWhitespace(correction));
    const TrailingWordReading& reader = s_.wordReader;
    const std::optional<CompletedWord> completed = trailingCompletedWord(rawContext.precedingText, reader);
    // The field must still read as the request saw it: the host's latest
    // snapshot of the same field with the same text and caret.
    const FocusSnapshot& live = s_.focusModel.snapshot();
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
        host_.resetSuggestionState(false, false);
        s_.overlay.hide(SuggestionOverlayBridge::HideReason::autoCorrectionTargetChanged);
        host_.setPhase(SuggestionPipelinePhase::idle());
        host_.logStage("typo-auto-correction-stale", workID, context.generation,
                 "Skipped automatic correction because the completed word no longer matched.");
        return;
    }

    if (!s_.inserter.replace(static_cast<long>(text::utf16Length(replaced)), replacement, replaced)) {
        const std::string message =
            s_.inserter.lastErrorMessage().value_or("Automatic correction insertion failed.");
        host_.cancelInFlightWork(false);
        host_.resetSuggestionState(true, false);
        s_.overlay.hide(SuggestionOverlayBridge::HideReason::autoCorrectionInsertionFailed);
        host_.setPhase(SuggestionPipelinePhase::idle());
        host_.logStage("typo-auto-correction-failed", workID, context.generation, message);
        return;
    }

    s_.focusModel.invalidateStaticTextRunWalk();
    host_.cancelInFlightWork(false);
    host_.resetSuggestionState(false, false);
    s_.overlay.hide(SuggestionOverlayBridge::HideReason::autoCorrected);
    host_.setPhase(SuggestionPipelinePhase::idle());
    host_.logStage("typo-auto-corrected", workID, context.generation,
             "Automatically replaced the completed misspelled word after Space.");
    const ActiveSuggestionSession session(context, correction, std::nullopt, true, 0, 0,
                                          SuggestionKind::correction(typoWord));
    host_.prepareContinuation(session, rawContext);
    host_.commitPreparedContinuation(session);
    host_.startHostPublishPoll(true);
    beginReplacementCheck(rawContext, *expected);
}

bool SuggestionAcceptanceController::acceptTypoCorrection(const ActiveSuggestionSession& session, const std::string& keyLabel,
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
        const TrailingWordReading& reader = s_.wordReader;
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

    if (!s_.inserter.replace(static_cast<long>(text::utf16Length(replaced)), inserted, replaced)) {
        const std::string message = s_.inserter.lastErrorMessage().value_or("Correction insertion failed.");
        host_.cancelInFlightWork(false);
        host_.resetSuggestionState(true, false);
        s_.overlay.hide(SuggestionOverlayBridge::HideReason::correctionInsertionFailed);
        host_.setPhase(SuggestionPipelinePhase::idle());
        host_.logStage("correction-insert-failed", host_.latestWorkID(), base.generation, message);
        return false;
    }

    lastAcceptanceAt_ = s_.runLoop.clock().now();
    s_.focusModel.invalidateStaticTextRunWalk();
    if (!host_.hasPreparedContinuation()) host_.prepareContinuation(session, rawContext);
    host_.cancelInFlightWork(true);
    const bool continuationTakesOver = host_.commitPreparedContinuation(session);
    host_.noteGeneration(base.generation);
    host_.resetSuggestionState(false, continuationTakesOver);
    s_.overlay.hideAfterAcceptance(keyLabel, true);
    host_.setPhase(SuggestionPipelinePhase::idle());
    s_.runLoop.post(lifetime_, [this, inserted, keyLabel, workID = host_.latestWorkID(), session] {
        finishAcceptedCorrection(inserted, keyLabel, workID, session);
    });
    armPostExhaustionWindow();
    host_.startHostPublishPoll(true);
    beginReplacementCheck(rawContext, *expected);
    return true;
}

void SuggestionAcceptanceController::finishAcceptedCorrection(const std::string& insertedText, const std::string& keyLabel,
                                                     std::uint64_t workID, const ActiveSuggestionSession& session) {
    addAcceptedWords(insertedText);
    host_.logStage(keyLabel + "-accepted-correction", workID, session.baseContext.generation,
             "Replaced the user's last word with the corrected version.");
}

// ---- Checking a replacement against the field ----------------------------------------

void SuggestionAcceptanceController::beginReplacementCheck(const FocusedInputSnapshot& before,
                                                  const FocusedInputSnapshot& expected) {
    const platform::WorkTicket::Ticket ticket = replacementCheckTicket_.issue();
    replacementCheck_ = ReplacementCheck{HostPublishBaseline::from(&before, true), expected.elementIdentifier,
                                         expected.precedingText};
    replacementCheckTimer_ = s_.runLoop.postAfter(kReplacementCheckInterval, lifetime_, [this, ticket] {
                           replacementCheckTick(ticket, kReplacementCheckIntervalMilliseconds);
                       });
}

void SuggestionAcceptanceController::replacementCheckTick(platform::WorkTicket::Ticket ticket,
                                                          std::int64_t elapsedMilliseconds) {
    if (!replacementCheck_ || !replacementCheckTicket_.isCurrent(ticket)) return;
    const FocusSnapshot& snapshot = s_.focusModel.snapshot();
    const FocusedInputSnapshot* input = snapshot.context ? &*snapshot.context : nullptr;
    if (!SuggestionSessionReconciler::hostHasPublished(replacementCheck_->baseline, input)) {
        if (elapsedMilliseconds >= kReplacementCheckLimitMilliseconds) {
            replacementCheck_.reset();
            return;
        }
        replacementCheckTimer_ = s_.runLoop.postAfter(kReplacementCheckInterval, lifetime_, [this, ticket, elapsedMilliseconds] {
                               replacementCheckTick(ticket,
                                                    elapsedMilliseconds + kReplacementCheckIntervalMilliseconds);
                           });
        return;
    }
    const ReplacementCheck check = std::move(*replacementCheck_);
    replacementCheck_.reset();
    // The user may already have typed on after the corrected word.
    const bool asExpected = input && input->elementIdentifier == check.elementIdentifier &&
                            HostTextAsTyped::begins(input->precedingText, check.expectedPrecedingText);
    if (asExpected) return;
    host_.logStage("replacement-mismatch", host_.latestWorkID(), host_.latestGenerationNumber(),
             "The field did not show the replaced text as expected; dropped the follow-up prepared for it.");
    if (host_.discardPreparedContinuation()) {
        if (!s_.interactionState.tracked && input && !host_.disableReason(snapshot))
            host_.scheduleSuggestion(std::chrono::milliseconds::zero());
    }
}

}  // namespace dravel
