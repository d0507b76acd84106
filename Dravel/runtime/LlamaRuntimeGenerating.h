#pragma once

#include "Dravel/runtime/LlamaGenerationOptions.h"
#include "Dravel/runtime/LlamaRuntimeCore.h"
#include "Dravel/runtime/RuntimeModelTypes.h"

#include "Platform/runloop/Cancellation.h"

#include <expected>
#include <functional>
#include <string>

namespace dravel {

// Called once, on the main thread, with the result of an asynchronous runtime
// call.
template <typename T>
using RuntimeCompletion = std::function<void(std::expected<T, LlamaRuntimeError>)>;

// The local model runtime as the local suggestion engine sees it. Every call
// is made on the main thread.
class LlamaRuntimeGenerating {
public:
    virtual ~LlamaRuntimeGenerating() = default;

    // Generates a continuation of `prompt`. When no model is loaded it first
    // waits for the selected one to load. `onPartialRawText`, when given,
    // receives the whole raw text generated so far, possibly on another
    // thread. Cancelling `task` stops the generation; it then completes with
    // `LlamaRuntimeError::cancelled()`.
    virtual void generate(const std::string& prompt, const LlamaGenerationOptions& options,
                          PartialRawTextHandler onPartialRawText, platform::CancellationToken task,
                          RuntimeCompletion<LlamaGenerationOutput> completion) = 0;

    // Drops the cached decoded prompt; blocks while an operation runs.
    virtual void discardAutocompleteSequence() = 0;

    // Decodes `prompt` into the cached sequence so that a following generation
    // with the same options reuses it.
    virtual void prewarm(const std::string& prompt, const LlamaGenerationOptions& options,
                         platform::CancellationToken task, RuntimeCompletion<void> completion) = 0;
};

}  // namespace dravel
