#pragma once

#include "Dravel/app/updates/UpdateFeed.h"
#include "Platform/http/HTTPClient.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dravel::testing {

// An Ed25519 key pair made for one test, with signing (which the program
// itself never needs).
class TestSigningKey {
public:
    TestSigningKey() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key_);
        EVP_PKEY_CTX_free(ctx);
    }
    ~TestSigningKey() { EVP_PKEY_free(key_); }
    TestSigningKey(const TestSigningKey&) = delete;
    TestSigningKey& operator=(const TestSigningKey&) = delete;

    std::vector<std::uint8_t> publicKey() const {
        std::vector<std::uint8_t> out(32);
        std::size_t len = out.size();
        EVP_PKEY_get_raw_public_key(key_, out.data(), &len);
        return out;
    }
    std::vector<std::uint8_t> sign(std::string_view message) const {
        std::vector<std::uint8_t> sig(64);
        std::size_t len = sig.size();
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(md, sig.data(), &len, reinterpret_cast<const unsigned char*>(message.data()), message.size());
        EVP_MD_CTX_free(md);
        return sig;
    }

private:
    EVP_PKEY* key_ = nullptr;
};

inline std::string base64(const std::vector<std::uint8_t>& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The signed envelope of a feed payload.
inline std::string signedFeed(const TestSigningKey& key, const std::string& payload) {
    nlohmann::json envelope{{"payload", payload}, {"signature", base64(key.sign(payload))}};
    return envelope.dump();
}

inline std::string itemJSON(const TestSigningKey& key, const std::string& version, const std::string& archive,
                            const std::string& url = "https://updates.example.com/Dravel.tar") {
    nlohmann::json item{{"version", version},
                        {"title", "Dravel " + version},
                        {"url", url},
                        {"length", archive.size()},
                        {"signature", base64(key.sign(archive))}};
    return item.dump();
}

// An HTTP client that answers from the test: requests wait until the test
// responds, and downloads write the bytes the test gave.
class ScriptedHTTPClient final : public platform::HTTPClient {
public:
    struct Pending {
        platform::HTTPRequest request;
        std::function<void(std::expected<platform::HTTPResponse, platform::HTTPError>)> completion;
    };
    std::vector<Pending> pending;
    std::vector<platform::HTTPRequest> sent;
    std::string downloadBody;

    void send(platform::HTTPRequest request, platform::CancellationToken,
              std::function<void(std::expected<platform::HTTPResponse, platform::HTTPError>)> completion) override {
        sent.push_back(request);
        pending.push_back({std::move(request), std::move(completion)});
    }
    void streamLines(platform::HTTPRequest, platform::CancellationToken, platform::HTTPLineHandlers handlers) override {
        handlers.onComplete(std::unexpected(platform::HTTPError(platform::HTTPError::Code::unsupportedURL)));
    }
    void download(platform::HTTPDownloadRequest request, platform::CancellationToken,
                  std::function<void(const platform::HTTPDownloadProgress&)>,
                  std::function<void(std::expected<platform::HTTPDownloadResult, platform::HTTPError>)> completion)
        override {
        sent.push_back(request.request);
        std::ofstream(request.destination, std::ios::binary) << downloadBody;
        platform::HTTPDownloadResult result;
        result.response.statusCode = 200;
        result.fileSize = downloadBody.size();
        completion(result);
    }

    void respond(int status, std::string body) {
        auto p = std::move(pending.front());
        pending.erase(pending.begin());
        platform::HTTPResponse response;
        response.head.statusCode = status;
        response.head.url = p.request.url;
        response.body = std::move(body);
        p.completion(response);
    }
    void fail(platform::HTTPError::Code code) {
        auto p = std::move(pending.front());
        pending.erase(pending.begin());
        p.completion(std::unexpected(platform::HTTPError(code)));
    }
};

}  // namespace dravel::testing
