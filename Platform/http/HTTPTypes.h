#pragma once

// Requests, responses and failures of the HTTP facility.

#include "Platform/runloop/Clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravel::platform {

// Header fields in order; names compare without regard to case.
class HTTPHeaders {
public:
    HTTPHeaders() = default;
    HTTPHeaders(std::initializer_list<std::pair<std::string, std::string>> fields);

    // The first value of the field, if any.
    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }
    // Replaces every field of that name with one.
    void set(std::string_view name, std::string_view value);
    void add(std::string_view name, std::string_view value);
    void remove(std::string_view name);

    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);

// Which redirects a request follows.
enum class RedirectPolicy {
    // Redirects are not followed; the 3xx response is the response.
    never,
    // Only redirects to the same scheme, host and port are followed; any
    // other is not, and its 3xx response is the response. The default.
    sameOrigin,
    // Redirects to any HTTP or HTTPS address are followed; the Authorization
    // header goes only to the original scheme, host and port.
    anyOrigin,
    // For fetches that an answer from elsewhere may send anywhere (a file a
    // listing names): a redirect to the request's own scheme, host and port
    // is followed and connects to the very address the first request
    // reached; a redirect to any other origin is followed only to an HTTPS
    // address and connects only to a public Internet address (never this
    // machine, the local network or an unspecified address), judged by the
    // address each connection is about to reach, not by the host name (a
    // connection through a proxy the environment names is the proxy's to
    // make). Any other redirect ends the transfer with redirectRefused
    // before anything is sent there. The Authorization header stays with the
    // original origin.
    publicHTTPS,
};

struct HTTPRequest {
    std::string url;
    std::string method = "GET";
    HTTPHeaders headers;
    std::string body;
    // The longest wait for any progress (connecting, the first byte, the next
    // byte); zero or less waits for ever. Measured on the client's clock.
    Duration timeout = std::chrono::seconds(60);
    // The longest the whole transfer may take, redirects included, however
    // steadily the server sends; zero or less: no limit. On the client's clock.
    Duration totalTimeout = Duration::zero();
    // The most body bytes a whole-body or line-stream response may carry, and
    // the longest line of a line stream (its terminator not counted); beyond
    // either the transfer ends with responseTooLarge. Downloads go to a file
    // and are capped by their own `maxFileBytes`.
    std::size_t maxResponseBytes = std::size_t{32} * 1024 * 1024;
    std::size_t maxLineBytes = std::size_t{1024} * 1024;
    RedirectPolicy redirectPolicy = RedirectPolicy::sameOrigin;
    int maxRedirects = 10;
    // Called on the transfer's thread with the numeric address ("127.0.0.1",
    // "::1") of every connection once it is made and before anything is sent
    // on it; false aborts the transfer with cannotConnectToHost.
    std::function<bool(std::string_view address)> connectionFilter;
};

struct HTTPResponseHead {
    int statusCode = 0;
    HTTPHeaders headers;
    // The address that answered (after followed redirects).
    std::string url;

    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
};

struct HTTPResponse {
    HTTPResponseHead head;
    std::string body;
};

class HTTPError {
public:
    enum class Code {
        invalidURL,
        unsupportedURL,
        invalidRequest,  // a header with a line break, an empty method
        cannotFindHost,
        cannotConnectToHost,
        timedOut,
        secureConnectionFailed,
        tooManyRedirects,
        redirectRefused,  // a redirect its policy does not follow (publicHTTPS)
        networkConnectionLost,
        badServerResponse,
        unacceptableStatus,  // a download answered with a status other than 2xx
        responseTooLarge,    // the body or one of its lines passed the request's cap
        cannotWriteToFile,
        cancelled,
        unknown,
    };

    HTTPError(Code code, std::string detail = {}, int statusCode = 0)
        : code_(code), detail_(std::move(detail)), statusCode_(statusCode) {}

    Code code() const { return code_; }
    // The transport's own reason (libcurl's words, or which limit was
    // reached); no headers or bodies. Network failures show it to the user.
    const std::string& detail() const { return detail_; }
    int statusCode() const { return statusCode_; }
    // The user-facing text.
    std::string description() const;

    friend bool operator==(const HTTPError& a, const HTTPError& b) { return a.code_ == b.code_; }

private:
    Code code_;
    std::string detail_;
    int statusCode_;
};

}  // namespace dravel::platform
