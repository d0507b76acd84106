#pragma once

#include "Platform/http/HTTPClient.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Executor.h"

namespace dravel::platform {

// The HTTP facility on libcurl. Each transfer runs on the executor; time-outs
// are measured on the clock; a cancelled token ends the transfer within a
// poll interval (50 ms) with `cancelled`. The clock must outlive every
// transfer; the client itself may go away while transfers run: its
// destruction cancels every transfer it started, so that a server that never
// stops sending cannot hold up the executor's shutdown. Only HTTP and HTTPS are spoken, and
// redirects are followed by the request's own policy, never by libcurl.
class CurlHTTPClient final : public HTTPClient {
public:
    CurlHTTPClient(Executor& executor, Clock& clock);
    ~CurlHTTPClient() override;
    CurlHTTPClient(const CurlHTTPClient&) = delete;
    CurlHTTPClient& operator=(const CurlHTTPClient&) = delete;

    void send(HTTPRequest request, CancellationToken token,
              std::function<void(std::expected<HTTPResponse, HTTPError>)> completion) override;
    void streamLines(HTTPRequest request, CancellationToken token, HTTPLineHandlers handlers) override;
    void download(HTTPDownloadRequest request, CancellationToken token,
                  std::function<void(const HTTPDownloadProgress&)> onProgress,
                  std::function<void(std::expected<HTTPDownloadResult, HTTPError>)> completion) override;
    // A LoopbackOriginGate.
    std::expected<std::unique_ptr<OriginGate>, std::string> openOriginGate(const OriginGate::Options& options) override;

private:
    Executor& executor_;
    Clock& clock_;
    CancellationToken shutdown_;
};

}  // namespace dravel::platform
