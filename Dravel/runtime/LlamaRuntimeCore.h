#pragma once

#include "Dravel/runtime/LlamaGenerationOptions.h"
#include "Dravel/runtime/PromptTokenizer.h"
#include "Dravel/runtime/RuntimeModelTypes.h"
#include "Dravel/runtime/inference/InferenceEngine.h"

#include "Platform/foundation/Uuid.h"
#include "Platform/runloop/Cancellation.h"
#include "Platform/runloop/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// The loaded model and its effective settings, as the engine reports them.
struct PreparedLlamaRuntime {
    ResolvedLlamaRuntime resolvedRuntime;
    std::int32_t contextWindowTokens = 0;
    std::int32_t batchSize = 0;
    std::int32_t threadCount = 0;
    std::int32_t gpuLayerCount = 0;

    bool operator==(const PreparedLlamaRuntime&) const = default;
};

// The sampling values a sequence's sampler was built with.
struct SamplingFingerprint {
    double temperature = 0;
    std::int64_t topK = 0;
    double topP = 0;
    double minP = 0;
    double repetitionPenalty = 0;
    std::optional<std::uint32_t> seed;
    bool singleLine = false;

    static SamplingFingerprint of(const LlamaGenerationOptions& options);
    bool operator==(const SamplingFingerprint&) const = default;
};

// Called with the whole visible text generated so far, on the operation's
// thread, while the operation holds the core; must return quickly and must not
// call back into the core.
using PartialRawTextHandler = std::function<void(const std::string&)>;

// Drives the inference core for the runtime manager: loads and unloads the
// model, admits one operation at a time, prepares prompts with their healing
// prefix, and keeps one engine sequence alive between requests so that the
// next prompt decodes only what follows the common prefix.
//
// Failures are `LlamaRuntimeError`s; `LlamaRuntimeError::cancelled()` stands
// for the cancellation of the calling operation (its token).
//
// Loading, unloading and shutting down are serialised among themselves: a
// `prepare` and a `shutdown` never overlap, whatever threads call them.
class LlamaRuntimeCore {
public:
    static constexpr std::uint32_t defaultSeed = 12648430;

    struct CachedSequence {
        std::int32_t id = 0;
        std::string promptBytes;
        std::vector<std::int32_t> promptTokens;
        SamplingFingerprint fingerprint;
    };

    struct PreparedPrompt {
        std::string promptBytes;
        std::vector<std::int32_t> promptTokens;
        std::string healingPrefix;
        // The prompt's tokens that the healing prefix was taken from: the
        // engine checks them against what it samples, all in one batch.
        std::vector<std::int32_t> healingTokens;
        SamplingFingerprint fingerprint;
    };

    // The real engine on llama.cpp.
    explicit LlamaRuntimeCore(const platform::Clock& clock);
    LlamaRuntimeCore(const platform::Clock& clock, std::unique_ptr<InferenceEngine> engine);
    ~LlamaRuntimeCore();
    LlamaRuntimeCore(const LlamaRuntimeCore&) = delete;
    LlamaRuntimeCore& operator=(const LlamaRuntimeCore&) = delete;

    // Blocking. The same model file returns the prepared runtime unchanged;
    // another one first shuts the current one down.
    std::expected<PreparedLlamaRuntime, LlamaRuntimeError> prepare(const ResolvedLlamaRuntime& resolvedRuntime,
                                                                  const LlamaRuntimeConfiguration& configuration);

    // Blocking. Waits for running operations (at most `timeout` on the core's
    // clock, absent = without limit), then for the operation lock, discards
    // the cached sequence and unloads the model.
    void shutdown(std::optional<platform::Duration> timeout);

    // Admission of one engine operation. `task` is the calling operation's
    // cancellation.
    template <typename T>
    std::expected<T, LlamaRuntimeError> withOperation(
        const platform::CancellationToken& task,
        const std::function<std::expected<T, LlamaRuntimeError>(LlamaRuntimeCore&)>& body) {
        if (auto admitted = admit(); !admitted) return std::unexpected(admitted.error());
        std::expected<T, LlamaRuntimeError> result = std::unexpected(LlamaRuntimeError::cancelled());
        {
            std::lock_guard lock(autocompleteLock_);
            if (!task.isCancelled()) result = body(*this);
        }
        endOperation();
        return result;
    }

    // Run inside `withOperation`.
    std::expected<LlamaGenerationOutput, LlamaRuntimeError> generate(std::string_view prompt,
                                                                     const LlamaGenerationOptions& options,
                                                                     const platform::Uuid& operationID,
                                                                     const platform::CancellationToken& task,
                                                                     const PartialRawTextHandler& onPartialRawText);
    std::expected<void, LlamaRuntimeError> prefill(std::string_view prompt, const LlamaGenerationOptions& options,
                                                   const platform::Uuid& operationID,
                                                   const platform::CancellationToken& task);

    // Any thread, any time: stops the sequence of that operation if it is the
    // one decoding.
    void cancelOperation(const platform::Uuid& operationID);

    // The caller holds `autocompleteLock()`.
    void discardAutocompleteSequence();
    std::mutex& autocompleteLock() { return autocompleteLock_; }

    // The loop and the suppression rule on their own. `failedStep`, when
    // given, reports whether the loop ended on a failed engine step.
    LlamaGenerationOutput runEngineSampledDecode(std::int32_t sequenceID, const LlamaGenerationOptions& options,
                                                 std::string_view healingPrefix,
                                                 const platform::CancellationToken& task,
                                                 const PartialRawTextHandler& onPartialRawText,
                                                 bool* failedStep = nullptr);
    static bool shouldSuppress(double averageLogprob, std::int64_t tokensGenerated, double floor);
    static SamplingConfig samplingConfig(const LlamaGenerationOptions& options);

    // Read under the operation lock (tests and diagnostics).
    std::optional<PreparedLlamaRuntime> preparedRuntime();
    std::optional<CachedSequence> cachedSequence();
    std::int32_t lastReusedPromptTokens();
    bool isShuttingDown();
    int activeOperationCount();

    InferenceEngine& engine() { return *engine_; }

private:
    enum class PromptKind { generate, prefill };

    std::expected<void, LlamaRuntimeError> admit();
    void endOperation();
    void shutdownHoldingLifecycle(std::optional<platform::Duration> timeout);

    std::expected<PreparedPrompt, LlamaRuntimeError> preparedPrompt(std::string_view prompt,
                                                                    const LlamaGenerationOptions& options,
                                                                    PromptKind kind);
    std::expected<std::int32_t, LlamaRuntimeError> obtainAutocompleteSequence(
        const PreparedPrompt& preparation, const LlamaGenerationOptions& options, const platform::Uuid& operationID,
        const platform::CancellationToken& task);
    std::expected<std::int32_t, LlamaRuntimeError> createAutocompleteSequence(
        const PreparedPrompt& preparation, const LlamaGenerationOptions& options, const platform::Uuid& operationID,
        const platform::CancellationToken& task);
    void setUpSequence(std::int32_t sequenceID, const PreparedPrompt& preparation,
                       const LlamaGenerationOptions& options, const platform::Uuid& operationID,
                       const platform::CancellationToken& task);
    bool reuseSampling(const SamplingFingerprint& fingerprint, const LlamaGenerationOptions& options);
    void setAbortTarget(std::int32_t sequenceID, const platform::Uuid& operationID,
                        const platform::CancellationToken& task);
    void clearAbortTarget();
    std::vector<std::int32_t> promptTokens(std::string_view promptBytes);
    // The prompt's tokens from position `from` on, followed by its healing
    // tokens, in `continuation_`.
    const std::vector<std::int32_t>& continuation(const PreparedPrompt& preparation, std::int32_t from);
    void logTrimRejectionIfNeeded(std::int32_t reusableTokenCount);
    void logCacheRestoration(std::int32_t sequenceID);

    struct AbortTarget {
        std::int32_t sequenceID = 0;
        platform::Uuid operationID;
    };

    const platform::Clock& clock_;
    std::unique_ptr<InferenceEngine> engine_;

    // Serialises prepare and shutdown; never taken inside an operation.
    std::mutex modelLifecycleLock_;

    std::mutex autocompleteLock_;  // held for the whole of every operation
    std::optional<PreparedLlamaRuntime> preparedRuntime_;
    std::optional<CachedSequence> cachedSequence_;
    std::int32_t lastReusedPromptTokens_ = 0;
    bool loggedTrimRejectionForCurrentModel_ = false;
    PromptTokenizer promptTokenizer_;
    std::vector<std::int32_t> continuation_;

    std::mutex abortTargetLock_;
    std::optional<AbortTarget> abortTarget_;

    std::mutex lifecycleMutex_;
    std::condition_variable lifecycleCondition_;
    int activeOperationCount_ = 0;
    bool isShuttingDown_ = false;
};

}  // namespace dravel
