#pragma once

// Where a model's download address leads, asked once before each transfer:
// a HEAD request that follows only the redirects a download may follow (back
// to its own origin, or on to HTTPS addresses on the Internet: never this
// computer, the local network or another scheme), under a deadline. Its
// answer gives the address that finally serves the file (all that `aria2c`,
// which follows redirects of its own, is given), the file's validator, which
// decides whether a partial file may be continued, and its announced length.

#include "Dravel/models/ModelDownloadState.h"

#include "Platform/http/HTTPClient.h"
#include "Platform/runloop/Cancellation.h"
#include "Platform/runloop/RunLoop.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace dravel {

struct ModelSource {
    std::string finalURL;
    std::optional<std::string> validator;  // ETag, else Last-Modified
    std::optional<std::uint64_t> announcedBytes;
    friend bool operator==(const ModelSource&, const ModelSource&) = default;
};

struct ModelSourceProbe {
    static constexpr platform::Duration inactivityLimit = std::chrono::seconds(30);
    static constexpr platform::Duration deadline = std::chrono::seconds(60);

    using Completion = std::function<void(std::expected<ModelSource, DownloadOutcome>)>;

    // `completion` runs once, on the run loop: the source, or why the
    // download cannot go on (a refused redirect, an error status, a failed
    // request; a cancelled token gives `cancelled`).
    static void probe(platform::HTTPClient& http, platform::RunLoop& runLoop, const std::string& url,
                      platform::CancellationToken token, Completion completion);
    // What the answer to the HEAD request means.
    static std::expected<ModelSource, DownloadOutcome> interpret(
        const std::expected<platform::HTTPResponse, platform::HTTPError>& answer);
    // The user's words for a failed transfer of a model file.
    static std::string failureMessage(const platform::HTTPError& error);
};

}  // namespace dravel
