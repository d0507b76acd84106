#pragma once

// The one asynchronous interface every completion engine presents. The
// suggestion coordinator holds exactly one object of it (the outermost link of
// the chain) and never knows which model answers.

#include "Dravel/prompt/SuggestionRequest.h"
#include "Dravel/engines/SuggestionClientError.h"
#include "Platform/runloop/Cancellation.h"

#include <expected>
#include <functional>

namespace dravel {

// The final answer of one generation, or why it failed.
using SuggestionGenerationOutcome = std::expected<SuggestionResult, SuggestionClientError>;
// Interim results of the same generation, called on the main thread.
using SuggestionPartialHandler = std::function<void(const SuggestionResult&)>;
// Called exactly once, on the main thread, after every partial.
using SuggestionCompletionHandler = std::function<void(SuggestionGenerationOutcome)>;

// Contract of every implementation (all calls on the main thread):
// - generateSuggestion: exactly one call of `completion`, carrying a result
//   whose `generation` is the request's, or a failure. Failures are
//   SuggestionClientError values unless a link passes on one it received.
//   `completion` may run before generateSuggestion returns (an engine that
//   answers at once). `onPartial` may be empty; when given it receives zero
//   or more interim results before `completion`, never after.
// - Cancellation: the caller cancels `cancellation`; the engine then stops its
//   work and completes with SuggestionClientError::cancelled() as soon as it
//   notices (engines waiting on the network or a model notice promptly).
//   Partials are not delivered once the token is cancelled.
// - discardCachedState: drops whatever the engine keeps between generations
//   (a cached session, a cached decoded prompt). Synchronous; an engine that
//   keeps nothing does nothing.
// - prewarm: lets the engine prepare for a request about to come; never
//   fails, returns nothing, work it starts runs in the background.
class SuggestionGenerating {
public:
    virtual ~SuggestionGenerating() = default;

    // Operation 2: with an optional partial callback.
    virtual void generateSuggestion(const SuggestionRequest& request, SuggestionPartialHandler onPartial,
                                    SuggestionCompletionHandler completion,
                                    platform::CancellationToken cancellation) = 0;

    // Operation 1: the same without a partial callback.
    void generateSuggestion(const SuggestionRequest& request, SuggestionCompletionHandler completion,
                            platform::CancellationToken cancellation = platform::CancellationToken()) {
        generateSuggestion(request, SuggestionPartialHandler(), std::move(completion), std::move(cancellation));
    }

    // Operation 3.
    virtual void discardCachedState() = 0;

    // Operation 4.
    virtual void prewarm(const SuggestionRequest& request) = 0;
};

}  // namespace dravel
