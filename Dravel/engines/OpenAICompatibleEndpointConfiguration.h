#pragma once

// The validated, normalised description of the OpenAI-compatible endpoint:
// where the server is, which model to ask for, which request style to use and
// how far away the server lies. Never stored: built afresh from the settings
// whenever one is needed.

#include "Dravel/settings/SuggestionEnumerations.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

class SuggestionSettingsModel;

enum class OpenAICompatibleHostScope { loopback, localNetwork, publicInternet };
std::string_view toString(OpenAICompatibleHostScope scope);

// Why an endpoint cannot be used.
struct OpenAICompatibleEndpointError {
    enum class Case { invalidBaseURL, insecurePublicHTTP, emptyModelName };
    Case kind = Case::invalidBaseURL;

    static OpenAICompatibleEndpointError invalidBaseURL() { return {Case::invalidBaseURL}; }
    static OpenAICompatibleEndpointError insecurePublicHTTP() { return {Case::insecurePublicHTTP}; }
    static OpenAICompatibleEndpointError emptyModelName() { return {Case::emptyModelName}; }

    std::string description() const;
    friend bool operator==(const OpenAICompatibleEndpointError&, const OpenAICompatibleEndpointError&) = default;
};

// One model as a server lists it.
struct OpenAICompatibleModelOption {
    std::string id;
    friend bool operator==(const OpenAICompatibleModelOption&, const OpenAICompatibleModelOption&) = default;
};

// An absolute http(s) URL split into the parts the endpoint uses. Only
// URLs without user, password, query and fragment are ever held here.
struct EndpointURL {
    std::string scheme;  // lower case
    std::string host;    // as typed; an IPv6 literal keeps its brackets
    std::optional<std::string> port;
    std::string path;

    std::string absoluteString() const;
    // The path text appended as further path components, one "/" between.
    std::string appendingPath(std::string_view component) const;
    friend bool operator==(const EndpointURL&, const EndpointURL&) = default;
};

class OpenAICompatibleEndpointConfiguration {
public:
    // The validating constructor.
    static std::expected<OpenAICompatibleEndpointConfiguration, OpenAICompatibleEndpointError> make(
        std::string_view baseURLString, std::string_view modelName, OpenAICompatibleAPIMode apiMode);

    const EndpointURL& baseURL() const { return baseURL_; }
    const std::string& modelName() const { return modelName_; }
    OpenAICompatibleAPIMode apiMode() const { return apiMode_; }
    OpenAICompatibleHostScope hostScope() const { return hostScope_; }

    // The local Ollama server's "/api/generate", only for its default address.
    std::optional<std::string> ollamaPreloadURL() const;

    static std::optional<std::string> resolvedModelName(std::string_view configuredName,
                                                        const std::vector<OpenAICompatibleModelOption>& options);

    // The scope of a host name or address literal (brackets allowed).
    static OpenAICompatibleHostScope classifyHost(std::string_view host);
    // The scope of an address a connection was made to ("10.0.0.1", "::1");
    // host names are public here.
    static OpenAICompatibleHostScope classifyAddress(std::string_view address);

    friend bool operator==(const OpenAICompatibleEndpointConfiguration&,
                           const OpenAICompatibleEndpointConfiguration&) = default;

    // A configuration built from parts already known to be valid (tests).
    OpenAICompatibleEndpointConfiguration(EndpointURL baseURL, std::string modelName, OpenAICompatibleAPIMode apiMode,
                                          OpenAICompatibleHostScope hostScope)
        : baseURL_(std::move(baseURL)), modelName_(std::move(modelName)), apiMode_(apiMode), hostScope_(hostScope) {}

private:
    EndpointURL baseURL_;
    std::string modelName_;
    OpenAICompatibleAPIMode apiMode_ = OpenAICompatibleAPIMode::chatCompletions;
    OpenAICompatibleHostScope hostScope_ = OpenAICompatibleHostScope::publicInternet;
};

// The settings model's endpoint configuration: its three raw endpoint
// settings through the validating constructor.
std::expected<OpenAICompatibleEndpointConfiguration, OpenAICompatibleEndpointError> makeEndpointConfiguration(
    const SuggestionSettingsModel& settings);

}  // namespace dravel
