#include "Dravel/engines/OpenAICompatibleAPIClient.h"

#include "Platform/foundation/Json.h"
#include "Platform/foundation/Text.h"
#include "Platform/http/RunLoopDelivery.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace dravel {

namespace text = platform::text;
using platform::HTTPError;
using platform::HTTPRequest;
using platform::HTTPResponse;
using platform::HTTPResponseHead;

std::string OpenAICompatibleClientError::description() const {
    switch (kind) {
        case Case::server: return "The endpoint returned HTTP " + std::to_string(statusCode) + ".";
        case Case::streamError: return "The endpoint reported an error: " + message;
        case Case::invalidResponse: return "The endpoint returned an invalid HTTP response.";
        case Case::malformedResponse: return "The endpoint returned an invalid OpenAI-compatible response.";
        case Case::invalidAPIKey:
            return "The endpoint API key contains a line break or control character. Enter the key again.";
        case Case::keyNeedsSecureTransport:
            return "An API key is only sent over HTTPS or to a server on this Mac. Use an https address for this "
                   "server, or clear the key.";
    }
    return {};
}

std::string OpenAICompatibleAPIFailure::description() const {
    switch (kind) {
        case Kind::cancelled: return "Generation was cancelled.";
        case Kind::transport: return transport ? transport->description() : std::string();
        case Kind::client: return client.description();
        case Kind::endpoint: return endpoint.description();
        case Kind::decoding:
        case Kind::other: return detailDescription;
    }
    return {};
}

namespace {

constexpr auto kModelsTimeout = std::chrono::seconds(10);
// The completion's time-out bounds the silences and, as a budget, the whole
// generation: a server that keeps sending cannot hold a request for longer.
constexpr auto kCompletionTimeout = std::chrono::seconds(120);
// No event stream of a short completion comes near these.
constexpr std::size_t kCompletionMaxBytes = std::size_t{4} * 1024 * 1024;
constexpr std::size_t kCompletionMaxLineBytes = std::size_t{256} * 1024;
constexpr std::size_t kModelListMaxBytes = std::size_t{8} * 1024 * 1024;
constexpr std::size_t kPreloadMaxBytes = std::size_t{1024} * 1024;

const char* const kDataMissing = "The data couldn't be read because it is missing.";
const char* const kDataIncorrect = "The data couldn't be read because it isn't in the correct format.";

bool isAbsent(const platform::Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null();
}

// An optional string member: absent (or null), a string, or undecodable.
bool optionalString(const platform::Json& object, const char* key, std::optional<std::string>& out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

bool optionalContent(const platform::Json& choice, const char* key, bool& present,
                     std::optional<std::string>& content) {
    auto it = choice.find(key);
    if (it == choice.end() || it->is_null()) return true;
    if (!it->is_object()) return false;
    present = true;
    return optionalString(*it, "content", content);
}

std::expected<std::vector<OpenAICompatibleModelOption>, std::string> decodeModelList(std::string_view body) {
    auto json = platform::parseJson(body);
    if (!json) return std::unexpected(std::string(kDataIncorrect));
    if (!json->is_object()) return std::unexpected(std::string(kDataIncorrect));
    auto data = json->find("data");
    if (data == json->end() || data->is_null()) return std::unexpected(std::string(kDataMissing));
    if (!data->is_array()) return std::unexpected(std::string(kDataIncorrect));
    std::vector<OpenAICompatibleModelOption> models;
    models.reserve(data->size());
    for (const auto& element : *data) {
        if (!element.is_object()) return std::unexpected(std::string(kDataIncorrect));
        auto id = element.find("id");
        if (id == element.end() || id->is_null()) return std::unexpected(std::string(kDataMissing));
        if (!id->is_string()) return std::unexpected(std::string(kDataIncorrect));
        models.push_back({id->get<std::string>()});
    }
    std::stable_sort(models.begin(), models.end(), [](const auto& a, const auto& b) {
        return text::localizedCaseInsensitiveCompare(a.id, b.id) == std::weak_ordering::less;
    });
    return models;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string_view trimSpacesAndTabs(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

OpenAICompatibleAPIClient::OpenAICompatibleAPIClient(platform::HTTPClient& http, platform::RunLoop& runLoop)
    : http_(http), runLoop_(runLoop) {}

std::expected<std::optional<std::string>, OpenAICompatibleClientError> OpenAICompatibleAPIClient::authorizationValue(
    const std::optional<std::string>& apiKey) {
    if (!apiKey) return std::optional<std::string>();
    std::string_view trimmed = text::trimmingWhitespace(*apiKey);
    if (trimmed.empty()) return std::optional<std::string>();
    for (char32_t scalar : text::scalars(trimmed)) {
        if (scalar < 0x20 || scalar == 0x7F || text::contains(text::CharacterSet::controlCharacters, scalar) ||
            text::contains(text::CharacterSet::newlines, scalar))
            return std::unexpected(OpenAICompatibleClientError::invalidAPIKey());
    }
    return std::optional<std::string>("Bearer " + std::string(trimmed));
}

std::string OpenAICompatibleAPIClient::completionRequestBody(std::string_view model, std::string_view prompt,
                                                             std::int64_t maxTokens, double temperature, double topP) {
    platform::OrderedJson body;
    body["model"] = model;
    body["prompt"] = prompt;
    body["stream"] = true;
    body["temperature"] = temperature;
    body["max_tokens"] = maxTokens;
    body["top_p"] = topP;
    return body.dump(-1, ' ', false, platform::OrderedJson::error_handler_t::replace);
}

std::string OpenAICompatibleAPIClient::chatCompletionRequestBody(std::string_view model, std::string_view prompt,
                                                                 std::int64_t maxTokens, double temperature,
                                                                 double topP) {
    std::string content;
    content.reserve(kContinuationInstruction.size() + prompt.size());
    content += kContinuationInstruction;
    content += prompt;
    platform::OrderedJson message;
    message["role"] = "user";
    message["content"] = std::move(content);
    platform::OrderedJson body;
    body["model"] = model;
    body["messages"] = platform::OrderedJson::array({std::move(message)});
    body["stream"] = true;
    body["temperature"] = temperature;
    body["max_tokens"] = maxTokens;
    body["top_p"] = topP;
    body["reasoning_effort"] = "none";
    return body.dump(-1, ' ', false, platform::OrderedJson::error_handler_t::replace);
}

std::string OpenAICompatibleAPIClient::ollamaPreloadRequestBody(std::string_view model) {
    platform::OrderedJson body;
    body["model"] = model;
    body["prompt"] = "";
    body["stream"] = false;
    body["keep_alive"] = static_cast<std::int64_t>(-1);
    return body.dump(-1, ' ', false, platform::OrderedJson::error_handler_t::replace);
}

std::expected<StreamLineEvent, OpenAICompatibleClientError> OpenAICompatibleAPIClient::parseStreamLine(
    std::string_view line, OpenAICompatibleAPIMode apiMode) {
    using Event = StreamLineEvent;
    std::string_view trimmed = text::trimmingWhitespace(line);
    if (trimmed.empty()) return Event{};
    if (startsWith(trimmed, ":") || startsWith(trimmed, "event:") || startsWith(trimmed, "id:") ||
        startsWith(trimmed, "retry:"))
        return Event{};
    std::string_view payload = trimmed;
    if (startsWith(trimmed, "data:")) payload = trimSpacesAndTabs(trimmed.substr(5));
    if (payload == "[DONE]") return Event{Event::Kind::done, {}};

    auto malformed = std::unexpected(OpenAICompatibleClientError::malformedResponse());
    auto json = platform::Json::parse(payload.begin(), payload.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return malformed;

    // The error object: present (not null) means it must carry a string message.
    std::optional<std::string> errorMessage;
    if (!isAbsent(json, "error")) {
        const auto& error = json["error"];
        if (!error.is_object()) return malformed;
        auto message = error.find("message");
        if (message == error.end() || !message->is_string()) return malformed;
        errorMessage = message->get<std::string>();
    }
    // The choices: every element must decode, only the first counts.
    std::optional<std::string> candidate;
    bool hasChoice = false;
    if (!isAbsent(json, "choices")) {
        const auto& choices = json["choices"];
        if (!choices.is_array()) return malformed;
        bool first = true;
        for (const auto& choice : choices) {
            if (!choice.is_object()) return malformed;
            std::optional<std::string> textValue;
            bool hasDelta = false;
            bool hasMessage = false;
            std::optional<std::string> deltaContent;
            std::optional<std::string> messageContent;
            if (!optionalString(choice, "text", textValue)) return malformed;
            if (!optionalContent(choice, "delta", hasDelta, deltaContent)) return malformed;
            if (!optionalContent(choice, "message", hasMessage, messageContent)) return malformed;
            if (first) {
                hasChoice = true;
                if (apiMode == OpenAICompatibleAPIMode::completions) {
                    candidate = std::move(textValue);
                } else if (hasDelta && deltaContent) {
                    candidate = std::move(deltaContent);
                } else if (hasMessage) {
                    candidate = std::move(messageContent);
                }
                first = false;
            }
        }
    }
    if (errorMessage && !errorMessage->empty()) return Event{Event::Kind::error, std::move(*errorMessage)};
    if (!hasChoice) return Event{};
    if (candidate && !candidate->empty()) return Event{Event::Kind::text, std::move(*candidate)};
    return Event{};
}

std::expected<HTTPRequest, OpenAICompatibleAPIFailure> OpenAICompatibleAPIClient::makeRequest(
    const OpenAICompatibleEndpointConfiguration& configuration, const std::optional<std::string>& apiKey,
    std::string url, std::string method, platform::Duration timeout,
    const std::shared_ptr<std::atomic<bool>>& refusedConnection) const {
    auto authorization = authorizationValue(apiKey);
    if (!authorization) return std::unexpected(OpenAICompatibleAPIFailure::fromClient(authorization.error()));
    HTTPRequest request;
    request.url = std::move(url);
    request.method = std::move(method);
    request.timeout = timeout;
    // Redirects to another scheme, host or port are never followed; the 3xx
    // answer is then the response.
    request.redirectPolicy = platform::RedirectPolicy::sameOrigin;
    const bool plainHTTP = configuration.baseURL().scheme == "http";
    const bool sendsKey = authorization->has_value();
    // A key travels in the clear over plain HTTP, so only to this machine.
    if (plainHTTP && sendsKey && configuration.hostScope() != OpenAICompatibleHostScope::loopback)
        return std::unexpected(
            OpenAICompatibleAPIFailure::fromClient(OpenAICompatibleClientError::keyNeedsSecureTransport()));
    if (sendsKey) request.headers.set("Authorization", **authorization);
    if (plainHTTP) {
        // Plain HTTP only to addresses that really are on this machine or the
        // local network (with a key: on this machine), whatever the host name
        // resolved to.
        request.connectionFilter = [refusedConnection, sendsKey](std::string_view address) {
            const auto scope = OpenAICompatibleEndpointConfiguration::classifyAddress(address);
            bool allowed = sendsKey ? scope == OpenAICompatibleHostScope::loopback
                                    : scope != OpenAICompatibleHostScope::publicInternet;
            if (!allowed) refusedConnection->store(true);
            return allowed;
        };
    }
    return request;
}

namespace {

OpenAICompatibleAPIFailure transportFailure(const HTTPError& error, const std::atomic<bool>& refused) {
    if (refused.load()) return OpenAICompatibleAPIFailure::fromEndpoint(OpenAICompatibleEndpointError::insecurePublicHTTP());
    return OpenAICompatibleAPIFailure::fromTransport(error);
}

std::optional<OpenAICompatibleClientError> statusProblem(const HTTPResponseHead& head) {
    if (head.statusCode < 100) return OpenAICompatibleClientError::invalidResponse();
    if (!head.isSuccess()) return OpenAICompatibleClientError::server(head.statusCode);
    return std::nullopt;
}

}  // namespace

void OpenAICompatibleAPIClient::fetchModels(const OpenAICompatibleEndpointConfiguration& configuration,
                                            const std::optional<std::string>& apiKey,
                                            platform::CancellationToken cancellation, ModelsCompletion completion) {
    auto refused = std::make_shared<std::atomic<bool>>(false);
    auto request = makeRequest(configuration, apiKey, configuration.baseURL().appendingPath("models"), "GET",
                               kModelsTimeout, refused);
    if (request) {
        request->totalTimeout = kModelsTimeout;
        request->maxResponseBytes = kModelListMaxBytes;
    }
    if (!request) {
        runLoop_.post([completion = std::move(completion), failure = request.error()] { completion(std::unexpected(failure)); });
        return;
    }
    auto onMain = platform::onRunLoop<std::expected<HTTPResponse, HTTPError>>(
        runLoop_, [completion = std::move(completion), refused](std::expected<HTTPResponse, HTTPError> response) {
            if (!response) return completion(std::unexpected(transportFailure(response.error(), *refused)));
            if (auto problem = statusProblem(response->head))
                return completion(std::unexpected(OpenAICompatibleAPIFailure::fromClient(*problem)));
            auto models = decodeModelList(response->body);
            if (!models) return completion(std::unexpected(OpenAICompatibleAPIFailure::decoding(models.error())));
            completion(std::move(*models));
        });
    http_.send(std::move(*request), std::move(cancellation), std::move(onMain));
}

void OpenAICompatibleAPIClient::preloadOllamaModel(const OpenAICompatibleEndpointConfiguration& configuration,
                                                   const std::optional<std::string>& apiKey,
                                                   platform::CancellationToken cancellation,
                                                   PreloadCompletion completion) {
    auto fail = [&](OpenAICompatibleAPIFailure failure) {
        runLoop_.post([completion = std::move(completion), failure = std::move(failure)] {
            completion(std::unexpected(failure));
        });
    };
    if (configuration.modelName().empty())
        return fail(OpenAICompatibleAPIFailure::fromEndpoint(OpenAICompatibleEndpointError::emptyModelName()));
    auto url = configuration.ollamaPreloadURL();
    if (!url) {
        runLoop_.post([completion = std::move(completion)] { completion(false); });
        return;
    }
    auto refused = std::make_shared<std::atomic<bool>>(false);
    auto request = makeRequest(configuration, apiKey, *url, "POST", kCompletionTimeout, refused);
    if (!request) return fail(request.error());
    // Its body is never looked at.
    request->totalTimeout = kCompletionTimeout;
    request->maxResponseBytes = kPreloadMaxBytes;
    request->headers.set("Content-Type", "application/json");
    request->body = ollamaPreloadRequestBody(configuration.modelName());
    auto onMain = platform::onRunLoop<std::expected<HTTPResponse, HTTPError>>(
        runLoop_, [completion = std::move(completion), refused](std::expected<HTTPResponse, HTTPError> response) {
            if (!response) return completion(std::unexpected(transportFailure(response.error(), *refused)));
            if (auto problem = statusProblem(response->head))
                return completion(std::unexpected(OpenAICompatibleAPIFailure::fromClient(*problem)));
            completion(true);
        });
    http_.send(std::move(*request), std::move(cancellation), std::move(onMain));
}

namespace {

// One streamed completion, touched only on the main loop.
struct StreamState {
    std::string accumulated;
    bool received = false;
    bool finished = false;
    std::function<void(const std::string&)> onPartial;
    OpenAICompatibleAPIClient::TextCompletion completion;
    platform::CancellationToken cancellation;
    // Ends the transfer once the outcome is settled, whatever the server does.
    platform::CancellationToken transfer;
    std::shared_ptr<std::atomic<bool>> refused;

    void finish(std::expected<std::string, OpenAICompatibleAPIFailure> outcome) {
        if (finished) return;
        finished = true;
        transfer.cancel();
        onPartial = nullptr;
        auto done = std::move(completion);
        completion = nullptr;
        if (done) done(std::move(outcome));
    }

    void handle(StreamLineEvent event) {
        if (finished) return;
        if (cancellation.isCancelled()) return finish(std::unexpected(OpenAICompatibleAPIFailure::cancelled()));
        switch (event.kind) {
            case StreamLineEvent::Kind::text:
                accumulated += event.value;
                received = true;
                if (onPartial) onPartial(accumulated);
                return;
            case StreamLineEvent::Kind::error:
                return finish(std::unexpected(
                    OpenAICompatibleAPIFailure::fromClient(OpenAICompatibleClientError::streamError(event.value))));
            case StreamLineEvent::Kind::ignored: return;
            case StreamLineEvent::Kind::done: return finish(std::move(accumulated));
        }
    }
};

// The transfer thread's side of a stream: parses each line where it arrives,
// so that only meaningful events reach the main loop, and stops the transfer
// at the first final event or once the pieces reach the token limit.
struct StreamReader {
    OpenAICompatibleAPIMode apiMode = OpenAICompatibleAPIMode::completions;
    std::int64_t maxPieces = 0;
    std::int64_t pieces = 0;
    bool stopped = false;
    platform::CancellationToken transfer;
    std::function<void(std::expected<StreamLineEvent, OpenAICompatibleClientError>)> deliver;

    void read(std::string_view line) {
        if (stopped) return;
        auto event = OpenAICompatibleAPIClient::parseStreamLine(line, apiMode);
        if (event && event->kind == StreamLineEvent::Kind::ignored) return;
        bool final = !event || event->kind != StreamLineEvent::Kind::text;
        if (!final && ++pieces >= maxPieces) {
            // Each piece carries at least one token: the limit the request
            // asked for is reached.
            deliver(std::move(event));
            event = StreamLineEvent{StreamLineEvent::Kind::done, {}};
            final = true;
        }
        if (final) {
            stopped = true;
            transfer.cancel();
        }
        deliver(std::move(event));
    }
};

}  // namespace

void OpenAICompatibleAPIClient::streamCompletion(const OpenAICompatibleEndpointConfiguration& configuration,
                                                 const std::optional<std::string>& apiKey, std::string_view prompt,
                                                 std::int64_t maxTokens, double temperature, double topP,
                                                 std::function<void(const std::string&)> onPartial,
                                                 platform::CancellationToken cancellation,
                                                 TextCompletion completion) {
    auto fail = [&](OpenAICompatibleAPIFailure failure) {
        runLoop_.post([completion = std::move(completion), failure = std::move(failure)] {
            completion(std::unexpected(failure));
        });
    };
    if (configuration.modelName().empty())
        return fail(OpenAICompatibleAPIFailure::fromEndpoint(OpenAICompatibleEndpointError::emptyModelName()));
    bool chat = configuration.apiMode() == OpenAICompatibleAPIMode::chatCompletions;
    auto state = std::make_shared<StreamState>();
    state->refused = std::make_shared<std::atomic<bool>>(false);
    auto request = makeRequest(configuration, apiKey,
                               configuration.baseURL().appendingPath(chat ? "chat/completions" : "completions"),
                               "POST", kCompletionTimeout, state->refused);
    if (!request) return fail(request.error());
    request->totalTimeout = kCompletionTimeout;
    request->maxResponseBytes = kCompletionMaxBytes;
    request->maxLineBytes = kCompletionMaxLineBytes;
    request->headers.set("Content-Type", "application/json");
    request->headers.set("Accept", "text/event-stream");
    request->body = chat ? chatCompletionRequestBody(configuration.modelName(), prompt, maxTokens, temperature, topP)
                         : completionRequestBody(configuration.modelName(), prompt, maxTokens, temperature, topP);

    state->onPartial = std::move(onPartial);
    state->completion = std::move(completion);
    state->cancellation = cancellation;
    // The caller's cancellation ends the transfer too; the subscription ends
    // with the transfer's handlers.
    auto linked = std::make_shared<platform::Subscription>(
        cancellation.onCancel([transfer = state->transfer] { transfer.cancel(); }));

    auto reader = std::make_shared<StreamReader>();
    reader->apiMode = configuration.apiMode();
    reader->maxPieces = std::max<std::int64_t>(maxTokens, 1);
    reader->transfer = state->transfer;
    reader->deliver = platform::onRunLoop<std::expected<StreamLineEvent, OpenAICompatibleClientError>>(
        runLoop_, [state](std::expected<StreamLineEvent, OpenAICompatibleClientError> event) {
            if (!event) return state->finish(std::unexpected(OpenAICompatibleAPIFailure::fromClient(event.error())));
            state->handle(std::move(*event));
        });

    platform::HTTPLineHandlers handlers;
    handlers.onResponse = [reader, onMain = platform::onRunLoop<const HTTPResponseHead&>(
                                       runLoop_, [state](const HTTPResponseHead& head) {
                                           if (auto problem = statusProblem(head))
                                               state->finish(std::unexpected(
                                                   OpenAICompatibleAPIFailure::fromClient(*problem)));
                                       })](const HTTPResponseHead& head) {
        // A refused status ends the transfer at once; its body is not read.
        if (statusProblem(head)) {
            reader->stopped = true;
            reader->transfer.cancel();
        }
        onMain(head);
    };
    handlers.onLine = [reader](std::string line) { reader->read(line); };
    handlers.onComplete = platform::onRunLoop<std::expected<HTTPResponseHead, HTTPError>>(
        runLoop_, [state, linked](std::expected<HTTPResponseHead, HTTPError> head) {
            linked->cancel();
            if (state->finished) return;
            if (!head) return state->finish(std::unexpected(transportFailure(head.error(), *state->refused)));
            if (auto problem = statusProblem(*head))
                return state->finish(std::unexpected(OpenAICompatibleAPIFailure::fromClient(*problem)));
            if (state->received) return state->finish(std::move(state->accumulated));
            state->finish(std::unexpected(
                OpenAICompatibleAPIFailure::fromClient(OpenAICompatibleClientError::malformedResponse())));
        });
    http_.streamLines(std::move(*request), state->transfer, std::move(handlers));
}

}  // namespace dravel
