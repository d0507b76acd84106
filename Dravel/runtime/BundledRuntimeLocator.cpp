#include "Dravel/runtime/BundledRuntimeLocator.h"

#include "Dravel/models/catalog/DownloadableRuntimeModel.h"

#include "Platform/foundation/Text.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>

namespace dravel {
namespace {

namespace fs = std::filesystem;
namespace text = platform::text;

bool isHidden(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

bool hasGgufExtension(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension.size() == 5 && text::caseInsensitiveEquals(extension, ".gguf");
}

bool isProjectorFile(const fs::path& path) {
    return text::lowercased(path.filename().string()).starts_with("mmproj-");
}

}  // namespace

BundledRuntimeLocator::BundledRuntimeLocator(platform::BundleInfo bundle, platform::Folders folders,
                                             const platform::UserDefaults& defaults)
    : bundle_(std::move(bundle)), folders_(std::move(folders)), defaults_(&defaults) {}

fs::path BundledRuntimeLocator::defaultRuntimeDirectory(const platform::BundleInfo& bundle,
                                                        const platform::Folders& folders) {
    fs::path support;
    if (auto reported = folders.applicationSupport()) {
        support = *reported;
    } else {
        support = folders.home().value_or(fs::path()) / "Library" / "Application Support";
    }
    const std::string name = bundle.infoValue(platform::BundleInfo::nameKey).value_or("Dravel");
    return support / name / "LlamaRuntime";
}

std::optional<fs::path> BundledRuntimeLocator::lmStudioModelsDirectory() const {
    const auto home = folders_.home();
    if (!home) return std::nullopt;
    fs::path folder = *home / ".lmstudio" / "models";
    std::error_code error;
    // Something at the path, a dangling link included, counts as present.
    if (!fs::exists(fs::symlink_status(folder, error))) return std::nullopt;
    return folder;
}

std::vector<fs::path> BundledRuntimeLocator::modelSearchDirectories() const {
    std::vector<fs::path> folders{defaultRuntimeDirectory()};
    if (defaults_->boolValue(lmStudioModelsEnabledKey)) {
        if (auto lmStudio = lmStudioModelsDirectory()) folders.push_back(std::move(*lmStudio));
    }
    return folders;
}

std::vector<fs::path> BundledRuntimeLocator::ggufModelFiles(const fs::path& folder, int maxDepth) {
    std::vector<fs::path> files;
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error) return files;
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    if (error) return files;
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error) break;
        const fs::directory_entry& entry = *walk;
        const int level = walk.depth() + 1;
        if (level > maxDepth || isHidden(entry.path())) {
            walk.disable_recursion_pending();
            continue;
        }
        std::error_code statusError;
        // The entry's own kind: a link is not a regular file, as the platform's
        // file property reports it.
        const fs::file_status status = entry.symlink_status(statusError);
        if (statusError || !fs::is_regular_file(status)) continue;
        if (hasGgufExtension(entry.path()) && !isProjectorFile(entry.path())) files.push_back(entry.path());
    }
    return files;
}

std::expected<std::vector<RuntimeModelOption>, BundledRuntimeLocatorError> BundledRuntimeLocator::modelCandidates(
    const fs::path& folder, const std::vector<std::string>& preferredModelNames) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return std::unexpected(BundledRuntimeLocatorError::runtimeDirectoryMissing(folder.string()));
    }
    std::vector<RuntimeModelOption> kept;
    std::map<std::string, std::size_t> byName;
    for (auto& file : ggufModelFiles(folder, scanDepth)) {
        std::string name = file.filename().string();
        if (byName.contains(name)) continue;
        byName.emplace(name, kept.size());
        kept.push_back({std::move(name), std::move(file)});
    }
    if (kept.empty()) return std::unexpected(BundledRuntimeLocatorError::modelMissing(folder.string()));

    std::vector<RuntimeModelOption> result;
    std::set<std::string> placed;
    for (const auto& preferred : preferredModelNames) {
        auto it = byName.find(preferred);
        if (it != byName.end() && !placed.contains(preferred)) {
            result.push_back(kept[it->second]);
            placed.insert(preferred);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const RuntimeModelOption& a, const RuntimeModelOption& b) {
        return text::localizedCaseInsensitiveCompare(a.filename, b.filename) < 0;
    });
    for (auto& option : kept) {
        if (!placed.contains(option.filename)) result.push_back(std::move(option));
    }
    return result;
}

std::vector<fs::path> BundledRuntimeLocator::foldersFor(const LlamaRuntimeConfiguration& configuration) const {
    if (configuration.runtimeDirectoryPath && !configuration.runtimeDirectoryPath->empty()) {
        return {fs::path(*configuration.runtimeDirectoryPath)};
    }
    return modelSearchDirectories();
}

std::vector<RuntimeModelOption> BundledRuntimeLocator::availableModels(
    const LlamaRuntimeConfiguration& configuration) const {
    std::vector<RuntimeModelOption> listing;
    std::set<std::string> seen;
    for (const auto& folder : foldersFor(configuration)) {
        auto candidates = modelCandidates(folder, configuration.preferredModelNames);
        if (!candidates) continue;
        for (auto& option : *candidates) {
            if (seen.insert(option.filename).second) listing.push_back(std::move(option));
        }
    }
    return listing;
}

std::expected<ResolvedLlamaRuntime, BundledRuntimeLocatorError> BundledRuntimeLocator::resolveRuntime(
    const LlamaRuntimeConfiguration& configuration, const std::optional<std::string>& modelFilename) const {
    std::optional<BundledRuntimeLocatorError> lastError;
    bool namedModelAbsentFromAFolderWithModels = false;
    for (const auto& folder : foldersFor(configuration)) {
        auto candidates = modelCandidates(folder, configuration.preferredModelNames);
        if (!candidates) {
            lastError = candidates.error();
            continue;
        }
        const RuntimeModelOption* chosen = nullptr;
        if (modelFilename) {
            auto it = std::ranges::find_if(*candidates, [&](const RuntimeModelOption& option) {
                return text::canonicallyEquivalent(option.filename, *modelFilename);
            });
            if (it == candidates->end()) {
                lastError = BundledRuntimeLocatorError::namedModelMissing(*modelFilename);
                namedModelAbsentFromAFolderWithModels = true;
                continue;
            }
            chosen = &*it;
        } else {
            chosen = &candidates->front();
        }
        return ResolvedLlamaRuntime{chosen->url, catalogueDisplayName(chosen->filename)};
    }
    // A named model that a folder with models lacks is reported by its name,
    // even when a later folder (an empty LM Studio folder) failed otherwise.
    if (modelFilename && namedModelAbsentFromAFolderWithModels) {
        return std::unexpected(BundledRuntimeLocatorError::namedModelMissing(*modelFilename));
    }
    if (!lastError) {
        // Only reachable without any folder to search.
        return std::unexpected(BundledRuntimeLocatorError::runtimeDirectoryMissing(defaultRuntimeDirectory().string()));
    }
    return std::unexpected(*lastError);
}

std::string BundledRuntimeLocator::catalogueDisplayName(const std::string& filename) {
    return DownloadableRuntimeModel::displayNameForFilename(filename);
}

}  // namespace dravel
