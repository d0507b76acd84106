#include "Dravel/engines/SuggestionEngineRouter.h"

#include "Dravel/engines/EngineSupport.h"
#include "Dravel/settings/SuggestionSettingsModel.h"

namespace dravel {

SuggestionRouterSettings SuggestionRouterSettings::from(const SuggestionSettingsModel& settings) {
    return {[&settings] { return settings.selectedEngine().get(); },
            [&settings] { return settings.isAppleLanguageFallbackEnabled().get(); },
            [&settings] { return settings.isPerformanceTrackingEnabled().get(); }};
}

std::string_view SuggestionEngineRouter::logLabel(SuggestionEngineKind kind) {
    switch (kind) {
        case SuggestionEngineKind::appleIntelligence: return "apple_intelligence";
        case SuggestionEngineKind::llamaOpenSource: return "llama";
        case SuggestionEngineKind::openAICompatible: return "openai_compatible";
    }
    return "llama";
}

SuggestionEngineRouter::SuggestionEngineRouter(SuggestionRouterSettings suggestionSettings,
                                               SuggestionGenerating& foundationModelEngine,
                                               SuggestionGenerating& llamaEngine,
                                               SuggestionGenerating& openAICompatibleEngine,
                                               PerformanceMetricsRecording& performanceMetricsStore,
                                               SuggestionQualityMetricsRecording& qualityMetricsStore,
                                               ModelNameProvider llamaModelNameProvider,
                                               ModelNameProvider endpointModelNameProvider,
                                               const platform::Clock& clock, platform::Logger logger)
    : settings_(std::move(suggestionSettings)),
      foundationModelEngine_(foundationModelEngine),
      llamaEngine_(llamaEngine),
      openAICompatibleEngine_(openAICompatibleEngine),
      performanceMetricsStore_(performanceMetricsStore),
      qualityMetricsStore_(qualityMetricsStore),
      llamaModelNameProvider_(std::move(llamaModelNameProvider)),
      endpointModelNameProvider_(std::move(endpointModelNameProvider)),
      clock_(clock),
      logger_(std::move(logger)) {}

namespace {
SuggestionResult withheldResult(const SuggestionRequest& request, const char* reason) {
    return SuggestionResult{request.generation, {}, {}, 0, std::string(reason), false};
}
}  // namespace

void SuggestionEngineRouter::recordMetrics(const std::string& modelName, const SuggestionResult& result) {
    if (settings_.isPerformanceTrackingEnabled())
        performanceMetricsStore_.record(modelName, engines::roundedMilliseconds(result.latency), clock_.wallNow());
    qualityMetricsStore_.recordGenerated();
    if (result.suppressionReason) qualityMetricsStore_.recordSuppressed(*result.suppressionReason);
}

void SuggestionEngineRouter::runLocal(const SuggestionRequest& request, SuggestionPartialHandler onPartial,
                                      SuggestionCompletionHandler completion,
                                      platform::CancellationToken cancellation) {
    llamaEngine_.generateSuggestion(
        request, std::move(onPartial),
        [this, completion = std::move(completion)](SuggestionGenerationOutcome outcome) {
            if (outcome) {
                std::optional<std::string> name = llamaModelNameProvider_ ? llamaModelNameProvider_() : std::nullopt;
                recordMetrics(name.value_or("Llama"), *outcome);
            }
            completion(std::move(outcome));
        },
        std::move(cancellation));
}

void SuggestionEngineRouter::generateSuggestion(const SuggestionRequest& request, SuggestionPartialHandler onPartial,
                                                SuggestionCompletionHandler completion,
                                                platform::CancellationToken cancellation) {
    auto meta = engines::baseMetadata(request.requestID, logLabel(settings_.selectedEngine()));
    switch (settings_.selectedEngine()) {
        case SuggestionEngineKind::llamaOpenSource:
            logger_.debug("Routing to open-source llama engine", meta);
            return runLocal(request, std::move(onPartial), std::move(completion), std::move(cancellation));

        case SuggestionEngineKind::openAICompatible:
            if (!request.historyExamples.empty()) {
                logger_.info("Withheld a request carrying typing history from the endpoint", meta);
                return completion(withheldResult(request, "historyWithheldFromEndpoint"));
            }
            logger_.debug("Routing to OpenAI-compatible endpoint", meta);
            return openAICompatibleEngine_.generateSuggestion(
                request, std::move(onPartial),
                [this, completion = std::move(completion)](SuggestionGenerationOutcome outcome) {
                    if (outcome) {
                        std::optional<std::string> name =
                            endpointModelNameProvider_ ? endpointModelNameProvider_() : std::nullopt;
                        recordMetrics(name.value_or("Local Endpoint"), *outcome);
                    }
                    completion(std::move(outcome));
                },
                std::move(cancellation));

        case SuggestionEngineKind::appleIntelligence: break;
    }

    logger_.debug("Routing to Apple Intelligence engine", meta);
    auto partial = onPartial;
    foundationModelEngine_.generateSuggestion(
        request, std::move(onPartial),
        [this, request, partial = std::move(partial), completion = std::move(completion), cancellation,
         meta](SuggestionGenerationOutcome outcome) mutable {
            if (outcome) {
                recordMetrics("Apple Intelligence", *outcome);
                return completion(std::move(outcome));
            }
            if (outcome.error().kind != SuggestionClientError::Case::unsupportedLanguageOrLocale)
                return completion(std::move(outcome));
            std::string message = outcome.error().message;
            if (settings_.isAppleLanguageFallbackEnabled()) {
                auto m = meta;
                m.emplace_back("fallback_engine", "llama");
                m.emplace_back("reason", message);
                logger_.info("Apple Intelligence unsupported for locale, falling back to open-source: " + message,
                             std::move(m));
                return runLocal(request, std::move(partial),
                                [message, completion = std::move(completion)](SuggestionGenerationOutcome local) {
                                    if (local || local.error().isCancelled()) return completion(std::move(local));
                                    completion(std::unexpected(SuggestionClientError::unavailable(
                                        message + " Open Source fallback also failed: " +
                                        local.error().description())));
                                },
                                std::move(cancellation));
            }
            auto m = meta;
            m.emplace_back("reason", message);
            logger_.info("Apple Intelligence unsupported for locale; fallback is turned off", std::move(m));
            qualityMetricsStore_.recordGenerated();
            qualityMetricsStore_.recordSuppressed("appleLanguageUnsupported");
            completion(withheldResult(request, "appleLanguageUnsupported"));
        },
        cancellation);
}

void SuggestionEngineRouter::discardCachedState() {
    foundationModelEngine_.discardCachedState();
    llamaEngine_.discardCachedState();
    openAICompatibleEngine_.discardCachedState();
}

void SuggestionEngineRouter::prewarm(const SuggestionRequest& request) {
    switch (settings_.selectedEngine()) {
        case SuggestionEngineKind::appleIntelligence: return foundationModelEngine_.prewarm(request);
        case SuggestionEngineKind::llamaOpenSource: return llamaEngine_.prewarm(request);
        case SuggestionEngineKind::openAICompatible: return openAICompatibleEngine_.prewarm(request);
    }
}

void UnavailableSuggestionEngine::generateSuggestion(const SuggestionRequest&, SuggestionPartialHandler,
                                                     SuggestionCompletionHandler completion,
                                                     platform::CancellationToken) {
    logger_.warning("Engine unavailable: " + message_);
    completion(std::unexpected(SuggestionClientError::unavailable(message_)));
}

}  // namespace dravel
