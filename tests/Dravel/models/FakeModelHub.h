#pragma once

// A model hub on 127.0.0.1 for the download tests: search, the file tree with
// sizes and LFS digests, the resolve address that redirects to a file server
// with Range, ETag and HEAD support, and the faults the tests need (a
// dropped connection, a lying length, a changed upstream file).

#include "Platform/crypto/Crypto.h"
#include "tests/support/http/TestHTTPServer.h"
#include "tests/support/models/FakeGGUF.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace dravel::testing {

class FakeModelHub {
public:
    static constexpr const char* repo = "owner/repo";
    static constexpr const char* file = "model-q4.gguf";

    FakeModelHub() : server_([this](const ReceivedRequest& r, ServerConnection& c) { handle(r, c); }) {}

    std::string origin() const { return server_.url(""); }
    std::string fileURL() const { return origin() + "/" + repo + "/resolve/main/" + file + "?download=true"; }
    TestHTTPServer& server() { return server_; }

    void setBody(std::string body, std::string etag) {
        std::lock_guard lock(mutex_);
        body_ = std::move(body);
        etag_ = std::move(etag);
        listedBody_ = body_;
    }
    // Serves other bytes than the listing describes.
    void serveInstead(std::string body) {
        std::lock_guard lock(mutex_);
        body_ = std::move(body);
    }
    std::string body() const {
        std::lock_guard lock(mutex_);
        return listedBody_;
    }
    // The next GET of the file sends this many bytes and closes.
    void dropNextAfter(std::size_t bytes) { dropAfter_ = bytes; }
    // Every GET claims a longer body than it sends.
    void lieAboutLength(bool lie) { lie_ = lie; }
    // GETs of the file wait until the client goes away after this many bytes.
    void stallAfter(std::size_t bytes) { stallAfter_ = bytes; }
    // GETs of the file send the body and then go on without end (chunked, no
    // length) until the client goes or 64 MiB have gone out.
    void sendEndlessly(bool endless) { endless_ = endless; }
    // The listing gives the file's size but no LFS digest.
    void listWithoutDigest(bool without) { withoutDigest_ = without; }
    // The listing gives this size for the file (and its LFS object).
    void listSize(std::int64_t size) { listedSize_ = size; }
    // The resolve address redirects there instead of to the file server.
    void redirectTo(std::string location) {
        std::lock_guard lock(mutex_);
        redirect_ = std::move(location);
    }
    // GETs of the file redirect there, while HEADs answer as ever.
    void redirectGetsTo(std::string location) {
        std::lock_guard lock(mutex_);
        getRedirect_ = std::move(location);
    }
    // Requests for the file server's path (HEAD and GET).
    std::size_t fileRequests() const {
        std::size_t count = 0;
        for (const auto& request : server_.requests()) count += request.target.starts_with("/cdn/");
        return count;
    }
    // Body bytes sent by endless GETs so far.
    std::size_t endlessBytesSent() const { return endlessSent_; }
    bool rangeRequested() const {
        for (const auto& request : server_.requests())
            if (request.method == "GET" && request.hasHeader("Range")) return true;
        return false;
    }

private:
    void handle(const ReceivedRequest& request, ServerConnection& connection) {
        std::string body, etag, listed, redirect, getRedirect;
        {
            std::lock_guard lock(mutex_);
            body = body_;
            etag = etag_;
            listed = listedBody_;
            redirect = redirect_;
            getRedirect = getRedirect_;
        }
        const std::string& target = request.target;
        if (target.starts_with("/api/models/owner/repo/tree/main")) {
            std::string sha = platform::hexString(platform::SHA256::hash(listed));
            const std::string size = listedSize_ ? std::to_string(*listedSize_) : std::to_string(listed.size());
            std::string json = R"([{"type":"file","oid":"abc","size":10,"path":"README.md"},)"
                               R"({"type":"file","oid":"def","size":)" + size +
                               R"(,"path":")" + file + "\"" +
                               (withoutDigest_ ? std::string("}]")
                                               : R"(,"lfs":{"oid":")" + sha + R"(","size":)" + size +
                                                     R"(,"pointerSize":134}}])");
            connection.respond(200, {{"Content-Type", "application/json"}}, json);
            return;
        }
        if (target.starts_with("/api/models")) {
            connection.respond(200, {}, R"([{"id":"owner/repo","downloads":1500,"likes":3,"tags":["gguf"]}])");
            return;
        }
        if (target.starts_with(std::string("/") + repo + "/resolve/main/")) {
            connection.respond(302, {{"Location", redirect.empty() ? origin() + "/cdn/" + file : redirect}}, "");
            return;
        }
        if (target.starts_with("/files/page.gguf")) {
            connection.respond(200, {{"Content-Type", "text/html"}}, "<html><body>Sign in</body></html>");
            return;
        }
        if (!target.starts_with("/cdn/")) {
            connection.respond(404, {}, "");
            return;
        }
        if (request.method == "HEAD") {
            connection.write("HTTP/1.1 200 OK\r\nETag: " + etag + "\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
            return;
        }
        if (!getRedirect.empty()) {
            connection.respond(302, {{"Location", getRedirect}}, "");
            return;
        }
        if (endless_) {
            connection.startChunked(200, {{"ETag", etag}});
            const std::string block(64 * 1024, 'z');
            bool open = connection.chunk(body);
            while (open && endlessSent_ < 64u * 1024 * 1024) {
                open = connection.chunk(block);
                if (open) endlessSent_ += block.size();
            }
            return;
        }
        std::size_t start = 0;
        std::string range = request.header("Range");
        bool partial = !range.empty() && (!request.hasHeader("If-Range") || request.header("If-Range") == etag);
        if (partial) start = std::stoul(range.substr(range.find('=') + 1));
        std::string payload = body.substr(std::min(start, body.size()));
        std::string head = partial ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(start) +
                                         "-" + std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) +
                                         "\r\n"
                                   : std::string("HTTP/1.1 200 OK\r\n");
        std::size_t claimed = payload.size() + (lie_ ? 4096 : 0);
        head += "ETag: " + etag + "\r\nContent-Length: " + std::to_string(claimed) + "\r\nConnection: close\r\n\r\n";
        if (std::size_t drop = dropAfter_.exchange(0); drop > 0) {
            connection.write(head + payload.substr(0, drop));
            return;
        }
        if (std::size_t stall = stallAfter_.load(); stall > 0) {
            connection.write(head + payload.substr(0, stall));
            connection.waitForPeerClose(std::chrono::seconds(20));
            return;
        }
        connection.write(head + payload);
    }

    mutable std::mutex mutex_;
    std::string body_ = fakeGGUF(600 * 1024);
    std::string listedBody_ = body_;
    std::string etag_ = "\"v1\"";
    std::atomic<std::size_t> dropAfter_{0};
    std::atomic<std::size_t> stallAfter_{0};
    std::atomic<bool> lie_{false};
    std::atomic<bool> endless_{false};
    std::atomic<bool> withoutDigest_{false};
    std::optional<std::int64_t> listedSize_;
    std::string redirect_;
    std::string getRedirect_;
    std::atomic<std::size_t> endlessSent_{0};
    TestHTTPServer server_;
};

}  // namespace dravel::testing
