#pragma once

// Typing prediction: a running generation survives typed characters that
// continue it. Each typed character is checked against the prediction and
// the field; the engine's partials and final answer are absorbed, and the
// answer is delivered rebased onto what the host has published since, once
// typing pauses. A prediction that the host, the engine or the clock
// contradicts is restarted. Owns the candidate, its expiry and its delivery
// loop. Part of the work ahead of the host (SuggestionWorkAhead), whose poll
// it starts and stops; reaches the rest of the pipeline through the work
// ahead's host. Main thread.

#include "Dravel/focus/FocusTrackingModel.h"
#include "Dravel/prompt/SuggestionRequest.h"
#include "Dravel/session/SuggestionInteractionState.h"
#include "Dravel/suggestion/SuggestionScheduler.h"
#include "Dravel/suggestion/TypingPredictionCandidate.h"
#include "Dravel/suggestion/WorkAheadPolicy.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/OnceCallback.h"
#include "Platform/runloop/RunLoop.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dravel {

class SuggestionWorkAhead;
class SuggestionWorkAheadHost;

class TypingPredictionController {
public:
    // The services typing prediction works with. References must outlive it.
    struct Services {
        platform::RunLoop& runLoop;
        SuggestionFocusProviding& focusModel;
        SuggestionInteractionState& interactionState;
        SuggestionScheduler& scheduler;
    };

    TypingPredictionController(Services services, const WorkAheadPolicy& policy, SuggestionWorkAhead& workAhead,
                               SuggestionWorkAheadHost& host);
    ~TypingPredictionController();
    TypingPredictionController(const TypingPredictionController&) = delete;
    TypingPredictionController& operator=(const TypingPredictionController&) = delete;

    void beginTypingPrediction(const FocusedInputContext& context);
    void clearTypingPrediction();
    bool retainTypingPrediction(const std::string& typedText);
    const std::optional<TypingPredictionCandidate>& typingPrediction() const { return typingPrediction_; }
    // Whether the prediction survives a field change to `with`: the same text
    // around the caret, or the typed text published after it.
    bool typingPredictionCarriesOver(const FocusedInputSnapshot& with) const;
    void handlePartialResult(const SuggestionResult& partial, std::uint64_t workID, bool streamsPartials);
    // Runs `done` when the result has been delivered, abandoned or superseded.
    void handleFinalResult(const SuggestionResult& result, std::uint64_t workID,
                           platform::OnceCallback<void()> done = nullptr);
    bool typingPredictionCoversHostPublication();
    void restartTypingPrediction(const std::string& reason);
    std::optional<std::string> rebasedPredictionRejection(const std::string& rebasedText,
                                                          const FocusedInputSnapshot& snapshot) const;

private:
    void scheduleTypingPredictionExpiry();
    void expireTypingPrediction(std::uint64_t workID);
    void deliverTypingPrediction(const SuggestionResult& result, std::uint64_t workID,
                                 platform::OnceCallback<void()> done);
    void typingPredictionDeliveryPass(const SuggestionResult& result, std::uint64_t workID);
    void endTypingPredictionDelivery();
    platform::MonotonicTime now() const;

    Services s_;
    const WorkAheadPolicy& policy_;
    SuggestionWorkAhead& workAhead_;
    SuggestionWorkAheadHost& host_;
    std::optional<TypingPredictionCandidate> typingPrediction_;
    platform::TimerHandle typingPredictionExpiry_;
    platform::TimerHandle typingPredictionDelivery_;
    platform::OnceCallback<void()> typingPredictionDeliveryDone_;
    // Last, so that it ends before the members its callbacks touch.
    platform::Lifetime lifetime_;
};

}  // namespace dravel
