#include "Dravel/models/HuggingFaceAPIClient.h"

#include "Dravel/models/ModelDiskSpace.h"
#include "Dravel/models/ModelHubAddress.h"

#include "Platform/foundation/Json.h"
#include "Platform/http/RunLoopDelivery.h"


namespace dravel {

std::string HFRepoFile::formattedSize() const {
    // A size no file has (a listing's negative one) shows as none.
    return size < 0 ? std::string("0 MB") : ModelDiskSpace::formatted(static_cast<std::uint64_t>(size));
}

std::optional<std::string> HFRepoFile::downloadURL(const std::string& repoId, const std::string& origin) const {
    return ModelHubAddress::downloadURL(origin, repoId, path);
}

std::string HuggingFaceAPIError::description() const {
    switch (kind) {
        case Kind::httpError: return "HuggingFace returned HTTP " + std::to_string(statusCode) + ".";
        case Kind::decodingFailed: return "Failed to parse HuggingFace response: " + detail;
        case Kind::invalidURL: return "Invalid HuggingFace API URL.";
        case Kind::rateLimited: return "Too many requests \u2014 please wait a moment and try again.";
        case Kind::transport: return detail;
    }
    return detail;
}

HuggingFaceAPIClient::HuggingFaceAPIClient(platform::HTTPClient& http, platform::RunLoop& runLoop, std::string origin)
    : http_(http), runLoop_(runLoop), origin_(std::move(origin)) {
    while (origin_.ends_with('/')) origin_.pop_back();
}

std::string HuggingFaceAPIClient::searchURL(const std::string& origin, const std::string& query, int limit,
                                            int offset) {
    return origin + "/api/models?filter=gguf&search=" + ModelHubAddress::percentEncoded(query) +
           "&sort=downloads&direction=-1&limit=" + std::to_string(limit) + "&offset=" + std::to_string(offset);
}

std::optional<std::string> HuggingFaceAPIClient::treeURL(const std::string& origin, const std::string& repoId,
                                                         const std::string& folder) {
    if (!ModelHubAddress::isValidRepoId(repoId)) return std::nullopt;
    std::string url = origin + "/api/models/" + repoId + "/tree/main";
    if (!folder.empty()) {
        auto encoded = ModelHubAddress::encodedPath(folder);
        if (!encoded) return std::nullopt;
        url += "/" + *encoded;
    }
    return url;
}

void HuggingFaceAPIClient::fetch(const std::string& url, platform::CancellationToken token,
                                 std::function<void(std::expected<std::string, HuggingFaceAPIError>)> completion) {
    platform::HTTPRequest request;
    request.url = url;
    request.timeout = kInactivityLimit;
    // However steadily the hub sends, an answer that takes longer ends.
    request.totalTimeout = kRequestDeadline;
    auto deliver = platform::onRunLoop<std::expected<std::string, HuggingFaceAPIError>>(runLoop_, std::move(completion));
    http_.send(std::move(request), token, [deliver](std::expected<platform::HTTPResponse, platform::HTTPError> result) {
        if (!result) {
            HuggingFaceAPIError error;
            error.kind = HuggingFaceAPIError::Kind::transport;
            error.detail = result.error().description();
            error.cancelled = result.error().code() == platform::HTTPError::Code::cancelled;
            return deliver(std::unexpected(error));
        }
        int status = result->head.statusCode;
        if (status == 429) return deliver(std::unexpected(HuggingFaceAPIError{HuggingFaceAPIError::Kind::rateLimited}));
        if (status < 200 || status > 299) {
            return deliver(std::unexpected(HuggingFaceAPIError{HuggingFaceAPIError::Kind::httpError, status}));
        }
        deliver(std::move(result->body));
    });
}

std::expected<std::vector<HFModelSearchResult>, HuggingFaceAPIError> HuggingFaceAPIClient::decodeSearch(
    const std::string& body) {
    auto fail = [](std::string detail) {
        return std::unexpected(HuggingFaceAPIError{HuggingFaceAPIError::Kind::decodingFailed, 0, std::move(detail)});
    };
    auto json = platform::parseJson(body);
    if (!json) return fail(json.error().description());
    if (!json->is_array()) return fail("expected an array");
    std::vector<HFModelSearchResult> out;
    for (const auto& item : *json) {
        if (!item.is_object() || !item.contains("id") || !item["id"].is_string() || !item.contains("downloads") ||
            !item["downloads"].is_number_integer() || !item.contains("likes") || !item["likes"].is_number_integer())
            return fail("a result lacks id, downloads or likes");
        out.push_back({item["id"].get<std::string>(), item["downloads"].get<std::int64_t>(),
                       item["likes"].get<std::int64_t>()});
    }
    return out;
}

std::expected<std::vector<HFRepoFile>, HuggingFaceAPIError> HuggingFaceAPIClient::decodeTree(const std::string& body) {
    auto fail = [](std::string detail) {
        return std::unexpected(HuggingFaceAPIError{HuggingFaceAPIError::Kind::decodingFailed, 0, std::move(detail)});
    };
    auto json = platform::parseJson(body);
    if (!json) return fail(json.error().description());
    if (!json->is_array()) return fail("expected an array");
    std::vector<HFRepoFile> out;
    for (const auto& item : *json) {
        if (!item.is_object() || !item.contains("path") || !item["path"].is_string() || !item.contains("size") ||
            !item["size"].is_number_integer())
            return fail("a file lacks path or size");
        HFRepoFile file;
        file.path = item["path"].get<std::string>();
        file.size = item["size"].get<std::int64_t>();
        if (item.contains("type") && item["type"].is_string()) file.type = item["type"].get<std::string>();
        if (item.contains("lfs") && item["lfs"].is_object()) {
            const auto& lfs = item["lfs"];
            if (lfs.contains("oid") && lfs["oid"].is_string()) file.lfsSha256 = lfs["oid"].get<std::string>();
            if (lfs.contains("size") && lfs["size"].is_number_integer()) file.size = lfs["size"].get<std::int64_t>();
        }
        out.push_back(std::move(file));
    }
    return out;
}

void HuggingFaceAPIClient::searchModels(const std::string& query, int limit, int offset,
                                        platform::CancellationToken token,
                                        Completion<std::vector<HFModelSearchResult>> completion) {
    fetch(searchURL(origin_, query, limit, offset), std::move(token),
          [completion = std::move(completion)](std::expected<std::string, HuggingFaceAPIError> body) {
              if (!body) return completion(std::unexpected(body.error()));
              completion(decodeSearch(*body));
          });
}

void HuggingFaceAPIClient::fetchRepoFiles(const std::string& repoId, platform::CancellationToken token,
                                          Completion<std::vector<HFRepoFile>> completion, const std::string& folder) {
    auto url = treeURL(origin_, repoId, folder);
    if (!url) {
        runLoop_.post([completion = std::move(completion)] {
            completion(std::unexpected(HuggingFaceAPIError{HuggingFaceAPIError::Kind::invalidURL}));
        });
        return;
    }
    fetch(*url, std::move(token), [completion = std::move(completion)](std::expected<std::string, HuggingFaceAPIError> body) {
        if (!body) return completion(std::unexpected(body.error()));
        completion(decodeTree(*body));
    });
}

}  // namespace dravel
