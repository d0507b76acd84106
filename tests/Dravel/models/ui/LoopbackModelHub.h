#pragma once

// The model hub on 127.0.0.1 as the browser sees it: a search that pages
// through repositories 20 at a time (and answers "busy" with 429 and
// "nothing" with no repositories), file listings in the hub's JSON, and the
// files themselves behind their resolve addresses: one that downloads whole,
// one that stops after a quarter until the client goes away, one that is
// missing. Searches and listings can be held back until the test releases
// them.

#include "Platform/crypto/Crypto.h"
#include "tests/support/http/TestHTTPServer.h"
#include "tests/support/models/FakeGGUF.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace dravel::testing {

class LoopbackModelHub {
public:
    static constexpr const char* coderRepo = "bartowski/Qwen2.5-Coder-7B-Instruct-GGUF";
    static constexpr const char* emptyRepo = "unsloth/Qwen3-4B-GGUF";
    static constexpr const char* wholeFile = "Qwen2.5-Coder-7B-Instruct-Q4_K_M.gguf";
    static constexpr const char* stallingFile = "Qwen2.5-Coder-7B-Instruct-Q6_K.gguf";
    static constexpr const char* missingFile = "Qwen2.5-Coder-7B-Instruct-Q8_0.gguf";
    static constexpr const char* installedFile = "Qwen2.5-Coder-7B-Instruct-Q2_K.gguf";
    static constexpr std::size_t stallingSize = 8u << 20;
    static constexpr std::size_t stallAfter = 2u << 20;

    LoopbackModelHub() : server_([this](const ReceivedRequest& r, ServerConnection& c) { handle(r, c); }) {}
    ~LoopbackModelHub() { release(); }

    std::string origin() const { return server_.url(""); }
    const std::string& wholeBody() const { return whole_; }
    TestHTTPServer& server() { return server_; }

    // Searches and listings wait until `release()`.
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    // The search texts received, in order.
    std::vector<std::string> searches() const {
        std::vector<std::string> out;
        for (const auto& r : server_.requests())
            if (r.target.starts_with("/api/models?")) out.push_back(query(r.target, "search"));
        return out;
    }

private:
    static std::string query(const std::string& target, const std::string& key) {
        auto at = target.find(key + "=");
        if (at == std::string::npos) return {};
        auto start = at + key.size() + 1;
        std::string value = target.substr(start, target.find('&', start) - start);
        std::string decoded;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '%' && i + 2 < value.size()) {
                decoded.push_back(static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                decoded.push_back(value[i]);
            }
        }
        return decoded;
    }

    static std::string repository(const std::string& id, long long downloads, long long likes) {
        return R"({"_id":"x","id":")" + id + R"(","downloads":)" + std::to_string(downloads) + R"(,"likes":)" +
               std::to_string(likes) + R"(,"tags":["gguf"],"library_name":"gguf"})";
    }

    static std::string page(int offset) {
        std::vector<std::string> items;
        if (offset == 0) {
            items.push_back(repository(coderRepo, 2'460'000, 312));
            items.push_back(repository(emptyRepo, 15'300, 41));
            items.push_back(repository("TheBloke/qwen-tiny-GGUF", 999, 0));
            for (int i = 3; i < 20; ++i)
                items.push_back(repository("community/qwen-variant-" + std::to_string(i) + "-GGUF", 1000 * (20 - i), i));
        } else if (offset == 20) {
            for (int i = 20; i < 25; ++i)
                items.push_back(repository("community/qwen-variant-" + std::to_string(i) + "-GGUF", 20 - i + 10, 0));
        }
        std::string json = "[";
        for (std::size_t i = 0; i < items.size(); ++i) json += (i ? "," : "") + items[i];
        return json + "]";
    }

    static std::string entry(const std::string& path, std::size_t size, const std::string& sha = {}) {
        std::string json = R"({"type":"file","oid":"0a1b","size":)" + std::to_string(size) + R"(,"path":")" + path + "\"";
        if (!sha.empty())
            json += R"(,"lfs":{"oid":")" + sha + R"(","size":)" + std::to_string(size) + R"(,"pointerSize":134})";
        return json + "}";
    }

    std::string listing(const std::string& repo) const {
        if (repo == coderRepo) {
            return "[" + entry("README.md", 5120) + "," + entry(missingFile, 8'589'934'592ull) + "," +
                   entry(wholeFile, whole_.size(), platform::hexString(platform::SHA256::hash(whole_))) + "," +
                   entry(stallingFile, stallingSize) + "," + entry(installedFile, 3'221'225'472ull) + "]";
        }
        if (repo == emptyRepo) return "[" + entry("README.md", 100) + "," + entry("config.json", 200) + "]";
        return "[" + entry("model.gguf", 734'003'200) + "]";
    }

    void handle(const ReceivedRequest& request, ServerConnection& connection) {
        const std::string& target = request.target;
        if (target.starts_with("/api/models")) {
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::seconds(20), [this] { return !held_; });
        }
        if (target.starts_with("/api/models?")) {
            std::string text = query(target, "search");
            if (text == "busy") {
                connection.respond(429, {}, "");
                return;
            }
            std::string body = text == "nothing" ? "[]" : page(std::stoi(query(target, "offset")));
            connection.respond(200, {{"Content-Type", "application/json"}}, body);
            return;
        }
        const std::string tree = "/tree/main";
        if (target.starts_with("/api/models/") && target.ends_with(tree)) {
            std::string repo = target.substr(12, target.size() - 12 - tree.size());
            connection.respond(200, {{"Content-Type", "application/json"}}, listing(repo));
            return;
        }
        const std::string prefix = std::string("/") + coderRepo + "/resolve/main/";
        if (!target.starts_with(prefix)) {
            connection.respond(404, {}, "");
            return;
        }
        std::string file = target.substr(prefix.size(), target.find('?') - prefix.size());
        const bool head = request.method == "HEAD";
        if (file == wholeFile) {
            if (head)
                connection.write("HTTP/1.1 200 OK\r\nETag: \"w1\"\r\nContent-Length: " + std::to_string(whole_.size()) +
                                 "\r\nConnection: close\r\n\r\n");
            else
                connection.respond(200, {{"ETag", "\"w1\""}}, whole_);
            return;
        }
        if (file == stallingFile) {
            std::string headers = "HTTP/1.1 200 OK\r\nETag: \"s1\"\r\nContent-Length: " + std::to_string(stallingSize) +
                                  "\r\nConnection: close\r\n\r\n";
            if (head) {
                connection.write(headers);
                return;
            }
            connection.write(headers + stalling_.substr(0, stallAfter));
            connection.waitForPeerClose(std::chrono::seconds(20));
            return;
        }
        connection.respond(404, {}, "");
    }

    const std::string whole_ = fakeGGUF(3u << 20, 'a');
    const std::string stalling_ = fakeGGUF(stallingSize, 'k');
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    TestHTTPServer server_;
};

}  // namespace dravel::testing
