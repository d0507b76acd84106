#pragma once

// The model hub's public HTTP API: a search of GGUF repositories (one page
// at a time, most downloaded first) and the file listing of one repository's
// main branch, with sizes and the SHA-256 of each file's LFS object. Answers
// arrive on the run loop.

#include "Platform/http/HTTPClient.h"
#include "Platform/runloop/Cancellation.h"
#include "Platform/runloop/RunLoop.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

struct HFModelSearchResult {
    std::string id;
    std::int64_t downloads = 0;
    std::int64_t likes = 0;
    friend bool operator==(const HFModelSearchResult&, const HFModelSearchResult&) = default;
};

struct HFRepoFile {
    std::string path;
    std::int64_t size = 0;
    std::string type = "file";
    // The SHA-256 of the LFS object, when the file is stored in LFS.
    std::optional<std::string> lfsSha256;

    // "%.1f GB" from 1 GiB up, "%.0f MB" below.
    std::string formattedSize() const;
    // The file's download address on the hub at `origin`; none for an
    // invalid id or path.
    std::optional<std::string> downloadURL(const std::string& repoId, const std::string& origin) const;
    friend bool operator==(const HFRepoFile&, const HFRepoFile&) = default;
};

struct HuggingFaceAPIError {
    enum class Kind { httpError, decodingFailed, invalidURL, rateLimited, transport };
    Kind kind = Kind::transport;
    int statusCode = 0;
    std::string detail;  // the decoder's or the transport's text
    bool cancelled = false;

    std::string description() const;
};

class HuggingFaceAPIClient {
public:
    static constexpr std::string_view defaultOrigin = "https://huggingface.co";
    // A request ends after this long without a byte, and after its deadline
    // however it goes.
    static constexpr platform::Duration kInactivityLimit = std::chrono::seconds(15);
    static constexpr platform::Duration kRequestDeadline = std::chrono::seconds(30);
    template <class T>
    using Completion = std::function<void(std::expected<T, HuggingFaceAPIError>)>;

    HuggingFaceAPIClient(platform::HTTPClient& http, platform::RunLoop& runLoop,
                         std::string origin = std::string(defaultOrigin));

    const std::string& origin() const { return origin_; }

    static std::string searchURL(const std::string& origin, const std::string& query, int limit, int offset);
    // The listing of the top of the main branch, or of `folder` in it.
    static std::optional<std::string> treeURL(const std::string& origin, const std::string& repoId,
                                              const std::string& folder = {});

    void searchModels(const std::string& query, int limit, int offset, platform::CancellationToken token,
                      Completion<std::vector<HFModelSearchResult>> completion);
    void fetchRepoFiles(const std::string& repoId, platform::CancellationToken token,
                        Completion<std::vector<HFRepoFile>> completion, const std::string& folder = {});

    static std::expected<std::vector<HFModelSearchResult>, HuggingFaceAPIError> decodeSearch(const std::string& body);
    static std::expected<std::vector<HFRepoFile>, HuggingFaceAPIError> decodeTree(const std::string& body);

private:
    void fetch(const std::string& url, platform::CancellationToken token,
               std::function<void(std::expected<std::string, HuggingFaceAPIError>)> completion);

    platform::HTTPClient& http_;
    platform::RunLoop& runLoop_;
    std::string origin_;
};

}  // namespace dravel
