#pragma once

#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/ui/Node.h"
#include "Platform/ui/ViewHost.h"

#include <optional>
#include <string>

namespace dravel {

class OpenAICompatibleConnectionModel;
class OpenAICompatibleCredentialStoring;
class SuggestionSettingsModel;

// The API key as the engine and model pane holds it: the text of the key
// field, whether the user changed it since it was loaded, and the last
// Keychain failure. Only a key the user changed is ever written back, so a
// failed read never turns into the deletion of the stored key.
struct EndpointKeyDraft {
    platform::ui::State<std::string> text;
    platform::ui::State<bool> edited;
    platform::ui::State<std::optional<std::string>> credentialError;
};

// The "Connection" and "Model" sections of the engine and model pane while
// the endpoint engine is selected, and the routines that move the key
// between the pane and the Keychain and connect to the server.
struct EndpointSectionsView {
    static constexpr const char* ollamaDefaultURL = "http://127.0.0.1:11434/v1";

    SettingsWindowServices& services;
    EndpointKeyDraft key;

    platform::ui::Node connectionSection() const;
    platform::ui::Node modelSection() const;

    // The key field's text from the Keychain; a failure keeps the text and shows
    // why, as does a load that found no keychain to read from.
    static void loadEndpointAPIKey(OpenAICompatibleCredentialStoring& store, const EndpointKeyDraft& key);
    // Empties the field and deletes the stored key.
    static void clearEndpointAPIKey(SuggestionSettingsModel& settings, OpenAICompatibleCredentialStoring& store,
                                    const EndpointKeyDraft& key);
    // Saves a changed key, checks the address and asks the server for its
    // models. The configured model is filled in from the list only while it
    // is empty; an identifier the user entered is never replaced.
    static void connectEndpoint(SuggestionSettingsModel& settings, OpenAICompatibleConnectionModel& connection,
                                OpenAICompatibleCredentialStoring& store, const EndpointKeyDraft& key);

    // An empty model name takes the first model the server lists.
    static void adoptServedModel(SuggestionSettingsModel& settings, const OpenAICompatibleConnectionModel& connection);

    // The endpoint address as the status row reads it out: the normalised
    // base URL, else the typed address without any user name or password,
    // else "No endpoint configured".
    static std::string endpointAddressText(const SuggestionSettingsModel& settings);
    // The privacy notice for the configured server, if any.
    static std::optional<std::string> privacyNotice(const SuggestionSettingsModel& settings);
};

}  // namespace dravel
