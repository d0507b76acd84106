#include "Dravel/models/ModelHubAddress.h"

#include "Dravel/models/catalog/ModelFileName.h"

#include "Platform/foundation/URL.h"

#include <vector>

namespace dravel {
namespace {

bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool isValidIdSegment(std::string_view segment) {
    if (segment.empty() || segment.size() > 96 || segment == "." || segment == "..") return false;
    for (char c : segment) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    while (true) {
        auto at = text.find(separator);
        out.push_back(text.substr(0, at));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return out;
}

std::string_view trimSlash(std::string_view origin) {
    while (origin.ends_with('/')) origin.remove_suffix(1);
    return origin;
}

}  // namespace

bool ModelHubAddress::isValidRepoId(std::string_view repoId) {
    auto parts = split(repoId, '/');
    return parts.size() == 2 && isValidIdSegment(parts[0]) && isValidIdSegment(parts[1]);
}

bool ModelHubAddress::isValidFilePath(std::string_view path) {
    if (path.empty() || path.size() > 1024) return false;
    for (auto segment : split(path, '/')) {
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (segment.find('\\') != std::string_view::npos || ModelFileName::hasHiddenCharacter(segment)) return false;
    }
    return true;
}

std::string ModelHubAddress::percentEncoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (isUnreserved(c)) {
            out += c;
        } else {
            auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

std::optional<std::string> ModelHubAddress::encodedPath(std::string_view path) {
    if (!isValidFilePath(path)) return std::nullopt;
    std::string out;
    for (auto segment : split(path, '/')) {
        if (!out.empty()) out += '/';
        out += percentEncoded(segment);
    }
    return out;
}

std::optional<std::string> ModelHubAddress::downloadURL(std::string_view origin, std::string_view repoId,
                                                        std::string_view path) {
    if (!isValidRepoId(repoId)) return std::nullopt;
    auto encoded = encodedPath(path);
    if (!encoded) return std::nullopt;
    return std::string(trimSlash(origin)) + "/" + std::string(repoId) + "/resolve/main/" + *encoded +
           "?download=true";
}

std::optional<ModelHubFileReference> ModelHubAddress::parseDownloadURL(std::string_view url, std::string_view origin) {
    std::string prefix = std::string(trimSlash(origin)) + "/";
    if (!url.starts_with(prefix)) return std::nullopt;
    auto parsed = platform::URL::parse(url);
    if (!parsed) return std::nullopt;
    std::string_view path = parsed->path();
    if (path.starts_with('/')) path.remove_prefix(1);
    auto parts = split(path, '/');
    if (parts.size() < 5 || parts[2] != "resolve" || parts[3] != "main") return std::nullopt;
    std::string repoId = std::string(parts[0]) + "/" + std::string(parts[1]);
    if (!isValidRepoId(repoId)) return std::nullopt;
    std::string file;
    for (std::size_t i = 4; i < parts.size(); ++i) {
        if (!file.empty()) file += '/';
        file += platform::URL::percentDecoded(parts[i]);
    }
    if (!isValidFilePath(file)) return std::nullopt;
    return ModelHubFileReference{repoId, file};
}

}  // namespace dravel
