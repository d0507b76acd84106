#include "Dravel/engines/EndpointServiceProviders.h"

#include "Dravel/settings/SuggestionSettingsModel.h"

namespace dravel {

OpenAICompatibleSuggestionEngine::ConfigurationProvider makeEndpointConfigurationProvider(SettingsModelLookup settings) {
    return [settings = std::move(settings)]()
               -> std::expected<OpenAICompatibleEndpointConfiguration, OpenAICompatibleAPIFailure> {
        const SuggestionSettingsModel* model = settings ? settings() : nullptr;
        if (!model)
            return std::unexpected(
                OpenAICompatibleAPIFailure::fromClient(OpenAICompatibleClientError::invalidResponse()));
        auto configuration = makeEndpointConfiguration(*model);
        if (!configuration) return std::unexpected(OpenAICompatibleAPIFailure::fromEndpoint(configuration.error()));
        return std::move(*configuration);
    };
}

OpenAICompatibleSuggestionEngine::APIKeyProvider makeEndpointAPIKeyProvider(
    std::function<OpenAICompatibleCredentialStoring*()> store) {
    return [store = std::move(store)]() -> std::expected<std::optional<std::string>, OpenAICompatibleAPIFailure> {
        OpenAICompatibleCredentialStoring* credentials = store ? store() : nullptr;
        if (!credentials) return std::optional<std::string>();
        auto key = credentials->loadAPIKey();
        if (!key) return std::unexpected(OpenAICompatibleAPIFailure::other(key.error().description()));
        return std::move(*key);
    };
}

std::function<std::optional<std::string>()> makeEndpointModelNameProvider(SettingsModelLookup settings) {
    return [settings = std::move(settings)]() -> std::optional<std::string> {
        const SuggestionSettingsModel* model = settings ? settings() : nullptr;
        if (!model || model->openAICompatibleModelName().get().empty()) return std::nullopt;
        return model->openAICompatibleModelName().get();
    };
}

}  // namespace dravel
