// Working ahead of the host application: speculative generations against the
// text the host is expected to publish, the host-publication poll, prepared
// continuations and the anchor prefetch; typing prediction is its
// TypingPredictionController's.

#include "Dravel/suggestion/SuggestionWorkAhead.h"

#include "Dravel/base/DravelLog.h"

#include "Dravel/base/WordBoundaryHelpers.h"
#include "Dravel/focus/FocusSnapshotResolver.h"
#include "Dravel/history/DictionaryWordPrefixIndex.h"
#include "Dravel/prompt/SeamSpacing.h"
#include "Dravel/session/ExpectedPostInsertSnapshot.h"
#include "Dravel/session/HostTextAsTyped.h"
#include "Platform/events/Events.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <utility>

namespace dravel {

namespace text = platform::text;

namespace {

using std::chrono::milliseconds;

constexpr platform::Duration kFirstHostPublishTick = milliseconds(6);
// The poll reads every 8 ms for its first 60 ms, then every 30 ms, and
// gives up 400 ms after the edit.
constexpr platform::Duration kFastPollPhase = milliseconds(60);
constexpr platform::Duration kFastPollInterval = milliseconds(8);
constexpr platform::Duration kSlowPollInterval = milliseconds(30);
constexpr platform::Duration kPollLimit = milliseconds(400);
// How long after the poll hands the field on a further publication in it is
// still taken for the typed keys' own.
constexpr platform::Duration kLatePublicationWindow = milliseconds(1000);

// The field expected after `inserted` is typed at the caret of `snapshot`
// whose text before the caret reads `base`.
FocusedInputSnapshot expectedAfterInserting(const FocusedInputSnapshot& snapshot, std::string_view base,
                                            std::string_view inserted) {
    std::string expected;
    expected.reserve(base.size() + inserted.size());
    expected.append(base);
    expected.append(inserted);
    const long expectedUnits = static_cast<long>(text::utf16Length(expected));
    const long grown = expectedUnits - static_cast<long>(text::utf16Length(snapshot.precedingText));
    // Focus tracking reads the text before the caret through a window of
    // limited length: once the text outgrows it, the host's publication shows
    // only its tail, the caret counted from the window's start, and so must
    // the expected field, or a long document never matches it.
    const TextWindow window = textWindow(expected, expectedUnits, 0);
    const long cut = expectedUnits - window.location;
    const long caret = std::max(0L, snapshot.selection.location + grown - cut);
    if (cut > 0) expected = std::string(window.text);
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

}  // namespace

// ---- Construction and resets --------------------------------------------------------

SuggestionWorkAhead::SuggestionWorkAhead(Services services, SuggestionWorkAheadHost& host)
    : s_(services),
      host_(host),
      policy_(services.userDefaults),
      log_(DravelLog::suggestion()),
      continuationWorkController_(services.runLoop),
      typing_({services.runLoop, services.focusModel, services.interactionState, services.scheduler}, policy_, *this,
              host) {}

SuggestionWorkAhead::~SuggestionWorkAhead() { lifetime_.invalidate(); }

std::chrono::milliseconds SuggestionWorkAhead::elapsedSince(platform::MonotonicTime start) const {
    const platform::Duration elapsed = s_.runLoop.clock().now() - start;
    if (elapsed <= platform::Duration::zero()) return std::chrono::milliseconds::zero();
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed);
}

void SuggestionWorkAhead::cancel(bool preservingContinuation) {
    if (!preservingContinuation) forgetPreparedContinuation();
    typing_.clearTypingPrediction();
    speculativeBet_ = SpeculativeBet{};
    hostPublishPollGeneration_ += 1;
}

void SuggestionWorkAhead::clearForNewSchedule() {
    forgetPreparedContinuation();
    typing_.clearTypingPrediction();
    speculativeBet_ = SpeculativeBet::idle();
}

void SuggestionWorkAhead::forgetPreparedContinuation() {
    continuationWorkController_.invalidate();
    preparedContinuation_.reset();
}

bool SuggestionWorkAhead::discardPreparedContinuation() {
    if (!preparedContinuation_) return false;
    forgetPreparedContinuation();
    return true;
}

void SuggestionWorkAhead::discardPreparedContinuationOutside(const FocusedInputSnapshot& input) {
    if (preparedContinuation_ &&
        !sessionsMatch(input, preparedContinuation_->plan.sourceSnapshot))
        forgetPreparedContinuation();
}

bool SuggestionWorkAhead::continuationOutlivesSession() const {
    return preparedContinuation_ &&
           !(preparedContinuation_->commitment == PreparedContinuation::Commitment::sourceVisible());
}

// No work ahead may reach the engine for a secure field, a field whose read
// is blocked, or while predictions are disabled: neither for the field the
// work is for nor for the one focused now.
bool SuggestionWorkAhead::speculationForbidden(const FocusedInputSnapshot& field) const {
    const FocusSnapshot& current = s_.focusModel.snapshot();
    if (WorkAheadPolicy::fieldForbids(field, current)) return true;
    return host_.disableReason(current).has_value();
}

SuggestionWorkAhead::BetOutcome SuggestionWorkAhead::settleBet(const SuggestionResult& result, std::uint64_t workID,
                                                               const FocusedInputContext& live) {
    if (speculativeBet_.matches(live.sessionIdentity(), live.textState())) {
        speculativeBet_ = SpeculativeBet::idle();
        return BetOutcome::won;
    }
    if (speculativeBet_.park(result, workID, live)) return BetOutcome::parked;
    return BetOutcome::none;
}

// ---- Speculative generation ------------------------------------------------------

void SuggestionWorkAhead::startPostAcceptanceGeneration(const FocusedInputSnapshot& in,
                                                          const std::string& insertedText) {
    if (speculativePrefetchDisabled() || insertedText.empty()) return;
    if (speculationForbidden(in)) return;
    host_.startSpeculativeRequest(expectedAfterInserting(in, in.precedingText, insertedText),
                            "Started the post-acceptance generation against the expected post-insert text.");
}

void SuggestionWorkAhead::speculateOnTypedCharacter(const CapturedInputEvent& event,
                                                      const std::optional<ActiveSuggestionSession>& session) {
    if (event.kind != CapturedInputEvent::Kind::textMutation) return;
    const std::string& characters = event.characters;
    if (characters.empty() || text::graphemeCount(characters) != 1) return;

    const bool letter = text::contains(text::CharacterSet::letters, text::firstScalar(characters));
    const bool shift = (event.flags & platform::kEventFlagMaskShift) != 0;
    const bool capsLock = (event.flags & platform::kEventFlagMaskAlphaShift) != 0;
    if (!letter && shift) return;
    const std::string typed = letter && shift != capsLock ? text::uppercased(characters) : characters;

    const std::optional<FocusedInputSnapshot>& focused = s_.focusModel.snapshot().context;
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

void SuggestionWorkAhead::startTypedCharacterGeneration(const std::string& typed, const FocusedInputSnapshot& in,
                                                          const std::optional<std::string>& expectedPrecedingText) {
    if (!policy_.engineWorksAhead()) return;
    if (speculativePrefetchDisabled() || typed.empty() || text::graphemeCount(typed) != 1) return;
    if (text::isLineBreakScalar(text::firstScalar(typed))) return;
    if (in.selection.length != 0 || in.isSecure) return;
    if (speculationForbidden(in)) return;
    const bool useExpected =
        expectedPrecedingText && HostTextAsTyped::begins(*expectedPrecedingText, in.precedingText);
    const std::string_view base = useExpected ? std::string_view(*expectedPrecedingText) : in.precedingText;
    host_.startSpeculativeRequest(expectedAfterInserting(in, base, typed),
                            "Started generating against the typed character before the host published it.");
}

void SuggestionWorkAhead::startHostPublishPoll(bool awaitingContinuation) {
    const std::uint64_t generation = ++hostPublishPollGeneration_;
    latePublicationDeadline_.reset();
    const FocusSnapshot& snapshot = s_.focusModel.snapshot();
    HostPublishBaseline baseline =
        HostPublishBaseline::from(snapshot.context ? &*snapshot.context : nullptr, awaitingContinuation);
    const platform::MonotonicTime startedAt = s_.runLoop.clock().now();
    noteKeysTyped(snapshot.context ? snapshot.context->elementIdentifier : std::string_view());
    firstHostPublishTickTimer_ = s_.runLoop.postAfter(kFirstHostPublishTick,
                       lifetime_, [this, baseline = std::move(baseline), startedAt, generation] {
                           if (generation != hostPublishPollGeneration_) return;
                           hostPublishPollTick(baseline, startedAt, generation, kFirstHostPublishTick);
                       });
}

void SuggestionWorkAhead::stopHostPublishPoll() { hostPublishPollGeneration_ += 1; }

void SuggestionWorkAhead::hostPublishPollTick(const HostPublishBaseline& preEdit,
                                                platform::MonotonicTime startedAt, std::uint64_t generation,
                                                platform::Duration elapsed) {
    if (generation != hostPublishPollGeneration_) return;
    s_.focusModel.refreshNow();
    if (generation != hostPublishPollGeneration_) return;
    if (presentPreparedContinuationIfPublished()) return;
    if (typing_.typingPredictionCoversHostPublication()) return;

    const std::optional<FocusedInputSnapshot>& focused = s_.focusModel.snapshot().context;
    const bool leftToContinuation =
        preparedContinuation_ && preparedContinuation_->commitment.committed && focused &&
        sessionsMatch(*focused, preparedContinuation_->plan.sourceSnapshot);
    if (!leftToContinuation && SuggestionSessionReconciler::hostHasPublished(preEdit, focused)) {
        if (typedKeys_ && focused && typedKeys_->element == focused->elementIdentifier) typedKeys_->shown = true;
        watchForLatePublication(focused);
        validateSpeculation(focused, startedAt);
        return;
    }

    const platform::Duration delay = elapsed < kFastPollPhase ? kFastPollInterval : kSlowPollInterval;
    if (elapsed + delay < kPollLimit) {
        hostPublishPollTimer_ = s_.runLoop.postAfter(
            delay, lifetime_, [this, preEdit, startedAt, generation, next = elapsed + delay] {
                hostPublishPollTick(preEdit, startedAt, generation, next);
            });
        return;
    }

    if (preEdit.requiresTextChange) {
        host_.closePostExhaustionWindow();
        dropPreparedContinuation();
    } else {
        watchForLatePublication(focused);
        host_.scheduleSuggestion(elapsedSince(startedAt));
    }
}

void SuggestionWorkAhead::watchForLatePublication(const std::optional<FocusedInputSnapshot>& handedOver) {
    if (!handedOver) {
        latePublicationDeadline_.reset();
        return;
    }
    handedOver_ = *handedOver;  // assigned in place: no allocation once warm
    latePublicationDeadline_ = s_.runLoop.clock().now() + kLatePublicationWindow;
}

bool SuggestionWorkAhead::scheduleForLatePublication(const FocusedInputSnapshot& published) {
    if (!latePublicationDeadline_) return false;
    if (s_.runLoop.clock().now() > *latePublicationDeadline_ || !sessionsMatch(published, handedOver_)) {
        latePublicationDeadline_.reset();
        return false;
    }
    if (published.textState() == handedOver_.textState()) return false;
    handedOver_ = published;
    host_.logStage("late-publication", s_.scheduler.latestWorkID(), host_.latestGenerationNumber(),
                   "The host published more of the typed text after the poll handed the field on.");
    host_.scheduleSuggestion(std::chrono::milliseconds::zero());
    return true;
}

void SuggestionWorkAhead::noteKeyTypedUnread() { noteKeysTyped({}); }

void SuggestionWorkAhead::noteKeysTyped(std::string_view element) {
    if (!typedKeys_) typedKeys_.emplace();
    typedKeys_->at = s_.runLoop.clock().now();
    typedKeys_->element.assign(element);  // in place: no allocation once warm
    typedKeys_->shown = false;
}

bool SuggestionWorkAhead::typedKeysRecent() const {
    return typedKeys_ && s_.runLoop.clock().now() - typedKeys_->at <= kLatePublicationWindow;
}

bool SuggestionWorkAhead::keysWentInto(const FocusedInputSnapshot& field) const {
    if (!typedKeysRecent()) return false;
    return !typedKeys_->shown || (!field.elementIdentifier.empty() && field.elementIdentifier == typedKeys_->element);
}

bool SuggestionWorkAhead::hasUnreadKeys() const { return typedKeysRecent() && typedKeys_->element.empty(); }

void SuggestionWorkAhead::resumeTypingIn(const FocusedInputSnapshot& field) {
    typedKeys_.reset();
    watchForLatePublication(field);
    host_.logStage("typing-resumed", s_.scheduler.latestWorkID(), host_.latestGenerationNumber(),
                   "Keys typed a moment ago went into this field; asking for its text.");
    host_.scheduleSuggestion(std::chrono::milliseconds::zero());
}

void SuggestionWorkAhead::validateSpeculation(const std::optional<FocusedInputSnapshot>& against,
                                                platform::MonotonicTime startedAt) {
    if (against && speculativeBet_.matches(against->sessionIdentity(), against->textState())) {
        host_.logStage("speculation-validated", s_.scheduler.latestWorkID(), host_.latestGenerationNumber(),
                 "Host published exactly the speculated text; keeping the in-flight generation.");
        if (const SpeculativeBet::Parked* parked = speculativeBet_.parked()) {
            SuggestionResult result = parked->result;
            const std::uint64_t workID = parked->workID;
            FocusedInputContext expected = parked->expected;
            speculativeBet_ = SpeculativeBet::awaitingPublish(std::move(expected));
            s_.runLoop.post(lifetime_, [this, result = std::move(result), workID] { host_.deliverGeneratedResult(result, workID); });
        }
        return;
    }
    if (against && !speculativeBet_.isIdle()) {
        if (const FocusedInputContext* expected = speculativeBet_.expected()) logSpeculationMiss(*expected, *against);
    }
    speculativeBet_ = SpeculativeBet::idle();
    host_.scheduleSuggestion(elapsedSince(startedAt));
}

void SuggestionWorkAhead::logSpeculationMiss(const FocusedInputContext& expected,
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

std::optional<bool> SuggestionWorkAhead::continuationPublication(const SuggestionContinuationPlan& plan,
                                                                   const FocusedInputSnapshot& in) const {
    if (plan.showsTarget(in)) return false;
    if (plan.applies(in)) return true;
    return std::nullopt;
}

void SuggestionWorkAhead::dropPreparedContinuation() {
    continuationWorkController_.invalidate();
    continuationGeneration_.cancel();
    preparedContinuation_.reset();
}

void SuggestionWorkAhead::prepareContinuation(const ActiveSuggestionSession& session,
                                                const FocusedInputSnapshot& rawContext) {
    if (!policy_.engineWorksAhead()) return;
    if (speculativePrefetchDisabled() || speculationForbidden(rawContext)) return;

    std::optional<SuggestionContinuationPlan> plan;
    if (session.kind.kind == SuggestionKind::Kind::correction) {
        const std::string& typo = session.kind.typoWord;
        const std::string_view correction = text::trimmingWhitespace(session.fullText);
        if (correction.empty() || correction == typo) return;
        const TrailingWordReading& reader = s_.wordReader;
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
    SuggestionRequest request = host_.buildSpeculationRequest(requestContext, rawContext, session.baseContext);
    continuationWorkController_.schedule(
        platform::Duration::zero(),
        lifetime_.bind([this, request = std::move(request), requestContext](std::uint64_t workID) {
            runContinuationWork(request, requestContext, workID);
        }));
}

void SuggestionWorkAhead::runContinuationWork(const SuggestionRequest& request,
                                                const FocusedInputContext& requestContext, std::uint64_t workID) {
    s_.scheduler.awaitPendingCacheReset(lifetime_.bind([this, request, requestContext, workID] {
        if (workID != continuationWorkController_.latestWorkID()) return;
        continuationGeneration_.cancel();
        continuationGeneration_ = platform::CancellationToken();
        s_.engine.generateSuggestion(
            request,
            SuggestionCompletionHandler(lifetime_.bind([this, requestContext, workID](SuggestionGenerationOutcome outcome) {
                finishContinuationWork(outcome, requestContext, workID);
            })),
            continuationGeneration_);
    }));
}

void SuggestionWorkAhead::finishContinuationWork(const SuggestionGenerationOutcome& outcome,
                                                   const FocusedInputContext& requestContext, std::uint64_t workID) {
    if (workID != continuationWorkController_.latestWorkID()) return;
    if (!outcome) {
        abandonPreparedContinuation();
        return;
    }
    const SuggestionResult& result = *outcome;
    const auto verdict = s_.outputGuard.verdict(requestContext, result.text, true);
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

bool SuggestionWorkAhead::commitPreparedContinuation(const ActiveSuggestionSession& session) {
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

void SuggestionWorkAhead::applyContinuationAnswer() {
    if (!preparedContinuation_ || !preparedContinuation_->answer.isReady || preparedContinuation_->answer.text.empty()) {
        abandonPreparedContinuation();
        return;
    }
    const PreparedContinuation& prepared = *preparedContinuation_;
    const ActiveSuggestionSession& source = prepared.sourceSession;
    const auto& tracked = s_.interactionState.tracked;
    const bool sourceStillOnOffer = source.kind.kind == SuggestionKind::Kind::continuation && tracked &&
                                    tracked->session.kind.kind == SuggestionKind::Kind::continuation &&
                                    tracked->session.baseContext == source.baseContext &&
                                    tracked->session.fullText == source.fullText;
    if (sourceStillOnOffer) {
        const ActiveSuggestionSession session = tracked->session;
        const std::optional<FocusedInputSnapshot>& focused = s_.focusModel.snapshot().context;
        bool onPath = focused && sessionsMatch(*focused, prepared.plan.sourceSnapshot) &&
                      HostTextAsTyped::same(focused->trailingText, prepared.plan.sourceSnapshot.trailingText) &&
                      focused->selection.length == 0 && !focused->isSecure;
        std::size_t baseBytes = 0;
        onPath = onPath &&
                 HostTextAsTyped::continues(focused->precedingText, session.baseContext.precedingText, &baseBytes) &&
                 HostTextAsTyped::begins(session.fullText, std::string_view(focused->precedingText).substr(baseBytes));
        if (!onPath) {
            dropPreparedContinuation();
            return;
        }
        const std::string noted = session.remainingVisibleText();
        std::string extended = session.fullText;
        extended += prepared.answer.text;
        const auto refreshed = s_.interactionState.refreshTrackedSession(extended, session);
        if (!refreshed) return;
        dropPreparedContinuation();
        if (refreshed->remainingVisibleText() == noted) return;
        host_.setPhase(SuggestionPipelinePhase::ready());
        host_.reconcileActiveSession(s_.focusModel.snapshot());
        return;
    }
    if (presentPreparedContinuationIfPublished()) return;
    if (preparedContinuation_ && preparedContinuation_->commitment.committed &&
        preparedContinuation_->commitment.targetPublished) {
        dropPreparedContinuationAndReschedule();
    }
}

bool SuggestionWorkAhead::presentPreparedContinuationIfPublished() {
    if (!preparedContinuation_ || !preparedContinuation_->commitment.committed) return false;
    const FocusSnapshot& current = s_.focusModel.snapshot();
    if (!current.context || host_.disableReason(current)) return false;
    if (current.context->isSecure || current.capability.kind != FocusCapability::Kind::supported) return false;
    if (!continuationPublication(preparedContinuation_->plan, *current.context)) return false;
    if (!preparedContinuation_->answer.isReady) {
        preparedContinuation_->commitment = PreparedContinuation::Commitment::committedWith(true);
        return true;
    }
    hostPublishPollGeneration_ += 1;
    PreparedContinuation ready = std::move(*preparedContinuation_);
    dropPreparedContinuation();
    s_.scheduler.work().schedule(platform::Duration::zero(),
                                 lifetime_.bind([this, ready = std::move(ready)](std::uint64_t workID) {
                                     presentReadyContinuation(ready, ready.answer.text, ready.answer.latency, workID);
                                 }));
    return true;
}

void SuggestionWorkAhead::presentReadyContinuation(const PreparedContinuation& continuation,
                                                     const std::string& readyText, double latency,
                                                     std::uint64_t workID) {
    const std::optional<FocusedInputSnapshot>& focused = s_.focusModel.snapshot().context;
    const std::optional<bool> publication =
        focused ? continuationPublication(continuation.plan, *focused) : std::optional<bool>();
    if (!publication) {
        dropPreparedContinuationAndReschedule();
        return;
    }
    std::string_view shown = readyText;
    if (*publication) shown.remove_prefix(std::min(shown.find_first_not_of(' '), shown.size()));
    const FocusedInputContext stamped = s_.interactionState.contextBuffer().update(*focused);
    SuggestionResult result;
    result.generation = stamped.generation;
    result.rawText = std::string(shown);
    result.text = result.rawText;
    result.latency = latency;
    result.spacingIsExact = false;
    host_.deliverGeneratedResult(result, workID);
}

void SuggestionWorkAhead::abandonPreparedContinuation() {
    const bool committed = preparedContinuation_ && preparedContinuation_->commitment.committed;
    bool reached = committed && preparedContinuation_->commitment.targetPublished;
    if (!reached && preparedContinuation_) {
        const std::optional<FocusedInputSnapshot>& focused = s_.focusModel.snapshot().context;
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

void SuggestionWorkAhead::dropPreparedContinuationAndReschedule() {
    dropPreparedContinuation();
    if (!s_.focusModel.snapshot().context) {
        startHostPublishPoll(false);
    } else {
        host_.scheduleSuggestion(std::chrono::milliseconds::zero());
    }
}

// ---- Anchor prefetch ----------------------------------------------------------------

void SuggestionWorkAhead::prefetchContinuation(const ActiveSuggestionSession& after,
                                                 const FocusedInputSnapshot& rawContext) {
    if (policy_.continuationPrefetchDisabled() || hasPrefetchedContinuation_) return;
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

    const FocusedInputContext stamped = s_.interactionState.contextBuffer().update(expected);
    SuggestionRequest request = host_.buildSpeculationRequest(stamped, expected, stamped);
    const std::string requestID = request.requestID;
    const std::string requestPreceding = request.context.precedingText;
    const std::uint64_t identityKey = stamped.focusedInputIdentityKey();
    std::string after12(text::suffixGraphemes(remaining, 12));
    s_.engine.generateSuggestion(
        request, SuggestionCompletionHandler(lifetime_.bind([this, requestID, requestPreceding, identityKey,
                                                      expectedPreceding = expected.precedingText,
                                                      after12 = std::move(after12)](SuggestionGenerationOutcome outcome) {
            if (!outcome || outcome->text.empty()) return;
            const std::optional<std::string> boundary =
                outcome->spacingIsExact ? std::optional<std::string>(requestPreceding) : std::nullopt;
            const std::string cached = suggestionWithAdjustedLeadingSpace(outcome->text, expectedPreceding, boundary);
            host_.rememberAnchoredSuggestion(identityKey, expectedPreceding, cached);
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

std::optional<SuggestionResult> SuggestionWorkAhead::rebasedPartial(const SuggestionResult& partial,
                                                                    const FocusedInputSnapshot& snapshot,
                                                                    const FocusedInputContext& context) const {
    if (const std::optional<TypingPredictionCandidate>& prediction = typing_.typingPrediction()) {
        std::optional<SuggestionResult> rebased = prediction->rebasedResult(partial, snapshot, context.generation);
        if (!rebased) return std::nullopt;
        if (!rebased->text.empty() && typing_.rebasedPredictionRejection(rebased->text, snapshot)) return std::nullopt;
        return rebased;
    }
    if (partial.generation == context.generation) return partial;
    const FocusedInputContext* expected = speculativeBet_.expected();
    if (!expected || partial.generation != expected->generation) return std::nullopt;
    if (!(expected->sessionIdentity() == context.sessionIdentity()) || expected->textState() != context.textState())
        return std::nullopt;
    SuggestionResult rebased = partial;
    rebased.generation = context.generation;
    return rebased;
}

}  // namespace dravel
