#include "Dravel/suggestion/TypingPredictionController.h"

#include "Dravel/prompt/SeamSpacing.h"
#include "Dravel/session/SuggestionTextSupport.h"
#include "Dravel/suggestion/SuggestionWorkAhead.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace dravel {

namespace {

namespace text = platform::text;
using suggestion_text::hasTextPrefix;

constexpr std::string_view kPathLeftReason = "The focused text changed before prediction delivery.";

constexpr std::chrono::milliseconds kDeliveryRecheckInterval{20};

}  // namespace

TypingPredictionController::TypingPredictionController(Services services, const WorkAheadPolicy& policy,
                                                       SuggestionWorkAhead& workAhead, SuggestionWorkAheadHost& host)
    : s_(services), policy_(policy), workAhead_(workAhead), host_(host) {}

TypingPredictionController::~TypingPredictionController() { lifetime_.invalidate(); }

platform::MonotonicTime TypingPredictionController::now() const { return s_.runLoop.clock().now(); }

void TypingPredictionController::beginTypingPrediction(const FocusedInputContext& context) {
    clearTypingPrediction();
    if (!policy_.predictsWhileTyping()) return;
    if (!workAhead_.speculativeBet().isIdle()) return;
    if (context.isSecure || context.selection.length != 0) return;
    if (policy_.speculativePrefetchDisabled()) return;
    typingPrediction_.emplace(context, policy_.settings().selectedEngine == SuggestionEngineKind::appleIntelligence);
}

void TypingPredictionController::clearTypingPrediction() {
    typingPrediction_.reset();
    typingPredictionExpiry_.cancel();
    typingPredictionExpiry_ = platform::TimerHandle();
}

bool TypingPredictionController::retainTypingPrediction(const std::string& typedText) {
    if (!typingPrediction_) return false;
    const std::optional<FocusedInputSnapshot>& focused = s_.focusModel.snapshot().context;
    if (!focused) return false;
    if (!typingPrediction_->appendTypedText(typedText, *focused, now())) return false;
    const std::uint64_t generation = typingPrediction_->context.generation;
    host_.forgetStreamedPresentation();
    scheduleTypingPredictionExpiry();
    workAhead_.startHostPublishPoll(false);
    host_.logStage("typing-prediction-retained", s_.scheduler.latestWorkID(), generation,
                   "Kept the current prediction while validating matching typed text.");
    return true;
}

void TypingPredictionController::handlePartialResult(const SuggestionResult& partial, std::uint64_t workID,
                                                     bool streamsPartials) {
    if (workID != s_.scheduler.latestWorkID()) return;
    s_.scheduler.recordFirstText(policy_.settings().selectedEngine, partial.latency, workID);
    if (!typingPrediction_) {
        if (streamsPartials) host_.enqueueStreamedPartial(partial, workID);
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
    if (streamsPartials) host_.enqueueStreamedPartial(partial, workID);
}

void TypingPredictionController::handleFinalResult(const SuggestionResult& result, std::uint64_t workID,
                                                   platform::OnceCallback<void()> done) {
    auto finish = [&done] { done.runIfPending(); };
    if (!typingPrediction_ || result.generation != typingPrediction_->context.generation) {
        clearTypingPrediction();
        host_.deliverGeneratedResult(result, workID);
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
    if (candidate.typedText.empty() && s_.scheduler.typingPauseDelay(candidate.context) == platform::Duration::zero()) {
        clearTypingPrediction();
        host_.deliverGeneratedResult(result, workID);
        finish();
        return;
    }
    scheduleTypingPredictionExpiry();
    deliverTypingPrediction(result, workID, std::move(done));
}

void TypingPredictionController::endTypingPredictionDelivery() {
    typingPredictionDelivery_.cancel();
    typingPredictionDelivery_ = platform::TimerHandle();
    if (auto done = std::exchange(typingPredictionDeliveryDone_, nullptr)) done();
}

void TypingPredictionController::deliverTypingPrediction(const SuggestionResult& result, std::uint64_t workID,
                                                         platform::OnceCallback<void()> done) {
    // One delivery loop at a time: a loop still waiting is superseded.
    endTypingPredictionDelivery();
    typingPredictionDeliveryDone_ = std::move(done);
    typingPredictionDeliveryPass(result, workID);
}

void TypingPredictionController::typingPredictionDeliveryPass(const SuggestionResult& result, std::uint64_t workID) {
    typingPredictionDelivery_ = platform::TimerHandle();
    if (workID != s_.scheduler.latestWorkID()) return endTypingPredictionDelivery();
    s_.focusModel.refreshIfStale();
    if (workID != s_.scheduler.latestWorkID()) return endTypingPredictionDelivery();

    const FocusSnapshot& current = s_.focusModel.snapshot();
    if (!typingPrediction_ || !current.context || !typingPrediction_->matches(*current.context)) {
        restartTypingPrediction(std::string(kPathLeftReason));
        return endTypingPredictionDelivery();
    }
    if (auto reason = host_.disableReason(current)) {
        host_.disablePredictions(*reason);
        return endTypingPredictionDelivery();
    }
    const FocusedInputContext stamped = s_.interactionState.contextBuffer().update(*current.context);
    auto nextPass = [this, &result, workID] {
        typingPredictionDelivery_ = s_.runLoop.postAfter(kDeliveryRecheckInterval, lifetime_, [this, result, workID] {
            typingPredictionDeliveryPass(result, workID);
        });
    };
    if (s_.scheduler.typingPauseDelay(stamped) != platform::Duration::zero()) return nextPass();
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
    workAhead_.stopHostPublishPoll();
    clearTypingPrediction();
    if (typedCount > 0) {
        host_.logStage("typing-prediction-reused", s_.scheduler.latestWorkID(), stamped.generation,
                       "Reused a background prediction after " + std::to_string(typedCount) + " typed characters.");
        host_.deliverGeneratedResult(*rebased, workID);
    } else {
        host_.deliverGeneratedResult(result, workID);
    }
    endTypingPredictionDelivery();
}

void TypingPredictionController::scheduleTypingPredictionExpiry() {
    typingPredictionExpiry_.cancel();
    typingPredictionExpiry_ = platform::TimerHandle();
    if (!typingPrediction_) return;
    const std::optional<FocusedInputSnapshot>& focused = s_.focusModel.snapshot().context;
    if (!focused) return;
    const std::optional<platform::MonotonicTime> deadline = typingPrediction_->deadline(*focused);
    if (!deadline) return;
    const std::uint64_t workID = s_.scheduler.latestWorkID();
    typingPredictionExpiry_ = s_.runLoop.postAfter(std::max(platform::Duration::zero(), *deadline - now()), lifetime_,
                                                   [this, workID] { expireTypingPrediction(workID); });
}

void TypingPredictionController::expireTypingPrediction(std::uint64_t workID) {
    if (workID != s_.scheduler.latestWorkID() || !typingPrediction_) return;
    s_.focusModel.refreshIfStale();
    if (workID != s_.scheduler.latestWorkID() || !typingPrediction_) return;
    const std::optional<FocusedInputSnapshot>& focused = s_.focusModel.snapshot().context;
    if (!focused || !typingPrediction_->matches(*focused)) {
        restartTypingPrediction("Host publication diverged from the predicted edit.");
        return;
    }
    const std::optional<platform::MonotonicTime> deadline = typingPrediction_->deadline(*focused);
    if (deadline && now() >= *deadline) {
        restartTypingPrediction("Prediction catch-up or host publication exceeded its time budget.");
        return;
    }
    scheduleTypingPredictionExpiry();
}

void TypingPredictionController::restartTypingPrediction(const std::string& reason) {
    bool hostBehind = false;
    std::chrono::milliseconds elapsed{0};
    if (typingPrediction_) {
        hostBehind = typingPrediction_->isHostBehind(s_.focusModel.snapshot().context);
        if (typingPrediction_->lastInputAt) {
            elapsed = std::max(std::chrono::milliseconds::zero(), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                      now() - *typingPrediction_->lastInputAt));
        }
    }
    host_.logStage("typing-prediction-restarted", s_.scheduler.latestWorkID(), host_.latestGenerationNumber(), reason);
    host_.cancelInFlightWork(false);
    host_.resetSuggestionState(false, false);
    host_.hideSuggestion(SuggestionOverlayBridge::HideReason::divergedPrediction);
    if (hostBehind) {
        workAhead_.startHostPublishPoll(false);
    } else {
        host_.scheduleSuggestion(elapsed);
    }
}

bool TypingPredictionController::typingPredictionCoversHostPublication() {
    if (!typingPrediction_ || typingPrediction_->typedText.empty()) return false;
    const std::optional<FocusedInputSnapshot>& focused = s_.focusModel.snapshot().context;
    if (!focused || !typingPrediction_->matches(*focused)) return false;
    const std::optional<platform::MonotonicTime> deadline = typingPrediction_->deadline(*focused);
    if (deadline && !(*deadline > now())) return false;
    scheduleTypingPredictionExpiry();
    if (policy_.settings().streamSuggestionsWhileGenerating &&
        typingPrediction_->answer.kind == TypingPredictionCandidate::Answer::Kind::partial) {
        const SuggestionResult partial = typingPrediction_->answer.result;
        host_.enqueueStreamedPartial(partial, s_.scheduler.latestWorkID());
    }
    return true;
}

std::optional<std::string> TypingPredictionController::rebasedPredictionRejection(
    const std::string& rebasedText, const FocusedInputSnapshot& snapshot) const {
    if (text::trimmingWhitespace(rebasedText).empty())
        return std::string("Typing exhausted the prepared answer; requesting the next words.");
    if (completionRepeatsTrailingText(rebasedText, snapshot.trailingText))
        return std::string("The rebased prediction repeats the text after the caret.");
    if (!s_.interactionState.tracked &&
        !SuggestionRequest::isPrefixEligible(snapshot.precedingText, policy_.settings().suggestWithinWords)) {
        return std::string("Waiting for a word boundary before offering a new suggestion.");
    }
    return std::nullopt;
}

bool TypingPredictionController::typingPredictionCarriesOver(const FocusedInputSnapshot& with) const {
    return typingPrediction_ && typingPrediction_->carriesOverTo(with);
}

}  // namespace dravel
