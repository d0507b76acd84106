#pragma once

#include "Platform/http/HTTPClient.h"

#include <string>
#include <string_view>
#include <utility>

namespace dravel::testing {

// An HTTP stack on which one origin leads elsewhere (a loopback server), as
// a hosts-file entry would; every other address is left alone.
class OriginRoutedHTTPClient final : public platform::HTTPClient {
public:
    OriginRoutedHTTPClient(platform::HTTPClient& inner, std::string from, std::string to)
        : inner_(inner), from_(std::move(from)), to_(std::move(to)) {}

    void send(platform::HTTPRequest request, platform::CancellationToken token,
              std::function<void(std::expected<platform::HTTPResponse, platform::HTTPError>)> completion) override {
        route(request.url);
        inner_.send(std::move(request), std::move(token), std::move(completion));
    }
    void streamLines(platform::HTTPRequest request, platform::CancellationToken token,
                     platform::HTTPLineHandlers handlers) override {
        route(request.url);
        inner_.streamLines(std::move(request), std::move(token), std::move(handlers));
    }
    void download(platform::HTTPDownloadRequest request, platform::CancellationToken token,
                  std::function<void(const platform::HTTPDownloadProgress&)> onProgress,
                  std::function<void(std::expected<platform::HTTPDownloadResult, platform::HTTPError>)> completion)
        override {
        route(request.request.url);
        inner_.download(std::move(request), std::move(token), std::move(onProgress), std::move(completion));
    }
    // A gate to the routed origin: as with a hosts-file entry, it is the
    // origin the download asked for, not another one on the Internet.
    std::expected<std::unique_ptr<platform::OriginGate>, std::string> openOriginGate(
        const platform::OriginGate::Options& options) override {
        platform::OriginGate::Options routed = options;
        if (to_.find("://" + options.host + ":" + std::to_string(options.port)) != std::string::npos)
            routed.publicOnly = false;
        return inner_.openOriginGate(routed);
    }

    // `url` with the routed origin replaced; only the whole origin counts
    // ("https://host" routes "https://host/x", not "https://hostile/x").
    static void route(std::string& url, std::string_view from, std::string_view to) {
        if (url.starts_with(from) && (url.size() == from.size() || url[from.size()] == '/'))
            url = std::string(to) + url.substr(from.size());
    }

private:
    void route(std::string& url) const { route(url, from_, to_); }

    platform::HTTPClient& inner_;
    std::string from_;
    std::string to_;
};

}  // namespace dravel::testing
