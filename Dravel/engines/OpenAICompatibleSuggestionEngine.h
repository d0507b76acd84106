#pragma once

// The completion engine over an OpenAI-compatible HTTP server. It holds no
// endpoint settings and no key: both are read afresh for every generation
// through the providers, so a change in the settings takes effect with the
// next request. Its prewarm preloads the model into a local Ollama server.

#include "Dravel/engines/OllamaPreloadWorkController.h"
#include "Dravel/engines/OpenAICompatibleAPIClient.h"
#include "Dravel/engines/SuggestionGenerating.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Lifetime.h"

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace dravel {

// Where the endpoint engine writes.
struct OpenAICompatibleEngineLoggers {
    platform::Logger suggestion = platform::Logger("com.dravel.suggestion");
    platform::Logger llmIO = platform::Logger("com.dravel.llm-io");
    platform::Logger runtime = platform::Logger("com.dravel.runtime");
};

class OpenAICompatibleSuggestionEngine final : public SuggestionGenerating {
public:
    // The current endpoint configuration; an endpoint error for invalid settings.
    using ConfigurationProvider =
        std::function<std::expected<OpenAICompatibleEndpointConfiguration, OpenAICompatibleAPIFailure>()>;
    // The current key (absent: no key), or why it could not be read.
    using APIKeyProvider = std::function<std::expected<std::optional<std::string>, OpenAICompatibleAPIFailure>()>;

    using Loggers = OpenAICompatibleEngineLoggers;

    OpenAICompatibleSuggestionEngine(OpenAICompatibleAPIClient& client, ConfigurationProvider configurationProvider,
                                     APIKeyProvider apiKeyProvider, const platform::Clock& clock,
                                     Loggers loggers = Loggers());
    ~OpenAICompatibleSuggestionEngine() override;

    using SuggestionGenerating::generateSuggestion;
    void generateSuggestion(const SuggestionRequest& request, SuggestionPartialHandler onPartial,
                            SuggestionCompletionHandler completion,
                            platform::CancellationToken cancellation) override;
    void discardCachedState() override {}
    void prewarm(const SuggestionRequest& request) override;
    // The prewarm, with a callback when it has finished (tests, tools).
    void prewarm(std::function<void()> finished);

    const OllamaPreloadWorkController& preloadWorkController() const { return preloadWorkController_; }

    // Why no key could be read, when none was sent (no keychain); a failure
    // that shows the endpoint needs one (HTTP 401 or 403) says so.
    void setAPIKeyProblemProvider(std::function<std::optional<std::string>()> provider) {
        apiKeyProblemProvider_ = std::move(provider);
    }

    // Told on the main thread how each request that reached the endpoint
    // ended: with the configuration and key it used, and no failure when
    // text came back, else the failure's description. Cancelled requests
    // and settings that never made a request are not told.
    using RequestOutcomeObserver =
        std::function<void(const OpenAICompatibleEndpointConfiguration& configuration,
                           const std::optional<std::string>& apiKey, const std::optional<std::string>& failure)>;
    void setRequestOutcomeObserver(RequestOutcomeObserver observer) { requestOutcomeObserver_ = std::move(observer); }

private:
    std::string describe(const OpenAICompatibleAPIFailure& failure) const;
    SuggestionClientError failureFor(const OpenAICompatibleAPIFailure& failure, const platform::LogMetadata& meta);

    OpenAICompatibleAPIClient& client_;
    ConfigurationProvider configurationProvider_;
    APIKeyProvider apiKeyProvider_;
    std::function<std::optional<std::string>()> apiKeyProblemProvider_;
    RequestOutcomeObserver requestOutcomeObserver_;
    const platform::Clock& clock_;
    Loggers loggers_;
    OllamaPreloadWorkController preloadWorkController_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
