#pragma once

// The one HTTP client for servers that speak the OpenAI-compatible API:
// the model list, streamed completions as server-sent events, and the local
// Ollama server's preload. It never reads settings or the credential store:
// the configuration and the key come with every call. Transfers run on the
// HTTP facility's executor; every callback here is called on the main loop.

#include "Dravel/engines/OpenAICompatibleEndpointConfiguration.h"
#include "Platform/http/HTTPClient.h"
#include "Platform/runloop/Cancellation.h"
#include "Platform/runloop/RunLoop.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// The client's own failures.
struct OpenAICompatibleClientError {
    enum class Case { server, streamError, invalidResponse, malformedResponse, invalidAPIKey, keyNeedsSecureTransport };
    Case kind = Case::invalidResponse;
    std::int64_t statusCode = 0;  // `server`
    std::string message;          // `streamError`

    static OpenAICompatibleClientError server(std::int64_t status) { return {Case::server, status, {}}; }
    static OpenAICompatibleClientError streamError(std::string text) { return {Case::streamError, 0, std::move(text)}; }
    static OpenAICompatibleClientError invalidResponse() { return {Case::invalidResponse, 0, {}}; }
    static OpenAICompatibleClientError malformedResponse() { return {Case::malformedResponse, 0, {}}; }
    // A key holding a line break or another control character: never put
    // into a header.
    static OpenAICompatibleClientError invalidAPIKey() { return {Case::invalidAPIKey, 0, {}}; }
    // A key for a plain-HTTP server that is not on this machine: the key
    // would cross the network unencrypted, so no request is sent.
    static OpenAICompatibleClientError keyNeedsSecureTransport() { return {Case::keyNeedsSecureTransport, 0, {}}; }

    std::string description() const;
    friend bool operator==(const OpenAICompatibleClientError&, const OpenAICompatibleClientError&) = default;
};

// Anything a call of the client can fail with.
struct OpenAICompatibleAPIFailure {
    enum class Kind {
        cancelled,  // the caller's token, noticed between stream lines
        transport,  // the HTTP facility's error (its code `cancelled` for a cancelled transfer)
        client,     // OpenAICompatibleClientError
        endpoint,   // OpenAICompatibleEndpointError
        decoding,   // the model list did not decode
        other,      // a failure of a caller's provider (the credential store), with its description
    };
    Kind kind = Kind::client;
    std::optional<platform::HTTPError> transport;
    OpenAICompatibleClientError client;
    OpenAICompatibleEndpointError endpoint;
    std::string detailDescription;  // `decoding` and `other`

    static OpenAICompatibleAPIFailure cancelled() { return {Kind::cancelled, std::nullopt, {}, {}, {}}; }
    static OpenAICompatibleAPIFailure fromTransport(platform::HTTPError error) {
        return {Kind::transport, std::move(error), {}, {}, {}};
    }
    static OpenAICompatibleAPIFailure fromClient(OpenAICompatibleClientError error) {
        return {Kind::client, std::nullopt, std::move(error), {}, {}};
    }
    static OpenAICompatibleAPIFailure fromEndpoint(OpenAICompatibleEndpointError error) {
        return {Kind::endpoint, std::nullopt, {}, error, {}};
    }
    static OpenAICompatibleAPIFailure decoding(std::string text) { return {Kind::decoding, std::nullopt, {}, {}, std::move(text)}; }
    static OpenAICompatibleAPIFailure other(std::string text) { return {Kind::other, std::nullopt, {}, {}, std::move(text)}; }

    // The endpoint refused the request for want of credentials (HTTP 401 or 403).
    bool isAuthorizationRefused() const {
        return kind == Kind::client && client.kind == OpenAICompatibleClientError::Case::server &&
               (client.statusCode == 401 || client.statusCode == 403);
    }
    bool isTransferCancelled() const {
        return kind == Kind::transport && transport && transport->code() == platform::HTTPError::Code::cancelled;
    }
    // The user-facing text.
    std::string description() const;
};

// What one line of the event stream means.
struct StreamLineEvent {
    enum class Kind { text, error, ignored, done };
    Kind kind = Kind::ignored;
    std::string value;  // the piece of text, or the server's error message
    friend bool operator==(const StreamLineEvent&, const StreamLineEvent&) = default;
};

class OpenAICompatibleAPIClient {
public:
    // The fixed text that chat mode puts in front of the prompt.
    static constexpr std::string_view kContinuationInstruction =
        "Continue the text at the end of the context. Reply with only new continuation text; do not repeat or quote "
        "existing text.\n\n";

    using ModelsCompletion =
        std::function<void(std::expected<std::vector<OpenAICompatibleModelOption>, OpenAICompatibleAPIFailure>)>;
    using TextCompletion = std::function<void(std::expected<std::string, OpenAICompatibleAPIFailure>)>;
    using PreloadCompletion = std::function<void(std::expected<bool, OpenAICompatibleAPIFailure>)>;

    // `http` and `runLoop` outlive the client and every call's callbacks.
    OpenAICompatibleAPIClient(platform::HTTPClient& http, platform::RunLoop& runLoop);

    // The server's models, sorted by id (localized, case-insensitive, stable).
    void fetchModels(const OpenAICompatibleEndpointConfiguration& configuration,
                     const std::optional<std::string>& apiKey, platform::CancellationToken cancellation,
                     ModelsCompletion completion);

    // One streamed completion. `onPartial` (may be empty) receives the whole
    // accumulated text after each piece; `completion` the whole text.
    void streamCompletion(const OpenAICompatibleEndpointConfiguration& configuration,
                          const std::optional<std::string>& apiKey, std::string_view prompt, std::int64_t maxTokens,
                          double temperature, double topP, std::function<void(const std::string&)> onPartial,
                          platform::CancellationToken cancellation, TextCompletion completion);

    // Asks the local Ollama server to load the model and hold it; false when
    // the configuration offers no preload and nothing was sent.
    void preloadOllamaModel(const OpenAICompatibleEndpointConfiguration& configuration,
                            const std::optional<std::string>& apiKey, platform::CancellationToken cancellation,
                            PreloadCompletion completion);

    // One line of the event stream; malformedResponse when it does not decode.
    static std::expected<StreamLineEvent, OpenAICompatibleClientError> parseStreamLine(
        std::string_view line, OpenAICompatibleAPIMode apiMode);

    // The request bodies, as sent.
    static std::string completionRequestBody(std::string_view model, std::string_view prompt, std::int64_t maxTokens,
                                             double temperature, double topP);
    static std::string chatCompletionRequestBody(std::string_view model, std::string_view prompt,
                                                 std::int64_t maxTokens, double temperature, double topP);
    static std::string ollamaPreloadRequestBody(std::string_view model);

    // The "Authorization" value for a key: none for an absent or blank key,
    // invalidAPIKey for a key with a control character or line break inside.
    static std::expected<std::optional<std::string>, OpenAICompatibleClientError> authorizationValue(
        const std::optional<std::string>& apiKey);

private:
    std::expected<platform::HTTPRequest, OpenAICompatibleAPIFailure> makeRequest(
        const OpenAICompatibleEndpointConfiguration& configuration, const std::optional<std::string>& apiKey,
        std::string url, std::string method, platform::Duration timeout,
        const std::shared_ptr<std::atomic<bool>>& refusedConnection) const;

    platform::HTTPClient& http_;
    platform::RunLoop& runLoop_;
};

}  // namespace dravel
