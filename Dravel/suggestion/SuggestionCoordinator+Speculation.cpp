// Working ahead of the host application: speculative generations against the
// text the host is expected to publish, the host-publication poll, prepared
// continuations, the anchor prefetch and typing prediction.

#include "Dravel/suggestion/SuggestionCoordinator.h"

#include "Dravel/base/WordBoundaryHelpers.h"
#include "Dravel/history/DictionaryWordPrefixIndex.h"
#include "Dravel/prompt/SeamSpacing.h"
#include "Dravel/session/ExpectedPostInsertSnapshot.h"
#include "Dravel/session/SuggestionTextSupport.h"
#include "Platform/events/Events.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

namespace dravel {

namespace text = platform::text;
using suggestion_text::hasTextPrefix;

namespace {

constexpr std::string_view kSpeculativePrefetchDisabledKey = "dravelSpeculativePrefetchDisabled";
constexpr std::string_view kContinuationPrefetchDisabledKey = "dravelContinuationPrefetchDisabled";

constexpr std::string_view kPathLeftReason = "The focused text changed before prediction delivery.";

constexpr std::chrono::milliseconds kDeliveryRecheckInterval{20};

constexpr auto kFirstHostPublishTick = std::chrono::milliseconds(6);
constexpr std::int64_t kFirstHostPublishTickMilliseconds = 6;

// The field expected after `inserted` is typed at the caret of `snapshot`
// whose text before the caret reads `base`.
FocusedInputSnapshot expectedAfterInserting(const FocusedInputSnapshot& snapshot, std::string_view base,
                                            std::string_view inserted) {
    std::string expected;
    expected.reserve(base.size() + inserted.size());
    expected.append(base);
    expected.append(inserted);
    const long grown = static_cast<long>(text::utf16Length(expected)) -
                       static_cast<long>(text::utf16Length(snapshot.precedingText));
    const long caret = std::max(0L, snapshot.selection.location + grown);
    return withPrecedingText(snapshot, std::move(expected), caret);
}

// Leading UTF-16 code units two texts share.
std::size_t sharedUTF16Prefix(std::string_view a, std::string_view b) {
    std::size_t ia = 0;
    std::size_t ib = 0;
    std::size_t units = 0;
    while (ia < a.size() && ib < b.size()) {
        const char32_t sa = text::decodeNext(a, ia);
        const char32_t sb = text::decodeNext(b, ib);
        if (sa != sb) break;
        units += text::utf16Length(sa);
    }
    return units;
}


platform::Duration secondsToDuration(double seconds) {
    if (!(seconds > 0)) return platform::Duration::zero();
    return std::chrono::ceil<platform::Duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

// ---- Shared guards -------------------------------------------------------------

bool SuggestionCoordinator::speculativePrefetchDisabled() const {
    return userDefaults_.boolValue(kSpeculativePrefetchDisabledKey);
}

// No work ahead may reach the engine for a secure field, a field whose read
// is blocked, or while predictions are disabled: neither for the field the
// work is for nor for the one focused now.
bool SuggestionCoordinator::speculationForbidden(const FocusedInputSnapshot& field) const {
    if (field.isSecure) return true;
    const FocusSnapshot& current = focusModel_.snapshot();
    if (current.capability.kind != FocusCapability::Kind::supported) return true;
    if (current.context && current.context->isSecure) return true;
    return disableReason(current).has_value();
}

SuggestionRequest SuggestionCoordinator::buildSpeculationRequest(const FocusedInputContext& stamped,
                                                                 const FocusedInputSnapshot& clipboardField,
                                                                 const FocusedInputContext& excerptContext) {
    std::optional<std::string> excerpt;
    if (permissionManager_.screenRecordingGranted()) excerpt = visualContextCoordinator_.excerptText(excerptContext);
    return buildRequest(stamped, clipboardField, excerpt).request;
}

// ---- Speculative generation ------------------------------------------------------

void SuggestionCoordinator::startPostAcceptanceGeneration(const FocusedInputSnapshot& in,
                                                          const std::string& insertedText) {
    if (speculativePrefetchDisabled() || insertedText.empty()) return;
    if (speculationForbidden(in)) return;
    startSpeculativeRequest(expectedAfterInserting(in, in.precedingText, insertedText),
                            "Started the post-acceptance generation against the expected post-insert text.");
}

void SuggestionCoordinator::speculateOnTypedCharacter(const CapturedInputEvent& event,
                                                      const std::optional<ActiveSuggestionSession>& session) {
    if (event.kind != CapturedInputEvent::Kind::textMutation) return;
    const std::string& characters = event.characters;
    if (characters.empty() || text::graphemeCount(characters) != 1) return;

    const bool letter = text::contains(text::CharacterSet::letters, text::firstScalar(characters));
    const bool shift = (event.flags & platform::kEventFlagMaskShift) != 0;
    const bool capsLock = (event.flags & platform::kEventFlagMaskAlphaShift) != 0;
    if (!letter && shift) return;
    const std::string typed = letter && shift != capsLock ? text::uppercased(characters) : characters;

    const std::optional<FocusedInputSnapshot>& focused = focusModel_.snapshot().context;
    if (!focused) return;
    std::optional<std::string> expectedPreceding;
    if (session && session->baseContext.elementIdentifier == focused->elementIdentifier) {
        const std::string_view typedAlong = text::prefixGraphemes(
            session->fullText, static_cast<std::size_t>(std::max(0L, session->consumedCharacterCount)));
        expectedPreceding = session->baseContext.precedingText;
        expectedPreceding->append(typedAlong);
    }
    startTypedCharacterGeneration(typed, *focused, expectedPreceding);
}

void SuggestionCoordinator::startTypedCharacterGeneration(const std::string& typed, const FocusedInputSnapshot& in,
                                                          const std::optional<std::string>& expectedPrecedingText) {
    if (settingsSnapshot_.selectedEngine == SuggestionEngineKind::openAICompatible) return;
    if (speculativePrefetchDisabled() || typed.empty() || text::graphemeCount(typed) != 1) return;
    if (text::isLineBreakScalar(text::firstScalar(typed))) return;
    if (in.selection.length != 0 || in.isSecure) return;
    if (speculationForbidden(in)) return;
    const bool useExpected = expectedPrecedingText && hasTextPrefix(*expectedPrecedingText, in.precedingText);
    const std::string_view base = useExpected ? std::string_view(*expectedPrecedingText) : in.precedingText;
    startSpeculativeRequest(expectedAfterInserting(in, base, typed),
                            "Started generating against the typed character before the host published it.");
}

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

void SuggestionCoordinator::hostPublishPollTick(const HostPublishBaseline& preEdit,
                                                std::uint64_t startedAtUptimeNanoseconds, std::uint64_t generation,
                                                std::int64_t elapsedMilliseconds) {
    if (generation != hostPublishPollGeneration_) return;
    focusModel_.refreshNow();
    if (generation != hostPublishPollGeneration_) return;
    if (presentPreparedContinuationIfPublished()) return;
    if (typingPredictionCoversHostPublication()) return;

    const std::optional<FocusedInputSnapshot>& focused = focusModel_.snapshot().context;
    const bool leftToContinuation =
        preparedContinuation_ && preparedContinuation_->commitment.committed && focused &&
        sessionsMatch(*focused, FocusedInputContext(preparedContinuation_->plan.sourceSnapshot, 0));
    if (!leftToContinuation && SuggestionSessionReconciler::hostHasPublished(preEdit, focused)) {
        validateSpeculation(focused, startedAtUptimeNanoseconds);
        return;
    }

    const std::int64_t delay = elapsedMilliseconds < 60 ? 8 : 30;
    if (elapsedMilliseconds + delay < 400) {
        hostPublishPollTimer_ = runLoop_.postAfter(
            std::chrono::milliseconds(delay),
            guarded([this, preEdit, startedAtUptimeNanoseconds, generation, next = elapsedMilliseconds + delay] {
                hostPublishPollTick(preEdit, startedAtUptimeNanoseconds, generation, next);
            }));
        return;
    }

    if (preEdit.requiresTextChange) {
        acceptance_.closePostExhaustionWindow();
        dropPreparedContinuation();
    } else {
        const std::uint64_t now = uptimeNanoseconds();
        const std::uint64_t elapsed = now > startedAtUptimeNanoseconds ? now - startedAtUptimeNanoseconds : 0;
        scheduleSuggestion(static_cast<std::int64_t>(elapsed / 1'000'000));
    }
}

void SuggestionCoordinator::validateSpeculation(const std::optional<FocusedInputSnapshot>& against,
                                                std::uint64_t startedAtUptimeNanoseconds) {
    if (against && speculativeBet_.matches(against->sessionIdentity(), against->signature())) {
        logStage("speculation-validated", scheduler_.latestWorkID(), latestGenerationNumber_,
                 "Host published exactly the speculated text; keeping the in-flight generation.");
        if (const SpeculativeBet::Parked* parked = speculativeBet_.parked()) {
            SuggestionResult result = parked->result;
            const std::uint64_t workID = parked->workID;
            FocusedInputContext expected = parked->expected;
            speculativeBet_ = SpeculativeBet::awaitingPublish(std::move(expected));
            runLoop_.post(guarded([this, result = std::move(result), workID] { deliverGeneratedResult(result, workID); }));
        }
        return;
    }
    if (against && !speculativeBet_.isIdle()) {
        if (const FocusedInputContext* expected = speculativeBet_.expected()) logSpeculationMiss(*expected, *against);
    }
    speculativeBet_ = SpeculativeBet::idle();
    const std::uint64_t now = uptimeNanoseconds();
    const std::uint64_t elapsed = now > startedAtUptimeNanoseconds ? now - startedAtUptimeNanoseconds : 0;
    scheduleSuggestion(static_cast<std::int64_t>(elapsed / 1'000'000));
}

void SuggestionCoordinator::logSpeculationMiss(const FocusedInputContext& expected,
                                               const FocusedInputSnapshot& published) {
    if (!log_.enabled(platform::LogLevel::debug)) return;
    platform::LogMetadata metadata;
    metadata.reserve(8);
    metadata.emplace_back("stage", "speculation-missed");
    metadata.emplace_back("same_session",
                          expected.sessionIdentity() == published.sessionIdentity() ? "true" : "false");
    metadata.emplace_back("expected_utf16", std::to_string(text::utf16Length(expected.precedingText)));
    metadata.emplace_back("published_utf16", std::to_string(text::utf16Length(published.precedingText)));
    metadata.emplace_back("first_difference",
                          std::to_string(sharedUTF16Prefix(expected.precedingText, published.precedingText)));
    metadata.emplace_back("expected_selection", std::to_string(expected.selection.location));
    metadata.emplace_back("published_selection", std::to_string(published.selection.location));
    metadata.emplace_back("trailing_matches", expected.trailingText == published.trailingText ? "true" : "false");
    log_.debug("Speculation missed the published text", std::move(metadata));
}

// ---- Prepared continuation ----------------------------------------------------------

std::optional<bool> SuggestionCoordinator::continuationPublication(const SuggestionContinuationPlan& plan,
                                                                   const FocusedInputSnapshot& in) const {
    if (plan.showsTarget(in)) return false;
    if (plan.applies(in)) return true;
    return std::nullopt;
}

void SuggestionCoordinator::dropPreparedContinuation() {
    continuationWorkController_.invalidate();
    continuationGeneration_.cancel();
    preparedContinuation_.reset();
}

void SuggestionCoordinator::prepareContinuation(const ActiveSuggestionSession& session,
                                                const FocusedInputSnapshot& rawContext) {
    if (settingsSnapshot_.selectedEngine == SuggestionEngineKind::openAICompatible) return;
    if (speculativePrefetchDisabled() || speculationForbidden(rawContext)) return;

    std::optional<SuggestionContinuationPlan> plan;
    if (session.kind.kind == SuggestionKind::Kind::correction) {
        const std::string& typo = session.kind.typoWord;
        const std::string_view correction = text::trimmingWhitespace(session.fullText);
        if (correction.empty() || correction == typo) return;
        const TrailingWordReading& reader = spellChecker_;
        const auto completed = trailingCompletedWord(rawContext.precedingText, reader);
        if (!completed || completed->word != typo) return;
        if (rawContext.isSecure || rawContext.selection.length != 0) return;
        std::string replacement(correction);
        replacement += completed->separator;
        const long deleting = static_cast<long>(text::utf16Length(typo) + text::utf16Length(completed->separator));
        auto target = afterReplacing(rawContext, deleting, replacement);
        if (!target) return;
        plan.emplace(rawContext, std::move(*target));
    } else {
        if (session.consumedCharacterCount != 0) return;
        if (!trailingWordFragment(rawContext.precedingText)) return;
        if (text::anyScalar(session.fullText, text::CharacterSet::whitespacesAndNewlines)) return;
        plan = SuggestionContinuationPlan::make(session.fullText, rawContext);
        if (!plan) return;
    }

    continuationWorkController_.invalidate();
    continuationGeneration_.cancel();
    preparedContinuation_ = PreparedContinuation{*plan, session, PreparedContinuation::Commitment::sourceVisible(),
                                                 PreparedContinuation::Answer::running()};

    const FocusedInputContext requestContext(plan->requestSnapshot, session.baseContext.generation);
    SuggestionRequest request = buildSpeculationRequest(requestContext, rawContext, session.baseContext);
    continuationWorkController_.schedule(
        0, guarded([this, request = std::move(request), requestContext](std::uint64_t workID) {
            runContinuationWork(request, requestContext, workID);
        }));
}

void SuggestionCoordinator::runContinuationWork(const SuggestionRequest& request,
                                                const FocusedInputContext& requestContext, std::uint64_t workID) {
    scheduler_.awaitPendingCacheReset(guarded([this, request, requestContext, workID] {
        if (workID != continuationWorkController_.latestWorkID()) return;
        continuationGeneration_.cancel();
        continuationGeneration_ = platform::CancellationToken();
        suggestionEngine_.generateSuggestion(
            request,
            SuggestionCompletionHandler(guarded([this, requestContext, workID](SuggestionGenerationOutcome outcome) {
                finishContinuationWork(outcome, requestContext, workID);
            })),
            continuationGeneration_);
    }));
}

void SuggestionCoordinator::finishContinuationWork(const SuggestionGenerationOutcome& outcome,
                                                   const FocusedInputContext& requestContext, std::uint64_t workID) {
    if (workID != continuationWorkController_.latestWorkID()) return;
    if (!outcome) {
        abandonPreparedContinuation();
        return;
    }
    const SuggestionResult& result = *outcome;
    const auto verdict = outputGuard_.verdict(requestContext, result.text, true);
    if (verdict.kind != CompletionSeamGuard::Outcome::Kind::accept ||
        completionRepeatsTrailingText(result.text, requestContext.trailingText)) {
        abandonPreparedContinuation();
        return;
    }
    if (!preparedContinuation_) return;
    preparedContinuation_->answer =
        PreparedContinuation::Answer::ready(preparedContinuation_->plan.joinedContinuation(result.text), result.latency);
    applyContinuationAnswer();
}

bool SuggestionCoordinator::commitPreparedContinuation(const ActiveSuggestionSession& session) {
    if (!preparedContinuation_) return false;
    const ActiveSuggestionSession& source = preparedContinuation_->sourceSession;
    if (!(source.baseContext == session.baseContext) || source.fullText != session.fullText ||
        !(source.kind == session.kind)) {
        return false;
    }
    if (!preparedContinuation_->commitment.committed)
        preparedContinuation_->commitment = PreparedContinuation::Commitment::committedWith(false);
    return true;
}

void SuggestionCoordinator::applyContinuationAnswer() {
    if (!preparedContinuation_ || !preparedContinuation_->answer.isReady || preparedContinuation_->answer.text.empty()) {
        abandonPreparedContinuation();
        return;
    }
    const PreparedContinuation& prepared = *preparedContinuation_;
    const ActiveSuggestionSession& source = prepared.sourceSession;
    const auto& tracked = interactionState_.tracked;
    const bool sourceStillOnOffer = source.kind.kind == SuggestionKind::Kind::continuation && tracked &&
                                    tracked->session.kind.kind == SuggestionKind::Kind::continuation &&
                                    tracked->session.baseContext == source.baseContext &&
                                    tracked->session.fullText == source.fullText;
    if (sourceStillOnOffer) {
        const ActiveSuggestionSession session = tracked->session;
        const std::optional<FocusedInputSnapshot>& focused = focusModel_.snapshot().context;
        bool onPath = focused && sessionsMatch(*focused, FocusedInputContext(prepared.plan.sourceSnapshot, 0)) &&
                      text::canonicallyEquivalent(focused->trailingText, prepared.plan.sourceSnapshot.trailingText) &&
                      focused->selection.length == 0 && !focused->isSecure;
        std::size_t baseBytes = 0;
        onPath = onPath && hasTextPrefix(focused->precedingText, session.baseContext.precedingText, &baseBytes) &&
                 hasTextPrefix(session.fullText, std::string_view(focused->precedingText).substr(baseBytes));
        if (!onPath) {
            dropPreparedContinuation();
            return;
        }
        const std::string noted = session.remainingVisibleText();
        std::string extended = session.fullText;
        extended += prepared.answer.text;
        const auto refreshed = interactionState_.refreshTrackedSession(extended, session);
        if (!refreshed) return;
        dropPreparedContinuation();
        if (refreshed->remainingVisibleText() == noted) return;
        state_ = SuggestionPipelinePhase::ready();
        reconcileActiveSession(focusModel_.snapshot());
        return;
    }
    if (presentPreparedContinuationIfPublished()) return;
    if (preparedContinuation_ && preparedContinuation_->commitment.committed &&
        preparedContinuation_->commitment.targetPublished) {
        dropPreparedContinuationAndReschedule();
    }
}

bool SuggestionCoordinator::presentPreparedContinuationIfPublished() {
    if (!preparedContinuation_ || !preparedContinuation_->commitment.committed) return false;
    const FocusSnapshot& current = focusModel_.snapshot();
    if (!current.context || disableReason(current)) return false;
    if (current.context->isSecure || current.capability.kind != FocusCapability::Kind::supported) return false;
    if (!continuationPublication(preparedContinuation_->plan, *current.context)) return false;
    if (!preparedContinuation_->answer.isReady) {
        preparedContinuation_->commitment = PreparedContinuation::Commitment::committedWith(true);
        return true;
    }
    hostPublishPollGeneration_ += 1;
    PreparedContinuation ready = std::move(*preparedContinuation_);
    dropPreparedContinuation();
    scheduler_.work().schedule(0, guarded([this, ready = std::move(ready)](std::uint64_t workID) {
        presentReadyContinuation(ready, ready.answer.text, ready.answer.latency, workID);
    }));
    return true;
}

void SuggestionCoordinator::presentReadyContinuation(const PreparedContinuation& continuation,
                                                     const std::string& readyText, double latency,
                                                     std::uint64_t workID) {
    const std::optional<FocusedInputSnapshot>& focused = focusModel_.snapshot().context;
    const std::optional<bool> publication =
        focused ? continuationPublication(continuation.plan, *focused) : std::optional<bool>();
    if (!publication) {
        dropPreparedContinuationAndReschedule();
        return;
    }
    std::string_view shown = readyText;
    if (*publication) shown.remove_prefix(std::min(shown.find_first_not_of(' '), shown.size()));
    const FocusedInputContext stamped = interactionState_.contextBuffer().update(*focused);
    SuggestionResult result;
    result.generation = stamped.generation;
    result.rawText = std::string(shown);
    result.text = result.rawText;
    result.latency = latency;
    result.spacingIsExact = false;
    deliverGeneratedResult(result, workID);
}

void SuggestionCoordinator::abandonPreparedContinuation() {
    const bool committed = preparedContinuation_ && preparedContinuation_->commitment.committed;
    bool reached = committed && preparedContinuation_->commitment.targetPublished;
    if (!reached && preparedContinuation_) {
        const std::optional<FocusedInputSnapshot>& focused = focusModel_.snapshot().context;
        reached = focused && continuationPublication(preparedContinuation_->plan, *focused).has_value();
    }
    dropPreparedContinuation();
    if (!committed) return;
    if (reached) {
        dropPreparedContinuationAndReschedule();
    } else {
        startHostPublishPoll(true);
    }
}

void SuggestionCoordinator::dropPreparedContinuationAndReschedule() {
    dropPreparedContinuation();
    if (!focusModel_.snapshot().context) {
        startHostPublishPoll(false);
    } else {
        scheduleSuggestion(0);
    }
}

// ---- Anchor prefetch ----------------------------------------------------------------

void SuggestionCoordinator::prefetchContinuation(const ActiveSuggestionSession& after,
                                                 const FocusedInputSnapshot& rawContext) {
    if (userDefaults_.boolValue(kContinuationPrefetchDisabledKey) || hasPrefetchedContinuation_) return;
    if (after.kind.kind == SuggestionKind::Kind::correction) return;
    if (speculationForbidden(rawContext)) return;
    const std::string remaining = after.remainingVisibleText();
    if (remaining.empty() || text::graphemeCount(remaining) > 9) return;

    const FocusedInputSnapshot expected =
        expectedAfterInserting(rawContext, after.baseContext.precedingText, after.fullText);
    if (text::trimmingWhitespace(expected.precedingText).empty() ||
        isCaretInsideWord(expected.precedingText, expected.trailingText)) {
        return;
    }
    hasPrefetchedContinuation_ = true;

    const FocusedInputContext stamped = interactionState_.contextBuffer().update(expected);
    SuggestionRequest request = buildSpeculationRequest(stamped, expected, stamped);
    const std::string requestID = request.requestID;
    const std::string requestPreceding = request.context.precedingText;
    const std::uint64_t identityKey = stamped.focusedInputIdentityKey();
    std::string after12(text::suffixGraphemes(remaining, 12));
    suggestionEngine_.generateSuggestion(
        request, SuggestionCompletionHandler(guarded([this, requestID, requestPreceding, identityKey,
                                                      expectedPreceding = expected.precedingText,
                                                      after12 = std::move(after12)](SuggestionGenerationOutcome outcome) {
            if (!outcome || outcome->text.empty()) return;
            const std::optional<std::string> boundary =
                outcome->spacingIsExact ? std::optional<std::string>(requestPreceding) : std::nullopt;
            const std::string cached = suggestionWithAdjustedLeadingSpace(outcome->text, expectedPreceding, boundary);
            suggestionAnchorCache_.record(identityKey, expectedPreceding, cached);
            if (!log_.enabled(platform::LogLevel::debug)) return;
            platform::LogMetadata metadata;
            metadata.reserve(4);
            metadata.emplace_back("stage", "continuation-prefetch");
            metadata.emplace_back("request_id", requestID);
            metadata.emplace_back("after", after12);
            metadata.emplace_back("cached", std::string(text::prefixGraphemes(cached, 28)));
            log_.debug("Prefetched the continuation of the visible suggestion", std::move(metadata));
        })));
}

// ---- Typing prediction ----------------------------------------------------------------

void SuggestionCoordinator::beginTypingPrediction(const FocusedInputContext& context) {
    clearTypingPrediction();
    if (!settingsSnapshot_.predictAheadWhileTyping) return;
    if (settingsSnapshot_.selectedEngine == SuggestionEngineKind::openAICompatible) return;
    if (!speculativeBet_.isIdle()) return;
    if (context.isSecure || context.selection.length != 0) return;
    if (speculativePrefetchDisabled()) return;
    typingPrediction_.emplace(context, settingsSnapshot_.selectedEngine == SuggestionEngineKind::appleIntelligence);
}

void SuggestionCoordinator::clearTypingPrediction() {
    typingPrediction_.reset();
    typingPredictionExpiry_.cancel();
    typingPredictionExpiry_ = platform::TimerHandle();
}

bool SuggestionCoordinator::retainTypingPrediction(const std::string& typedText) {
    if (!typingPrediction_) return false;
    const std::optional<FocusedInputSnapshot>& focused = focusModel_.snapshot().context;
    if (!focused) return false;
    if (!typingPrediction_->appendTypedText(typedText, *focused, uptimeSeconds())) return false;
    const std::uint64_t generation = typingPrediction_->context.generation;
    delayedStreamPresentation_.cancel();
    delayedStreamPresentation_ = platform::TimerHandle();
    suggestionStreamingState_.renderedText.reset();
    scheduleTypingPredictionExpiry();
    startHostPublishPoll(false);
    logStage("typing-prediction-retained", scheduler_.latestWorkID(), generation,
             "Kept the current prediction while validating matching typed text.");
    return true;
}

void SuggestionCoordinator::handlePartialResult(const SuggestionResult& partial, std::uint64_t workID,
                                                bool streamsPartials) {
    if (workID != scheduler_.latestWorkID()) return;
    scheduler_.recordFirstText(settingsSnapshot_.selectedEngine, partial.latency, workID);
    if (!typingPrediction_) {
        if (streamsPartials) enqueueStreamedPartial(partial, workID);
        return;
    }
    if (typingPrediction_->answer.kind == TypingPredictionCandidate::Answer::Kind::complete ||
        partial.generation != typingPrediction_->context.generation) {
        return;
    }
    if (!typingPrediction_->absorb(partial, false)) {
        restartTypingPrediction("Model output diverged from typed text.");
        return;
    }
    scheduleTypingPredictionExpiry();
    if (streamsPartials) enqueueStreamedPartial(partial, workID);
}

void SuggestionCoordinator::handleFinalResult(const SuggestionResult& result, std::uint64_t workID,
                                              std::function<void()> done) {
    auto finish = [&done] {
        if (done) done();
    };
    if (!typingPrediction_ || result.generation != typingPrediction_->context.generation) {
        clearTypingPrediction();
        deliverGeneratedResult(result, workID);
        finish();
        return;
    }
    TypingPredictionCandidate& candidate = *typingPrediction_;
    if (candidate.answer.kind == TypingPredictionCandidate::Answer::Kind::complete ||
        !hasTextPrefix(result.text, candidate.typedText)) {
        restartTypingPrediction("Final prediction did not cover the typed text.");
        finish();
        return;
    }
    candidate.answer = TypingPredictionCandidate::Answer::complete(result);
    candidate.behindSince.reset();
    if (candidate.typedText.empty() && scheduler_.typingPauseDelay(candidate.context) == 0) {
        clearTypingPrediction();
        deliverGeneratedResult(result, workID);
        finish();
        return;
    }
    scheduleTypingPredictionExpiry();
    deliverTypingPrediction(result, workID, std::move(done));
}

void SuggestionCoordinator::endTypingPredictionDelivery() {
    typingPredictionDelivery_.cancel();
    typingPredictionDelivery_ = platform::TimerHandle();
    if (auto done = std::move(typingPredictionDeliveryDone_)) {
        typingPredictionDeliveryDone_ = nullptr;
        done();
    }
}

void SuggestionCoordinator::deliverTypingPrediction(const SuggestionResult& result, std::uint64_t workID,
                                                    std::function<void()> done) {
    // One delivery loop at a time: a loop still waiting is superseded.
    endTypingPredictionDelivery();
    typingPredictionDeliveryDone_ = std::move(done);
    typingPredictionDeliveryPass(result, workID);
}

void SuggestionCoordinator::typingPredictionDeliveryPass(const SuggestionResult& result, std::uint64_t workID) {
    typingPredictionDelivery_ = platform::TimerHandle();
    if (workID != scheduler_.latestWorkID()) return endTypingPredictionDelivery();
    focusModel_.refreshIfStale();
    if (workID != scheduler_.latestWorkID()) return endTypingPredictionDelivery();

    const FocusSnapshot& current = focusModel_.snapshot();
    if (!typingPrediction_ || !current.context || !typingPrediction_->matches(*current.context)) {
        restartTypingPrediction(std::string(kPathLeftReason));
        return endTypingPredictionDelivery();
    }
    if (auto reason = disableReason(current)) {
        disablePredictions(*reason, false);
        return endTypingPredictionDelivery();
    }
    const FocusedInputContext stamped = interactionState_.contextBuffer().update(*current.context);
    auto nextPass = [this, &result, workID] {
        typingPredictionDelivery_ = runLoop_.postAfter(
            kDeliveryRecheckInterval, guarded([this, result, workID] { typingPredictionDeliveryPass(result, workID); }));
    };
    if (scheduler_.typingPauseDelay(stamped) != 0) return nextPass();
    std::optional<SuggestionResult> rebased =
        typingPrediction_->rebasedResult(result, *current.context, stamped.generation);
    if (!rebased) return nextPass();

    const std::size_t typedCount = text::graphemeCount(typingPrediction_->typedText);
    if (typedCount > 0) {
        if (auto reason = rebasedPredictionRejection(rebased->text, *current.context)) {
            restartTypingPrediction(*reason);
            return endTypingPredictionDelivery();
        }
    }
    hostPublishPollGeneration_ += 1;
    clearTypingPrediction();
    if (typedCount > 0) {
        logStage("typing-prediction-reused", scheduler_.latestWorkID(), stamped.generation,
                 "Reused a background prediction after " + std::to_string(typedCount) + " typed characters.");
        deliverGeneratedResult(*rebased, workID);
    } else {
        deliverGeneratedResult(result, workID);
    }
    endTypingPredictionDelivery();
}

void SuggestionCoordinator::scheduleTypingPredictionExpiry() {
    typingPredictionExpiry_.cancel();
    typingPredictionExpiry_ = platform::TimerHandle();
    if (!typingPrediction_) return;
    const std::optional<FocusedInputSnapshot>& focused = focusModel_.snapshot().context;
    if (!focused) return;
    const std::optional<double> deadline = typingPrediction_->deadline(*focused);
    if (!deadline) return;
    const std::uint64_t workID = scheduler_.latestWorkID();
    typingPredictionExpiry_ = runLoop_.postAfter(secondsToDuration(*deadline - uptimeSeconds()),
                                                 guarded([this, workID] { expireTypingPrediction(workID); }));
}

void SuggestionCoordinator::expireTypingPrediction(std::uint64_t workID) {
    if (workID != scheduler_.latestWorkID() || !typingPrediction_) return;
    focusModel_.refreshIfStale();
    if (workID != scheduler_.latestWorkID() || !typingPrediction_) return;
    const std::optional<FocusedInputSnapshot>& focused = focusModel_.snapshot().context;
    if (!focused || !typingPrediction_->matches(*focused)) {
        restartTypingPrediction("Host publication diverged from the predicted edit.");
        return;
    }
    const std::optional<double> deadline = typingPrediction_->deadline(*focused);
    if (deadline && uptimeSeconds() >= *deadline) {
        restartTypingPrediction("Prediction catch-up or host publication exceeded its time budget.");
        return;
    }
    scheduleTypingPredictionExpiry();
}

void SuggestionCoordinator::restartTypingPrediction(const std::string& reason) {
    bool hostBehind = false;
    std::int64_t elapsedMilliseconds = 0;
    if (typingPrediction_) {
        hostBehind = typingPrediction_->isHostBehind(focusModel_.snapshot().context);
        if (typingPrediction_->lastInputAt) {
            const double elapsed = (uptimeSeconds() - *typingPrediction_->lastInputAt) * 1000.0;
            elapsedMilliseconds = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::trunc(elapsed)));
        }
    }
    logStage("typing-prediction-restarted", scheduler_.latestWorkID(), latestGenerationNumber_, reason);
    cancelInFlightWork(false);
    resetSuggestionState(false, false);
    overlay_.hide(SuggestionOverlayBridge::HideReason::divergedPrediction);
    if (hostBehind) {
        startHostPublishPoll(false);
    } else {
        scheduleSuggestion(elapsedMilliseconds);
    }
}

bool SuggestionCoordinator::typingPredictionCoversHostPublication() {
    if (!typingPrediction_ || typingPrediction_->typedText.empty()) return false;
    const std::optional<FocusedInputSnapshot>& focused = focusModel_.snapshot().context;
    if (!focused || !typingPrediction_->matches(*focused)) return false;
    const std::optional<double> deadline = typingPrediction_->deadline(*focused);
    if (deadline && !(*deadline > uptimeSeconds())) return false;
    scheduleTypingPredictionExpiry();
    if (settingsSnapshot_.streamSuggestionsWhileGenerating &&
        typingPrediction_->answer.kind == TypingPredictionCandidate::Answer::Kind::partial) {
        const SuggestionResult partial = typingPrediction_->answer.result;
        enqueueStreamedPartial(partial, scheduler_.latestWorkID());
    }
    return true;
}

std::optional<std::string> SuggestionCoordinator::rebasedPredictionRejection(const std::string& rebasedText,
                                                                             const FocusedInputSnapshot& snapshot) {
    if (text::trimmingWhitespace(rebasedText).empty())
        return std::string("Typing exhausted the prepared answer; requesting the next words.");
    if (completionRepeatsTrailingText(rebasedText, snapshot.trailingText))
        return std::string("The rebased prediction repeats the text after the caret.");
    if (!interactionState_.tracked &&
        !SuggestionRequest::isPrefixEligible(snapshot.precedingText, settingsSnapshot_.suggestWithinWords)) {
        return std::string("Waiting for a word boundary before offering a new suggestion.");
    }
    return std::nullopt;
}

void SuggestionCoordinator::waitForTypingPause(std::uint64_t workID, std::function<void(bool stillCurrent)> then) {
    double delay = 0;
    if (const std::optional<FocusedInputSnapshot>& focused = focusModel_.snapshot().context)
        delay = scheduler_.typingPauseDelay(interactionState_.contextBuffer().update(*focused));
    scheduler_.waitForTypingPause(workID, delay, std::move(then));
}

}  // namespace dravel
