#include "Dravel/runtime/LlamaRuntimeCore.h"

#include "Dravel/base/DravelLog.h"
#include "Dravel/prompt/SentenceBoundary.h"
#include "Dravel/runtime/TokenHealingBuffer.h"
#include "Dravel/runtime/inference/DravelInferenceEngine.h"

#include "Platform/foundation/Text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace dravel {

namespace text = platform::text;
using platform::CancellationToken;
using platform::Uuid;

namespace {

const platform::Logger& log() { return DravelLog::runtime(); }

std::int32_t narrowToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Maximal runs of characters that are not whitespace.
std::int64_t wordCount(std::string_view s) {
    std::int64_t words = 0;
    bool inWord = false;
    std::size_t offset = 0;
    while (offset < s.size()) {
        char32_t scalar = text::decodeNext(s, offset);
        bool space = text::contains(text::CharacterSet::whitespacesAndNewlines, scalar);
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    return words;
}

bool containsScaffoldingMarker(std::string_view s) {
    if (s.find('<') == std::string_view::npos) return false;
    static constexpr std::array<std::string_view, 5> markers = {"<|im_end|>", "<|endoftext|>", "<|end|>",
                                                                "<end_of_turn>", "<|eot_id|>"};
    for (auto marker : markers) {
        if (s.find(marker) != std::string_view::npos) return true;
    }
    return false;
}

std::string formatFixed(double value, const char* format) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

SamplingFingerprint SamplingFingerprint::of(const LlamaGenerationOptions& options) {
    return {options.temperature, options.topK,  options.topP,      options.minP,
            options.repetitionPenalty, options.seed, options.singleLine};
}

SamplingConfig LlamaRuntimeCore::samplingConfig(const LlamaGenerationOptions& options) {
    SamplingConfig config;
    config.temperature = static_cast<float>(options.temperature);
    config.topK = narrowToInt32(options.topK);
    config.topP = static_cast<float>(options.topP);
    config.minP = static_cast<float>(options.minP);
    config.repetitionPenalty = static_cast<float>(options.repetitionPenalty);
    config.seed = options.seed.value_or(defaultSeed);
    config.singleLine = options.singleLine;
    return config;
}

LlamaRuntimeCore::LlamaRuntimeCore(const platform::Clock& clock)
    : LlamaRuntimeCore(clock, std::make_unique<DravelInferenceEngine>()) {}

LlamaRuntimeCore::LlamaRuntimeCore(const platform::Clock& clock, std::unique_ptr<InferenceEngine> engine)
    : clock_(clock), engine_(std::move(engine)) {}

LlamaRuntimeCore::~LlamaRuntimeCore() = default;

// ---- Lifecycle ------------------------------------------------------------

std::expected<PreparedLlamaRuntime, LlamaRuntimeError> LlamaRuntimeCore::prepare(
    const ResolvedLlamaRuntime& resolvedRuntime, const LlamaRuntimeConfiguration& configuration) {
    std::lock_guard lifecycle(modelLifecycleLock_);
    {
        std::lock_guard lock(autocompleteLock_);
        if (preparedRuntime_ && preparedRuntime_->resolvedRuntime.modelFileURL == resolvedRuntime.modelFileURL) {
            return *preparedRuntime_;
        }
    }
    bool hasOtherModel;
    {
        std::lock_guard lock(autocompleteLock_);
        hasOtherModel = preparedRuntime_.has_value();
    }
    if (hasOtherModel) shutdownHoldingLifecycle(std::nullopt);

    const std::string path = resolvedRuntime.modelFileURL.string();
    log().info("Loading model", {{"model_path", path},
                                 {"context_window_tokens", configuration.contextWindowTokens},
                                 {"batch_size", configuration.batchSize},
                                 {"gpu_layers", configuration.gpuLayerCount}});

    std::lock_guard lock(autocompleteLock_);
    std::int32_t status = engine_->loadModel(path.c_str(), configuration.gpuLayerCount,
                                             configuration.contextWindowTokens, configuration.batchSize);
    if (status != 0) {
        log().error("Model load failed", {{"model", resolvedRuntime.modelDisplayName}, {"model_path", path}});
        return std::unexpected(LlamaRuntimeError::unavailable("Unable to load " + resolvedRuntime.modelDisplayName +
                                                              " with DravelInferenceEngine."));
    }
    PreparedLlamaRuntime prepared{resolvedRuntime, engine_->getContextWindowTokens(), engine_->getBatchSize(),
                                  engine_->getThreadCount(), engine_->getGPULayerCount()};
    preparedRuntime_ = prepared;
    loggedTrimRejectionForCurrentModel_ = false;
    promptTokenizer_.reset();
    log().info("Model loaded", {{"model", resolvedRuntime.modelDisplayName},
                                {"context_window_tokens", prepared.contextWindowTokens},
                                {"batch_size", prepared.batchSize},
                                {"threads", prepared.threadCount},
                                {"gpu_layers", prepared.gpuLayerCount},
                                {"backend", "DravelInferenceEngine (llama.cpp in-process)"}});
    return prepared;
}

void LlamaRuntimeCore::shutdown(std::optional<platform::Duration> timeout) {
    std::lock_guard lifecycle(modelLifecycleLock_);
    shutdownHoldingLifecycle(timeout);
}

void LlamaRuntimeCore::shutdownHoldingLifecycle(std::optional<platform::Duration> timeout) {
    log().info("Runtime shutdown requested",
               {{"timeout_seconds",
                 timeout ? formatFixed(platform::secondsOf(*timeout), "%.1f") : std::string("unbounded")}});
    {
        std::unique_lock lock(lifecycleMutex_);
        isShuttingDown_ = true;
        if (timeout) {
            // The deadline is on the core's clock; the wait wakes at every
            // operation's end and in short slices to read the clock again.
            const auto deadline = clock_.now() + std::max(*timeout, platform::Duration::zero());
            while (activeOperationCount_ > 0 && clock_.now() < deadline) {
                lifecycleCondition_.wait_for(lock, std::chrono::milliseconds(10));
            }
            if (activeOperationCount_ > 0) {
                // Out of time: stop the decode in progress so that it gives the
                // operation lock up between two steps instead of running to
                // its budget.
                lock.unlock();
                std::lock_guard abortLock(abortTargetLock_);
                if (abortTarget_) engine_->cancelSequence(abortTarget_->sequenceID);
            }
        } else {
            lifecycleCondition_.wait(lock, [this] { return activeOperationCount_ == 0; });
        }
    }
    {
        std::lock_guard lock(autocompleteLock_);
        discardAutocompleteSequence();
        engine_->unloadModel();
        preparedRuntime_.reset();
        promptTokenizer_.reset();
    }
    log().info("Runtime shutdown complete");
    std::lock_guard lock(lifecycleMutex_);
    isShuttingDown_ = false;
}

std::expected<void, LlamaRuntimeError> LlamaRuntimeCore::admit() {
    std::lock_guard lock(lifecycleMutex_);
    if (isShuttingDown_) return std::unexpected(LlamaRuntimeError::unavailable("The runtime is shutting down."));
    ++activeOperationCount_;
    return {};
}

void LlamaRuntimeCore::endOperation() {
    {
        std::lock_guard lock(lifecycleMutex_);
        --activeOperationCount_;
    }
    lifecycleCondition_.notify_all();
}

// ---- Prompt and sequence --------------------------------------------------

std::vector<std::int32_t> LlamaRuntimeCore::promptTokens(std::string_view promptBytes) {
    if (promptBytes.empty()) return {};
    if (promptBytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return {};
    return promptTokenizer_.tokenize(promptBytes, *engine_);
}

const std::vector<std::int32_t>& LlamaRuntimeCore::continuation(const PreparedPrompt& preparation, std::int32_t from) {
    const auto& prompt = preparation.promptTokens;
    const auto& tail = preparation.healingTokens;
    const auto n = static_cast<std::int32_t>(prompt.size());
    continuation_.clear();
    if (from < n) continuation_.insert(continuation_.end(), prompt.begin() + from, prompt.end());
    const std::int32_t skip = std::max<std::int32_t>(0, from - n);
    if (skip < static_cast<std::int32_t>(tail.size())) {
        continuation_.insert(continuation_.end(), tail.begin() + skip, tail.end());
    }
    return continuation_;
}

std::expected<LlamaRuntimeCore::PreparedPrompt, LlamaRuntimeError> LlamaRuntimeCore::preparedPrompt(
    std::string_view prompt, const LlamaGenerationOptions& options, PromptKind kind) {
    if (!preparedRuntime_) return std::unexpected(LlamaRuntimeError::unavailable("The llama model is not loaded."));
    std::vector<std::int32_t> tokens = promptTokens(prompt);
    if (tokens.empty()) {
        log().error("Tokenization returned no prompt tokens", {{"prompt_bytes", prompt.size()}});
        return std::unexpected(LlamaRuntimeError::generationFailed("Tokenization returned no prompt tokens."));
    }
    log().debug("Decode start", {{"kind", kind == PromptKind::generate ? "generate" : "prefill"},
                                 {"prompt_tokens", tokens.size()},
                                 {"max_tokens", options.maxPredictionTokens}});

    PreparedPrompt preparation;
    preparation.promptBytes = std::string(prompt);
    preparation.fingerprint = SamplingFingerprint::of(options);
    if (options.forceWordContinuation) {
        preparation.promptTokens = std::move(tokens);
    } else {
        auto healed = TokenHealingBuffer::healPromptTail(prompt, std::move(tokens), options.singleLine, *engine_);
        preparation.promptTokens = std::move(healed.tokens);
        preparation.healingPrefix = std::move(healed.healingPrefix);
        preparation.healingTokens = std::move(healed.takenBack);
    }
    const std::int64_t keep =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(preparedRuntime_->contextWindowTokens) -
                                      options.maxPredictionTokens -
                                      static_cast<std::int64_t>(preparation.healingPrefix.size()));
    if (static_cast<std::int64_t>(preparation.promptTokens.size()) > keep) {
        auto& t = preparation.promptTokens;
        t.erase(t.begin(), t.end() - keep);
    }
    return preparation;
}

bool LlamaRuntimeCore::reuseSampling(const SamplingFingerprint& fingerprint, const LlamaGenerationOptions& options) {
    if (!cachedSequence_) return false;
    if (cachedSequence_->fingerprint == fingerprint) return true;
    if (!engine_->updateSampling(cachedSequence_->id, samplingConfig(options))) return false;
    cachedSequence_->fingerprint = fingerprint;
    return true;
}

void LlamaRuntimeCore::setUpSequence(std::int32_t sequenceID, const PreparedPrompt& preparation,
                                     const LlamaGenerationOptions& options, const Uuid& operationID,
                                     const CancellationToken& task) {
    engine_->setForceWordContinuation(sequenceID, options.forceWordContinuation && preparation.healingPrefix.empty());
    engine_->setCompletionPrefix(sequenceID, preparation.healingPrefix.data(),
                                 static_cast<std::int32_t>(preparation.healingPrefix.size()));
    engine_->setComputeLogprob(sequenceID, options.confidenceFloor != -std::numeric_limits<double>::infinity());
    setAbortTarget(sequenceID, operationID, task);
}

std::expected<std::int32_t, LlamaRuntimeError> LlamaRuntimeCore::obtainAutocompleteSequence(
    const PreparedPrompt& preparation, const LlamaGenerationOptions& options, const Uuid& operationID,
    const CancellationToken& task) {
    if (reuseSampling(preparation.fingerprint, options) && cachedSequence_) {
        const std::int32_t id = cachedSequence_->id;
        const auto& oldBytes = cachedSequence_->promptBytes;
        const auto& newBytes = preparation.promptBytes;
        const bool firstByteShared = !oldBytes.empty() && !newBytes.empty() && oldBytes.front() == newBytes.front();
        const auto& promptTokens = preparation.promptTokens;
        const auto& healingTokens = preparation.healingTokens;
        const auto n = static_cast<std::int32_t>(promptTokens.size());
        const auto k = static_cast<std::int32_t>(healingTokens.size());
        // The tokens actually in memory (the last prompt and what was
        // generated after it) against this prompt and its healing tokens.
        const std::span<const std::int32_t> inMemory = engine_->sequenceTokens(id);
        auto shared = static_cast<std::int32_t>(
            std::mismatch(inMemory.begin(), inMemory.end(), promptTokens.begin(), promptTokens.end()).first -
            inMemory.begin());
        if (shared == n) {
            const auto rest = inMemory.subspan(static_cast<std::size_t>(n));
            shared += static_cast<std::int32_t>(
                std::mismatch(rest.begin(), rest.end(), healingTokens.begin(), healingTokens.end()).first -
                rest.begin());
        }
        // Positions after the prompt's end whose logits are still kept need
        // no decode; otherwise the last prompt token is decoded again for
        // fresh logits.
        const std::int32_t kept = engine_->keptLogitsThrough(id, n);
        const std::int32_t m = kept >= n ? std::min({shared, n + k, kept}) : std::min(shared, n - 1);
        if (firstByteShared && n >= 2 && m > 0) {
            if (!engine_->trimKV(id, m)) {
                logTrimRejectionIfNeeded(m);
            } else {
                logCacheRestoration(id);
                setUpSequence(id, preparation, options, operationID, task);
                const auto& rest = continuation(preparation, m);
                const std::int32_t result =
                    engine_->decodeHealedPrompt(id, rest.data(), static_cast<std::int32_t>(rest.size()), m, n);
                if (result == decode_result::success) {
                    cachedSequence_ = CachedSequence{id, preparation.promptBytes, preparation.promptTokens,
                                                     preparation.fingerprint};
                    lastReusedPromptTokens_ = m;
                    log().debug("KV prefix reused",
                                {{"reused_tokens", m}, {"decoded_delta_tokens", std::max(0, n - m)}});
                    return id;
                }
                engine_->destroySequence(id);
                cachedSequence_.reset();
                if (result == decode_result::cancelled) return std::unexpected(LlamaRuntimeError::cancelled());
                return createAutocompleteSequence(preparation, options, operationID, task);
            }
        }
    }
    if (cachedSequence_) {
        engine_->destroySequence(cachedSequence_->id);
        cachedSequence_.reset();
    }
    return createAutocompleteSequence(preparation, options, operationID, task);
}

std::expected<std::int32_t, LlamaRuntimeError> LlamaRuntimeCore::createAutocompleteSequence(
    const PreparedPrompt& preparation, const LlamaGenerationOptions& options, const Uuid& operationID,
    const CancellationToken& task) {
    lastReusedPromptTokens_ = 0;
    const std::int32_t id = engine_->createSequence(samplingConfig(options));
    if (id < 0) return std::unexpected(LlamaRuntimeError::generationFailed("Unable to create inference sequence."));
    setUpSequence(id, preparation, options, operationID, task);
    const auto& whole = continuation(preparation, 0);
    const std::int32_t result =
        engine_->decodeHealedPrompt(id, whole.data(), static_cast<std::int32_t>(whole.size()), 0,
                                    static_cast<std::int32_t>(preparation.promptTokens.size()));
    if (result == decode_result::success) {
        cachedSequence_ = CachedSequence{id, preparation.promptBytes, preparation.promptTokens, preparation.fingerprint};
        return id;
    }
    engine_->destroySequence(id);
    if (result == decode_result::cancelled) return std::unexpected(LlamaRuntimeError::cancelled());
    return std::unexpected(LlamaRuntimeError::generationFailed("Prompt decoding failed."));
}

void LlamaRuntimeCore::discardAutocompleteSequence() {
    if (cachedSequence_) {
        log().debug("Prompt cache reset", {{"sequence_id", cachedSequence_->id}});
        engine_->destroySequence(cachedSequence_->id);
    }
    cachedSequence_.reset();
}

// ---- Abort target ---------------------------------------------------------

void LlamaRuntimeCore::setAbortTarget(std::int32_t sequenceID, const Uuid& operationID,
                                      const CancellationToken& task) {
    std::lock_guard lock(abortTargetLock_);
    abortTarget_ = AbortTarget{sequenceID, operationID};
    if (task.isCancelled()) engine_->cancelSequence(sequenceID);
}

void LlamaRuntimeCore::clearAbortTarget() {
    std::lock_guard lock(abortTargetLock_);
    abortTarget_.reset();
}

void LlamaRuntimeCore::cancelOperation(const Uuid& operationID) {
    std::lock_guard lock(abortTargetLock_);
    if (abortTarget_ && abortTarget_->operationID == operationID) engine_->cancelSequence(abortTarget_->sequenceID);
}

// ---- Operations -----------------------------------------------------------

std::expected<void, LlamaRuntimeError> LlamaRuntimeCore::prefill(std::string_view prompt,
                                                                 const LlamaGenerationOptions& options,
                                                                 const Uuid& operationID,
                                                                 const CancellationToken& task) {
    auto preparation = preparedPrompt(prompt, options, PromptKind::prefill);
    if (!preparation) return std::unexpected(preparation.error());
    if (task.isCancelled()) {
        clearAbortTarget();
        return std::unexpected(LlamaRuntimeError::cancelled());
    }
    auto sequence = obtainAutocompleteSequence(*preparation, options, operationID, task);
    clearAbortTarget();
    if (!sequence) return std::unexpected(sequence.error());
    // Everything decoded stays (the prompt, and the healing tokens the
    // engine checked); only the token sampled ahead is dropped.
    const auto count = static_cast<std::int32_t>(engine_->sequenceTokens(*sequence).size());
    if (!engine_->trimKV(*sequence, count)) {
        discardAutocompleteSequence();
        logTrimRejectionIfNeeded(count);
    }
    return {};
}

std::expected<LlamaGenerationOutput, LlamaRuntimeError> LlamaRuntimeCore::generate(
    std::string_view prompt, const LlamaGenerationOptions& options, const Uuid& operationID,
    const CancellationToken& task, const PartialRawTextHandler& onPartialRawText) {
    auto preparation = preparedPrompt(prompt, options, PromptKind::generate);
    if (!preparation) return std::unexpected(preparation.error());
    auto sequence = obtainAutocompleteSequence(*preparation, options, operationID, task);
    if (!sequence) {
        clearAbortTarget();
        return std::unexpected(sequence.error());
    }
    bool failedStep = false;
    auto output =
        runEngineSampledDecode(*sequence, options, preparation->healingPrefix, task, onPartialRawText, &failedStep);
    clearAbortTarget();
    if (failedStep) {
        // The sequence is no longer usable; the next request rebuilds it.
        discardAutocompleteSequence();
        return std::unexpected(LlamaRuntimeError::generationFailed("Decoding failed during generation."));
    }
    return output;
}

LlamaGenerationOutput LlamaRuntimeCore::runEngineSampledDecode(std::int32_t sequenceID,
                                                               const LlamaGenerationOptions& options,
                                                               std::string_view healingPrefix,
                                                               const CancellationToken& task,
                                                               const PartialRawTextHandler& onPartialRawText,
                                                               bool* failedStep) {
    if (failedStep) *failedStep = false;
    TokenHealingBuffer buffer{std::string(healingPrefix)};
    const std::int64_t stepLimit =
        std::max<std::int64_t>(0, options.maxPredictionTokens) + static_cast<std::int64_t>(healingPrefix.size());
    const std::int64_t budget = std::max<std::int64_t>(1, options.maxPredictionTokens);
    std::int64_t step = 0;
    std::int64_t replayTokens = 0;
    std::int64_t generated = 0;
    double logprobSum = 0;
    std::string text;
    const char* stopReason = "budget_exhausted";

    while (true) {
        if (step >= stepLimit) {
            stopReason = "budget_exhausted";
            break;
        }
        if (task.isCancelled()) {
            stopReason = "cancelled";
            break;
        }
        SampleStep sample = engine_->sampleNext(sequenceID);
        if (sample.cancelled) {
            stopReason = "engine_cancelled";
            break;
        }
        if (sample.failed) {
            // A failed decode step is no end of text: the caller discards the
            // generation instead of showing a truncated one.
            stopReason = "decode_failed";
            if (failedStep) *failedStep = true;
            break;
        }
        if (sample.endOfGeneration) {
            stopReason = "eos";
            break;
        }
        if (sample.argmaxIsEndOfGeneration && options.stopAtArgmaxEOG) {
            stopReason = "argmax_eog";
            break;
        }
        std::string_view piece;
        if (sample.piece && sample.pieceLength > 0) piece = std::string_view(sample.piece, sample.pieceLength);
        const bool replayWasUnfinished = !buffer.replayFinished();
        auto replay = buffer.replay(piece);
        if (replay == TokenHealingBuffer::Replay::mismatch) {
            text.clear();
            stopReason = "healing_prefix_mismatch";
            break;
        }
        if (replay == TokenHealingBuffer::Replay::malformed) {
            // No later piece can make the text valid again: what was shown stays.
            stopReason = "malformed_utf8";
            break;
        }
        ++step;
        if (replayWasUnfinished && buffer.visibleBytes().empty()) {
            ++replayTokens;
            continue;
        }
        if (replay == TokenHealingBuffer::Replay::newText) {
            text = buffer.text();
            if (onPartialRawText) onPartialRawText(text);
        }
        ++generated;
        logprobSum += sample.logprob;
        if (containsScaffoldingMarker(text)) {
            stopReason = "scaffolding_marker";
            break;
        }
        if (generated >= options.sentenceStopMinimumTokens &&
            (options.sentenceStopMinimumWords <= 0 || wordCount(text) >= options.sentenceStopMinimumWords) &&
            endsAtSentenceBoundary(text)) {
            stopReason = "sentence_boundary";
            break;
        }
        if (generated == budget) {
            stopReason = "budget_exhausted";
            break;
        }
    }

    log().debug("Decode end", {{"kind", "generate"},
                               {"tokens_generated", generated},
                               {"replay_tokens", replayTokens},
                               {"chars_generated", text::graphemeCount(text)},
                               {"stop_reason", stopReason}});

    const double floor = options.confidenceFloor;
    if (floor != -std::numeric_limits<double>::infinity() && !std::isnan(floor) && generated > 0) {
        const double average = logprobSum / static_cast<double>(generated);
        if (shouldSuppress(average, generated, floor)) return {std::string(), average, true};
        return {std::move(text), average, false};
    }
    return {std::move(text), std::nullopt, false};
}

bool LlamaRuntimeCore::shouldSuppress(double averageLogprob, std::int64_t tokensGenerated, double floor) {
    if (floor == -std::numeric_limits<double>::infinity()) return false;
    if (!(averageLogprob < floor)) return false;  // also false for a NaN floor or average
    log().debug("Suppressed low-confidence completion",
                {{"tokens_generated", tokensGenerated}, {"avg_logprob", averageLogprob}});
    return true;
}

// ---- Logging --------------------------------------------------------------

void LlamaRuntimeCore::logTrimRejectionIfNeeded(std::int32_t reusableTokenCount) {
    if (!loggedTrimRejectionForCurrentModel_) {
        loggedTrimRejectionForCurrentModel_ = true;
        log().info("Prompt cache restoration missed; rebuilding this request",
                   {{"model", preparedRuntime_ ? preparedRuntime_->resolvedRuntime.modelDisplayName
                                               : std::string("unknown")},
                    {"rejected_reusable_tokens", reusableTokenCount}});
        return;
    }
    log().debug("KV prefix trim rejected; rebuilding sequence", {{"rejected_reusable_tokens", reusableTokenCount}});
}

void LlamaRuntimeCore::logCacheRestoration(std::int32_t sequenceID) {
    if (!log().enabled(platform::LogLevel::debug)) return;
    CacheDiagnostics diagnostics = engine_->getCacheDiagnostics(sequenceID);
    log().debug("Prompt cache restored", {{"reused_tokens", diagnostics.positionCount},
                                          {"checkpoint_bytes", diagnostics.checkpointBytes},
                                          {"checkpoint_position", diagnostics.checkpointPosition},
                                          {"restore_replayed_tokens", diagnostics.restoreReplayedTokens},
                                          {"partial_state_checkpoint", diagnostics.usesPartialStateCheckpoints}});
}

// ---- Inspection -----------------------------------------------------------

std::optional<PreparedLlamaRuntime> LlamaRuntimeCore::preparedRuntime() {
    std::lock_guard lock(autocompleteLock_);
    return preparedRuntime_;
}

std::optional<LlamaRuntimeCore::CachedSequence> LlamaRuntimeCore::cachedSequence() {
    std::lock_guard lock(autocompleteLock_);
    return cachedSequence_;
}

std::int32_t LlamaRuntimeCore::lastReusedPromptTokens() {
    std::lock_guard lock(autocompleteLock_);
    return lastReusedPromptTokens_;
}

bool LlamaRuntimeCore::isShuttingDown() {
    std::lock_guard lock(lifecycleMutex_);
    return isShuttingDown_;
}

int LlamaRuntimeCore::activeOperationCount() {
    std::lock_guard lock(lifecycleMutex_);
    return activeOperationCount_;
}

}  // namespace dravel
