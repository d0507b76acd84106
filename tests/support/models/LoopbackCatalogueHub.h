#pragma once

// The model hub on 127.0.0.1 for the built-in catalogue's downloads: for
// each catalogue model, the file listing of its repository and the file
// behind its resolve address, served as that model's `Serving` says. The
// tests route the hub's real origin here (OriginRoutedHTTPClient).

#include "Dravel/models/catalog/DownloadableRuntimeModel.h"
#include "Platform/crypto/Crypto.h"
#include "tests/support/http/TestHTTPServer.h"
#include "tests/support/models/FakeGGUF.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace dravel::testing {

class LoopbackCatalogueHub {
public:
    // How one catalogue model is served. `whole`: listed with its LFS digest
    // and sent whole. `stalling`: listed without a digest; a quarter of the
    // body is sent, then the connection waits for the client to go.
    // `missing`: listed without a digest; the file answers 404.
    struct Serving {
        enum class Kind { whole, stalling, missing };
        Kind kind = Kind::whole;
        std::string body;
    };

    // The models of the catalogue in order; those after the list answer 404.
    explicit LoopbackCatalogueHub(std::vector<Serving> servings)
        : servings_(std::move(servings)),
          server_([this](const ReceivedRequest& r, ServerConnection& c) { handle(r, c); }) {}
    // Every catalogue model served whole with the same body.
    explicit LoopbackCatalogueHub(const std::string& body)
        : LoopbackCatalogueHub(std::vector<Serving>(DownloadableRuntimeModel::catalog().size(),
                                                    Serving{Serving::Kind::whole, body})) {}

    std::string origin() const { return server_.url(""); }
    // Every file request after this answers 404.
    void failFiles(bool fail) { failing_ = fail; }
    std::size_t fileRequests() const { return fileRequests_; }
    // Every request so far, listings included.
    std::size_t requests() const { return requests_; }

private:
    static std::string pathOf(const DownloadableRuntimeModel& m) {
        auto path = m.downloadURL.substr(std::string(DownloadableRuntimeModel::modelHubBaseURL).size() - 1);
        return path.substr(0, path.find('?'));
    }
    static std::string repoOf(const DownloadableRuntimeModel& m) {
        auto path = pathOf(m).substr(1);
        return path.substr(0, path.find("/resolve/"));
    }
    static std::string listing(const DownloadableRuntimeModel& m, std::size_t size, const std::string& sha) {
        std::string json = R"([{"type":"file","oid":"0a","size":)" + std::to_string(size) + R"(,"path":")" + m.filename + "\"";
        if (!sha.empty())
            json += R"(,"lfs":{"oid":")" + sha + R"(","size":)" + std::to_string(size) + R"(,"pointerSize":134})";
        return json + "}]";
    }

    void handle(const ReceivedRequest& request, ServerConnection& connection) {
        using Kind = Serving::Kind;
        ++requests_;
        const std::string target = request.target.substr(0, request.target.find('?'));
        const auto& catalog = DownloadableRuntimeModel::catalog();
        for (std::size_t i = 0; i < servings_.size() && i < catalog.size(); ++i) {
            const DownloadableRuntimeModel& m = catalog[i];
            const Serving& serving = servings_[i];
            if (target == "/api/models/" + repoOf(m) + "/tree/main") {
                const std::string sha = serving.kind == Kind::whole
                                            ? platform::hexString(platform::SHA256::hash(serving.body))
                                            : std::string();
                connection.respond(200, {{"Content-Type", "application/json"}}, listing(m, serving.body.size(), sha));
                return;
            }
            if (target != pathOf(m)) continue;
            ++fileRequests_;
            if (failing_ || serving.kind == Kind::missing) break;
            const std::string headers = "HTTP/1.1 200 OK\r\nETag: \"e" + std::to_string(i) +
                                        "\"\r\nContent-Length: " + std::to_string(serving.body.size()) +
                                        "\r\nConnection: close\r\n\r\n";
            if (request.method == "HEAD") {
                connection.write(headers);
            } else if (serving.kind == Kind::whole) {
                connection.write(headers + serving.body);
            } else {
                connection.write(headers + serving.body.substr(0, serving.body.size() / 4));
                connection.waitForPeerClose(std::chrono::seconds(20));
            }
            return;
        }
        connection.respond(404, {}, "");
    }

    const std::vector<Serving> servings_;
    std::atomic<bool> failing_{false};
    std::atomic<std::size_t> fileRequests_{0};
    std::atomic<std::size_t> requests_{0};
    TestHTTPServer server_;
};

}  // namespace dravel::testing
