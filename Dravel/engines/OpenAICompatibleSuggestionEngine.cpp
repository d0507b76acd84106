#include "Dravel/engines/OpenAICompatibleSuggestionEngine.h"

#include "Dravel/engines/EngineSupport.h"
#include "Dravel/prompt/SuggestionTextNormalizer.h"
#include "Platform/foundation/Text.h"

namespace dravel {

namespace {
constexpr std::string_view kOpenAICompatibleEngine = "openai_compatible";
}  // namespace

OpenAICompatibleSuggestionEngine::OpenAICompatibleSuggestionEngine(OpenAICompatibleAPIClient& client,
                                                                   ConfigurationProvider configurationProvider,
                                                                   APIKeyProvider apiKeyProvider,
                                                                   const platform::Clock& clock, Loggers loggers)
    : client_(client),
      configurationProvider_(std::move(configurationProvider)),
      apiKeyProvider_(std::move(apiKeyProvider)),
      clock_(clock),
      loggers_(std::move(loggers)) {}

OpenAICompatibleSuggestionEngine::~OpenAICompatibleSuggestionEngine() { lifetime_.invalidate(); }

SuggestionClientError OpenAICompatibleSuggestionEngine::failureFor(const OpenAICompatibleAPIFailure& failure,
                                                                   const platform::LogMetadata& meta) {
    using K = OpenAICompatibleAPIFailure::Kind;
    if (failure.kind == K::cancelled) {
        loggers_.suggestion.debug("Endpoint generation cancelled", meta);
        return SuggestionClientError::cancelled();
    }
    if (failure.isTransferCancelled()) {
        loggers_.suggestion.debug("Endpoint request cancelled", meta);
        return SuggestionClientError::cancelled();
    }
    if (failure.kind == K::endpoint) return SuggestionClientError::unavailable(failure.endpoint.description());
    std::string description = describe(failure);
    loggers_.suggestion.error("OpenAI-compatible endpoint failed: " + description, meta);
    return SuggestionClientError::generationFailed(description);
}

std::string OpenAICompatibleSuggestionEngine::describe(const OpenAICompatibleAPIFailure& failure) const {
    std::string description = failure.description();
    if (failure.isAuthorizationRefused() && apiKeyProblemProvider_) {
        if (auto problem = apiKeyProblemProvider_()) description += " " + *problem;
    }
    return description;
}

void OpenAICompatibleSuggestionEngine::generateSuggestion(const SuggestionRequest& request,
                                                          SuggestionPartialHandler onPartial,
                                                          SuggestionCompletionHandler completion,
                                                          platform::CancellationToken cancellation) {
    auto meta = engines::baseMetadata(request.requestID, kOpenAICompatibleEngine);
    platform::MonotonicTime start = clock_.now();

    auto configuration = configurationProvider_();
    if (!configuration) return completion(std::unexpected(failureFor(configuration.error(), meta)));
    auto apiKey = apiKeyProvider_();
    if (!apiKey) return completion(std::unexpected(failureFor(apiKey.error(), meta)));

    // One copy of the request serves the partials and the final answer.
    auto shared = std::make_shared<const SuggestionRequest>(request);
    std::function<void(const std::string&)> partialHandler;
    if (onPartial) {
        partialHandler = [this, owner = lifetime_.handle(), shared, start, onPartial = std::move(onPartial),
                          cancellation](const std::string& accumulated) {
            if (!owner.isAlive() || cancellation.isCancelled()) return;
            auto filtered = SuggestionTextNormalizer::normalize(accumulated, *shared, {});
            if (filtered.text.empty()) return;
            onPartial(SuggestionResult{shared->generation, accumulated, std::move(filtered.text),
                                       engines::secondsSince(clock_, start), std::nullopt, false});
        };
    }

    const std::string& model = configuration->modelName();
    if (loggers_.suggestion.enabled(platform::LogLevel::debug)) {
        auto m = meta;
        m.emplace_back("model", model);
        m.emplace_back("api_mode", std::string(rawValue(configuration->apiMode())));
        m.emplace_back("prompt_bytes", request.promptByteCount());
        m.emplace_back("max_tokens", request.maxPredictionTokens);
        loggers_.suggestion.debug("OpenAI-compatible endpoint generating", std::move(m));
    }

    client_.streamCompletion(
        *configuration, *apiKey, request.prompt, request.maxPredictionTokens, request.temperature, request.topP,
        std::move(partialHandler), cancellation,
        lifetime_.bind([this, shared, start, meta, model, cancellation, completion = std::move(completion),
                        used = *configuration,
                        key = *apiKey](std::expected<std::string, OpenAICompatibleAPIFailure> raw) {
            const bool cancelled = cancellation.isCancelled() ||
                                   (!raw && (raw.error().kind == OpenAICompatibleAPIFailure::Kind::cancelled ||
                                             raw.error().isTransferCancelled()));
            if (requestOutcomeObserver_ && !cancelled)
                requestOutcomeObserver_(used, key, raw ? std::nullopt : std::optional(describe(raw.error())));
            if (!raw) return completion(std::unexpected(failureFor(raw.error(), meta)));
            if (cancellation.isCancelled())
                return completion(std::unexpected(failureFor(OpenAICompatibleAPIFailure::cancelled(), meta)));

            auto filtered = SuggestionTextNormalizer::normalize(*raw, *shared, {});
            double latency = engines::secondsSince(clock_, start);
            std::int64_t latencyMs = engines::roundedMilliseconds(latency);
            std::optional<std::string> reason;
            if (filtered.suppressionReason) reason = std::string(rawValue(*filtered.suppressionReason));
            if (loggers_.suggestion.enabled(platform::LogLevel::debug)) {
                auto m = meta;
                m.emplace_back("model", model);
                m.emplace_back("raw_chars", platform::text::graphemeCount(*raw));
                m.emplace_back("normalized_chars", platform::text::graphemeCount(filtered.text));
                m.emplace_back("suppression_reason", reason.value_or("none"));
                m.emplace_back("latency_ms", latencyMs);
                loggers_.suggestion.debug("OpenAI-compatible endpoint generated", std::move(m));
            }
            if (loggers_.llmIO.enabled(platform::LogLevel::debug)) {
                auto m = meta;
                m.emplace_back("model", model);
                m.emplace_back("prompt", shared->prompt);
                m.emplace_back("completion_raw", *raw);
                m.emplace_back("completion_normalized", filtered.text);
                m.emplace_back("suppression_reason", reason.value_or("none"));
                m.emplace_back("latency_ms", latencyMs);
                // Carries the user's text: owner-only log files only.
                loggers_.llmIO.debug(platform::LogMessage::userText("OpenAI-compatible endpoint generation"),
                                     std::move(m));
            }
            completion(SuggestionResult{shared->generation, std::move(*raw), std::move(filtered.text), latency,
                                        std::move(reason), false});
        }));
}

void OpenAICompatibleSuggestionEngine::prewarm(const SuggestionRequest&) { prewarm(std::function<void()>()); }

void OpenAICompatibleSuggestionEngine::prewarm(std::function<void()> finished) {
    auto done = [&finished] {
        if (finished) finished();
    };
    auto configuration = configurationProvider_();
    if (!configuration) {
        loggers_.runtime.warning("Default Ollama preload configuration failed: " + configuration.error().description());
        return done();
    }
    if (!configuration->ollamaPreloadURL()) return done();
    auto apiKey = apiKeyProvider_();
    if (!apiKey) {
        loggers_.runtime.warning("Default Ollama preload configuration failed: " + apiKey.error().description());
        return done();
    }
    auto operation = [this, owner = lifetime_.handle(), configuration = *configuration,
                      apiKey = *apiKey](std::function<void()> operationDone) {
        // Nothing cancels a flight: its own token is never cancelled.
        client_.preloadOllamaModel(
            configuration, apiKey, platform::CancellationToken(),
            [this, owner, model = configuration.modelName(),
             operationDone = std::move(operationDone)](std::expected<bool, OpenAICompatibleAPIFailure> outcome) {
                if (owner.isAlive()) {
                    if (outcome) {
                        loggers_.runtime.info("Preloaded default Ollama model", {{"model", model}});
                    } else if (outcome.error().kind != OpenAICompatibleAPIFailure::Kind::cancelled) {
                        loggers_.runtime.warning("Default Ollama model preload failed: " +
                                                 outcome.error().description());
                    }
                }
                operationDone();
            });
    };
    preloadWorkController_.preload(configuration->modelName(), std::move(operation), std::move(finished));
}

}  // namespace dravel
