#include "Dravel/models/catalog/DownloadableRuntimeModel.h"

#include <array>
#include <utility>

namespace dravel {
namespace {

struct CatalogueEntry {
    std::string_view filename;
    std::string_view displayName;
    std::string_view repository;
    double gigabytes;
};

constexpr std::array<CatalogueEntry, 4> kCatalogue = {{
    {"Qwen3.5-0.8B-Base.i1-Q6_K.gguf", "glimbo-2-nano", "Qwen3.5-0.8B-Base-i1-GGUF", 0.8},
    {"Qwen3.5-2B-Base.i1-Q4_K_M.gguf", "glimbo-2-mini", "Qwen3.5-2B-Base-i1-GGUF", 1.4},
    {"gemma-4-E2B.i1-Q6_K.gguf", "glimbo-2-base", "gemma-4-E2B-i1-GGUF", 4.5},
    {"gemma-4-E4B.i1-Q4_K_M.gguf", "glimbo-2-pro", "gemma-4-E4B-i1-GGUF", 5.0},
}};

}  // namespace

std::string DownloadableRuntimeModel::modelHubURL(std::string_view repository, std::string_view filename,
                                                  std::string_view base) {
    std::string url(base);
    url += repository;
    url += "/resolve/main/";
    url += filename;
    url += "?download=true";
    return url;
}

const std::vector<DownloadableRuntimeModel>& DownloadableRuntimeModel::catalog() {
    // A function-local static: built once, thread-safe.
    static const std::vector<DownloadableRuntimeModel> models = [] {
        std::vector<DownloadableRuntimeModel> out;
        for (const auto& entry : kCatalogue) {
            std::string repository = std::string(catalogueAccount) + "/" + std::string(entry.repository);
            out.push_back(DownloadableRuntimeModel{std::string(entry.filename), std::string(entry.displayName),
                                                   modelHubURL(repository, entry.filename), entry.gigabytes,
                                                   std::nullopt, std::nullopt});
        }
        return out;
    }();
    return models;
}

std::string DownloadableRuntimeModel::displayNameForFilename(const std::string& filename) {
    for (const auto& entry : kCatalogue) {
        if (filename == entry.filename) return std::string(entry.displayName);
    }
    return filename;
}

}  // namespace dravel
