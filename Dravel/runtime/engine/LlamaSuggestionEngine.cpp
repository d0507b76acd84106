#include "Dravel/runtime/engine/LlamaSuggestionEngine.h"

#include "Dravel/base/RepeatedMessageFilter.h"

#include "Dravel/base/DravelLog.h"
#include "Dravel/base/TextHelpers.h"
#include "Dravel/prompt/SuggestionTextNormalizer.h"

#include "Platform/foundation/Text.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace dravel {

namespace text = platform::text;
using platform::CancellationToken;
using platform::LogMetadata;

namespace {

constexpr double noFloor = -std::numeric_limits<double>::infinity();

std::string formatLogprob(const std::optional<double>& value) {
    if (!value) return "off";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", *value);
    return buffer;
}

double secondsSince(const platform::Clock& clock, platform::MonotonicTime start) {
    return std::chrono::duration<double>(clock.now() - start).count();
}

LogMetadata baseMetadata(const SuggestionRequest& request) {
    return {{"request_id", request.requestID}, {"engine", "llama"}};
}

}  // namespace

LlamaSuggestionEngine::LlamaSuggestionEngine(platform::RunLoop& runLoop, LlamaRuntimeGenerating& runtimeManager,
                                             platform::UserDefaults& userDefaults)
    : runLoop_(runLoop),
      runtimeManager_(runtimeManager),
      userDefaults_(userDefaults),
      unavailableSaid_(std::make_shared<RepeatedMessageFilter>()) {}

LlamaSuggestionEngine::~LlamaSuggestionEngine() {
    lifetime_.invalidate();
    cancelInflightPrewarm();
}

bool LlamaSuggestionEngine::isInsideWord(std::string_view precedingText, std::string_view trailingText) {
    if (precedingText.empty() || trailingText.empty()) return false;
    return isAlphanumericCharacter(text::lastGrapheme(precedingText)) &&
           isAlphanumericCharacter(text::firstGrapheme(trailingText));
}

double LlamaSuggestionEngine::confidenceFloor(const platform::UserDefaults& userDefaults) {
    auto value = userDefaults.object(confidenceFloorOverrideKey);
    if (!value) return noFloor;
    if (value->is_number()) {
        double number = value->get<double>();
        return std::isnan(number) ? noFloor : number;
    }
    if (value->is_string()) {
        // A text override counts only when the whole text is one number.
        auto trimmed = text::trimmingWhitespace(value->get_ref<const std::string&>());
        double number = 0;
        auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
        if (error == std::errc() && end == trimmed.data() + trimmed.size() && !trimmed.empty() && !std::isnan(number)) {
            return number;
        }
    }
    return noFloor;
}

LlamaGenerationOptions LlamaSuggestionEngine::generationOptions(const SuggestionRequest& request) const {
    LlamaGenerationOptions options;
    options.maxPredictionTokens = request.maxPredictionTokens;
    options.temperature = request.temperature;
    options.topK = request.topK;
    options.topP = request.topP;
    options.minP = request.minP;
    options.repetitionPenalty = request.repetitionPenalty;
    options.seed = request.randomSeed;
    options.singleLine = !request.isMultiLineEnabled;
    options.forceWordContinuation = isInsideWord(request.context.precedingText, request.context.trailingText);
    options.confidenceFloor = confidenceFloor(userDefaults_);
    options.sentenceStopMinimumTokens = 2;
    options.sentenceStopMinimumWords = request.wordRange ? request.wordRange->lowWords : 0;
    options.stopAtArgmaxEOG = !userDefaults_.boolValue(argmaxStopDisabledKey);
    return options;
}

void LlamaSuggestionEngine::cancelInflightPrewarm() {
    if (inflightPrewarm_) inflightPrewarm_->task.cancel();
    inflightPrewarm_.reset();
    prewarms_.invalidate();
}

void LlamaSuggestionEngine::generateSuggestion(const SuggestionRequest& request, SuggestionPartialHandler onPartial,
                                               SuggestionCompletionHandler completion,
                                               CancellationToken cancellation) {
    const auto& suggestionLog = DravelLog::suggestion();
    cancelInflightPrewarm();
    const platform::Clock& clock = runLoop_.clock();
    const auto start = clock.now();
    if (suggestionLog.enabled(platform::LogLevel::debug)) {
        auto metadata = baseMetadata(request);
        metadata.emplace_back("prompt_bytes", request.promptByteCount());
        metadata.emplace_back("max_tokens", request.maxPredictionTokens);
        suggestionLog.debug("Llama generating", std::move(metadata));
    }
    const LlamaGenerationOptions options = generationOptions(request);

    // Ended on the main thread just before the final result goes out; a
    // partial that reaches the main thread later is dropped.
    auto partials = std::make_shared<platform::Lifetime>();
    // One copy of the request serves the partials and the final answer.
    auto shared = std::make_shared<const SuggestionRequest>(request);
    PartialRawTextHandler partialWrapper;
    if (onPartial) {
        auto callback = std::make_shared<SuggestionPartialHandler>(std::move(onPartial));
        platform::RunLoop* loop = &runLoop_;
        partialWrapper = [loop, shared, callback, owner = partials->handle(), cancellation, start,
                          clockPtr = &clock](const std::string& rawText) {
            loop->post(owner, [shared, callback, cancellation, start, clockPtr, rawText] {
                if (cancellation.isCancelled()) return;
                auto normalized = SuggestionTextNormalizer::normalize(rawText, *shared, {});
                if (normalized.text.empty()) return;
                (*callback)(SuggestionResult{shared->generation, rawText, std::move(normalized.text),
                                             secondsSince(*clockPtr, start), std::nullopt, true});
            });
        };
    }

    runtimeManager_.generate(
        request.prompt, options, std::move(partialWrapper), cancellation,
        [this, owner = lifetime_.handle(), shared, cancellation, start, partials, said = unavailableSaid_,
         completion = std::move(completion)](std::expected<LlamaGenerationOutput, LlamaRuntimeError> output) {
            partials->invalidate();
            if (output) said->clear();
            const auto& log = DravelLog::suggestion();
            if (cancellation.isCancelled()) {
                log.debug("Llama generation cancelled", baseMetadata(*shared));
                completion(std::unexpected(SuggestionClientError::cancelled()));
                return;
            }
            if (!output) {
                const LlamaRuntimeError& error = output.error();
                if (error.kind == LlamaRuntimeError::Kind::cancelled) {
                    log.debug("Llama generation cancelled (runtime task)", baseMetadata(*shared));
                    completion(std::unexpected(SuggestionClientError::cancelled()));
                    return;
                }
                const std::string line = "Llama runtime error, resetting cache: " + error.description();
                if (error.kind != LlamaRuntimeError::Kind::unavailable) log.error(line, baseMetadata(*shared));
                else if (said->passes(line)) log.info(line, baseMetadata(*shared));
                if (owner.isAlive()) discardCachedState();
                completion(std::unexpected(SuggestionClientError::unavailable(error.description())));
                return;
            }

            std::string filtered;
            std::optional<SuggestionSuppressionReason> reason;
            if (output->suppressedByLowConfidence) {
                reason = SuggestionSuppressionReason::lowConfidence;
            } else {
                auto normalized = SuggestionTextNormalizer::normalize(output->text, *shared, {});
                filtered = std::move(normalized.text);
                reason = normalized.suppressionReason;
            }
            const double latency = secondsSince(runLoop_.clock(), start);
            const std::string reasonText = reason ? std::string(toString(*reason)) : std::string("none");
            const auto latencyMs = static_cast<std::int64_t>(latency * 1000.0);
            if (log.enabled(platform::LogLevel::debug)) {
                auto metadata = baseMetadata(*shared);
                metadata.emplace_back("raw_chars", text::graphemeCount(output->text));
                metadata.emplace_back("normalized_chars", text::graphemeCount(filtered));
                metadata.emplace_back("suppression_reason", reasonText);
                metadata.emplace_back("avg_logprob", formatLogprob(output->averageLogprob));
                metadata.emplace_back("latency_ms", latencyMs);
                log.debug("Llama generated", std::move(metadata));
            }
            const auto& io = DravelLog::llmIO();
            if (io.enabled(platform::LogLevel::debug)) {
                auto metadata = baseMetadata(*shared);
                metadata.emplace_back("prompt", shared->prompt);
                metadata.emplace_back("completion_raw", output->text);
                metadata.emplace_back("completion_normalized", filtered);
                metadata.emplace_back("prompt_bytes", shared->promptByteCount());
                metadata.emplace_back("raw_chars", text::graphemeCount(output->text));
                metadata.emplace_back("normalized_chars", text::graphemeCount(filtered));
                metadata.emplace_back("suppression_reason", reasonText);
                metadata.emplace_back("avg_logprob", formatLogprob(output->averageLogprob));
                metadata.emplace_back("latency_ms", latencyMs);
                metadata.emplace_back("max_tokens", shared->maxPredictionTokens);
                // The record carries the user's text: owner-only files only.
                io.debug(platform::LogMessage::userText("llama generation"), std::move(metadata));
            }
            std::optional<std::string> reasonRaw;
            if (reason) reasonRaw = std::string(toString(*reason));
            completion(SuggestionResult{shared->generation, output->text, std::move(filtered), latency,
                                        std::move(reasonRaw), true});
        });
}

void LlamaSuggestionEngine::prewarm(const SuggestionRequest& request) {
    cancelInflightPrewarm();
    const LlamaGenerationOptions options = generationOptions(request);
    const auto ticket = prewarms_.issue();
    CancellationToken task;
    inflightPrewarm_ = Prewarm{ticket, task};
    runtimeManager_.prewarm(request.prompt, options, task,
                            [this, owner = lifetime_.handle(), ticket, requestID = request.requestID](
                                std::expected<void, LlamaRuntimeError> result) {
                                if (!result) {
                                    DravelLog::suggestion().debug(
                                        "Llama prewarm skipped: " + result.error().description(),
                                        {{"request_id", requestID}, {"engine", "llama"}});
                                }
                                if (!owner.isAlive()) return;
                                if (prewarms_.isCurrent(ticket)) inflightPrewarm_.reset();
                            });
}

void LlamaSuggestionEngine::discardCachedState() {
    cancelInflightPrewarm();
    runtimeManager_.discardAutocompleteSequence();
}

}  // namespace dravel
