#pragma once

// The endpoint engine's two providers, and the router's endpoint-model-name
// provider, over the settings model and the credential store, as the
// composition root builds them.

#include "Dravel/engines/OpenAICompatibleCredentialStore.h"
#include "Dravel/engines/OpenAICompatibleSuggestionEngine.h"

#include <functional>
#include <optional>
#include <string>

namespace dravel {

class SuggestionSettingsModel;

// Gives the settings model while it exists, null once it is gone.
using SettingsModelLookup = std::function<const SuggestionSettingsModel*()>;

// The settings' endpoint configuration; the client's invalid-response error
// once the settings model is gone.
OpenAICompatibleSuggestionEngine::ConfigurationProvider makeEndpointConfigurationProvider(SettingsModelLookup settings);
// The stored key (its failure passed on); no key once the store is gone.
OpenAICompatibleSuggestionEngine::APIKeyProvider makeEndpointAPIKeyProvider(
    std::function<OpenAICompatibleCredentialStoring*()> store);
// `openAICompatibleModelName` when not empty, else none.
std::function<std::optional<std::string>()> makeEndpointModelNameProvider(SettingsModelLookup settings);

}  // namespace dravel
