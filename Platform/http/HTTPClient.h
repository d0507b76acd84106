#pragma once

// The HTTP facility. Transfers run on a background executor; every callback
// is called on that executor's thread, in order, and the completion callback
// exactly once, last. Callers that live on the main thread wrap their
// callbacks with `onRunLoop` (RunLoopDelivery.h).

#include "Platform/http/HTTPTypes.h"
#include "Platform/http/OriginGate.h"
#include "Platform/runloop/Cancellation.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dravel::platform {

struct HTTPLineHandlers {
    // Once, when the final response's head has arrived, before any line.
    std::function<void(const HTTPResponseHead&)> onResponse;
    // Each complete line of the body (any status), without its terminator.
    std::function<void(std::string line)> onLine;
    // Once, last: the response head, or why the transfer failed. Lines
    // already delivered stay delivered; an unterminated last line is
    // delivered only when the body ended normally.
    std::function<void(std::expected<HTTPResponseHead, HTTPError>)> onComplete;
};

struct HTTPDownloadRequest {
    HTTPRequest request;
    // Created owner-only (0600); only a regular file is written to. A partial
    // file stays in place when the transfer fails or is cancelled, for a
    // later resume.
    std::filesystem::path destination;
    // Continue a partial file at `destination` with a Range request.
    bool resume = true;
    // The validator (ETag or Last-Modified) of the partial file, sent as
    // If-Range so that a changed resource is fetched whole again.
    std::optional<std::string> ifRange;
    // The size the file must not pass, when it is known beforehand: an
    // announced length beyond it fails before anything is written, and a body
    // that goes on past it is cut exactly there; either way the transfer ends
    // with responseTooLarge.
    std::optional<std::uint64_t> maxFileBytes;
};

struct HTTPDownloadProgress {
    std::uint64_t bytesInFile = 0;
    std::optional<std::uint64_t> expectedFileSize;
};

struct HTTPDownloadResult {
    HTTPResponseHead response;
    std::uint64_t fileSize = 0;
    bool resumed = false;  // the file was continued, not started over
};

class HTTPClient {
public:
    virtual ~HTTPClient() = default;

    // The whole body at once.
    virtual void send(HTTPRequest request, CancellationToken token,
                      std::function<void(std::expected<HTTPResponse, HTTPError>)> completion) = 0;

    // The body as a stream of complete UTF-8 lines, as they arrive.
    virtual void streamLines(HTTPRequest request, CancellationToken token, HTTPLineHandlers handlers) = 0;

    // The body into a file. Statuses other than 2xx fail with
    // unacceptableStatus and leave the file as it was.
    virtual void download(HTTPDownloadRequest request, CancellationToken token,
                          std::function<void(const HTTPDownloadProgress&)> onProgress,
                          std::function<void(std::expected<HTTPDownloadResult, HTTPError>)> completion) = 0;

    // A proxy through which a child process's transfers reach one origin
    // only (OriginGate), open until it is destroyed; why not where none can
    // be opened. Facilities without one have none.
    virtual std::expected<std::unique_ptr<OriginGate>, std::string> openOriginGate(const OriginGate::Options&) {
        return std::unexpected(std::string("this network facility opens no proxy for other programs"));
    }
};

}  // namespace dravel::platform
