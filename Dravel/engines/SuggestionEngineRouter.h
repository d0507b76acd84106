#pragma once

// Picks the engine for every request from the selected-engine setting read
// at the start of the call, keeps typing history away from endpoints, falls
// back from the on-device model to the local model when the on-device model
// rejects the language, and records latency and quality counters.

#include "Dravel/engines/SuggestionGenerating.h"
#include "Dravel/engines/SuggestionMetricsRecording.h"
#include "Dravel/settings/SuggestionEnumerations.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Clock.h"

#include <functional>
#include <optional>
#include <string>

namespace dravel {

class SuggestionSettingsModel;

// The three settings the router reads at the time of use.
struct SuggestionRouterSettings {
    std::function<SuggestionEngineKind()> selectedEngine;
    std::function<bool()> isAppleLanguageFallbackEnabled;
    std::function<bool()> isPerformanceTrackingEnabled;

    // Over the live settings model, which must outlive the router.
    static SuggestionRouterSettings from(const SuggestionSettingsModel& settings);
};

class SuggestionEngineRouter final : public SuggestionGenerating {
public:
    using ModelNameProvider = std::function<std::optional<std::string>()>;

    SuggestionEngineRouter(SuggestionRouterSettings suggestionSettings, SuggestionGenerating& foundationModelEngine,
                           SuggestionGenerating& llamaEngine, SuggestionGenerating& openAICompatibleEngine,
                           PerformanceMetricsRecording& performanceMetricsStore,
                           SuggestionQualityMetricsRecording& qualityMetricsStore,
                           ModelNameProvider llamaModelNameProvider, ModelNameProvider endpointModelNameProvider,
                           const platform::Clock& clock,
                           platform::Logger logger = platform::Logger("com.dravel.suggestion"));

    using SuggestionGenerating::generateSuggestion;
    void generateSuggestion(const SuggestionRequest& request, SuggestionPartialHandler onPartial,
                            SuggestionCompletionHandler completion,
                            platform::CancellationToken cancellation) override;
    void discardCachedState() override;
    void prewarm(const SuggestionRequest& request) override;

    static std::string_view logLabel(SuggestionEngineKind kind);

private:
    void runLocal(const SuggestionRequest& request, SuggestionPartialHandler onPartial,
                  SuggestionCompletionHandler completion, platform::CancellationToken cancellation);
    void recordMetrics(const std::string& modelName, const SuggestionResult& result);

    SuggestionRouterSettings settings_;
    SuggestionGenerating& foundationModelEngine_;
    SuggestionGenerating& llamaEngine_;
    SuggestionGenerating& openAICompatibleEngine_;
    PerformanceMetricsRecording& performanceMetricsStore_;
    SuggestionQualityMetricsRecording& qualityMetricsStore_;
    ModelNameProvider llamaModelNameProvider_;
    ModelNameProvider endpointModelNameProvider_;
    const platform::Clock& clock_;
    platform::Logger logger_;
};

// Stands in the on-device slot where that engine cannot run.
class UnavailableSuggestionEngine final : public SuggestionGenerating {
public:
    explicit UnavailableSuggestionEngine(std::string message,
                                         platform::Logger logger = platform::Logger("com.dravel.suggestion"))
        : message_(std::move(message)), logger_(std::move(logger)) {}

    using SuggestionGenerating::generateSuggestion;
    void generateSuggestion(const SuggestionRequest& request, SuggestionPartialHandler onPartial,
                            SuggestionCompletionHandler completion,
                            platform::CancellationToken cancellation) override;
    void discardCachedState() override {}
    void prewarm(const SuggestionRequest&) override {}

    const std::string& message() const { return message_; }

private:
    std::string message_;
    platform::Logger logger_;
};

}  // namespace dravel
