#pragma once

// Addresses on the model hub: repository ids and file paths are checked and
// every path segment percent-encoded before it becomes part of an address, so
// that no id or file name from a search answer can change which resource a
// request names.

#include <optional>
#include <string>
#include <string_view>

namespace dravel {

struct ModelHubFileReference {
    std::string repoId;  // owner/name
    std::string path;    // the file's path in the repository, decoded
    friend bool operator==(const ModelHubFileReference&, const ModelHubFileReference&) = default;
};

struct ModelHubAddress {
    // owner/name: two segments of letters, digits, "-", "_" and ".", neither
    // "." nor "..", at most 96 bytes each.
    static bool isValidRepoId(std::string_view repoId);
    // One or more "/"-separated segments, none empty, "." or "..", without
    // backslash or the characters that hide or reorder a name (controls,
    // bidirectional and other format characters).
    static bool isValidFilePath(std::string_view path);
    // Unreserved characters stay; every other byte becomes %XX.
    static std::string percentEncoded(std::string_view text);
    // Each segment of a valid path encoded, joined with "/".
    static std::optional<std::string> encodedPath(std::string_view path);
    // origin + "/" + repo + "/resolve/main/" + encoded path + "?download=true".
    static std::optional<std::string> downloadURL(std::string_view origin, std::string_view repoId,
                                                  std::string_view path);
    // The repository and file of a download address on `origin`, if it is one.
    static std::optional<ModelHubFileReference> parseDownloadURL(std::string_view url, std::string_view origin);
};

}  // namespace dravel
