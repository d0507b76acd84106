#pragma once

#include "Dravel/runtime/RuntimeModelTypes.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/foundation/BundleInfo.h"
#include "Platform/foundation/Folders.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

// Finds GGUF model files on disk: in the runtime folder inside the application
// support folder and, when the user switches it on, in LM Studio's model
// folder. Keeps no state; every call looks at the disk again.
class BundledRuntimeLocator {
public:
    // The switch that adds LM Studio's folder to the search (no product prefix).
    static constexpr std::string_view lmStudioModelsEnabledKey = "lmStudioModelsEnabled";
    static constexpr int scanDepth = 4;

    BundledRuntimeLocator(platform::BundleInfo bundle, platform::Folders folders,
                          const platform::UserDefaults& defaults);

    // application support / bundle name / "LlamaRuntime"; never created here.
    static std::filesystem::path defaultRuntimeDirectory(const platform::BundleInfo& bundle,
                                                         const platform::Folders& folders);
    std::filesystem::path defaultRuntimeDirectory() const { return defaultRuntimeDirectory(bundle_, folders_); }
    // ".lmstudio/models" under the home folder, when something exists there.
    std::optional<std::filesystem::path> lmStudioModelsDirectory() const;
    // The runtime folder, then LM Studio's when switched on and present.
    std::vector<std::filesystem::path> modelSearchDirectories() const;

    // GGUF files below the folder down to `maxDepth` levels, in walk order;
    // hidden entries and "mmproj-" files are skipped. Never fails.
    static std::vector<std::filesystem::path> ggufModelFiles(const std::filesystem::path& folder, int maxDepth);
    // The folder's models: present preferred names first, in their order, then
    // the rest by name; each file name once.
    static std::expected<std::vector<RuntimeModelOption>, BundledRuntimeLocatorError> modelCandidates(
        const std::filesystem::path& folder, const std::vector<std::string>& preferredModelNames);

    std::vector<RuntimeModelOption> availableModels(const LlamaRuntimeConfiguration& configuration) const;
    std::expected<ResolvedLlamaRuntime, BundledRuntimeLocatorError> resolveRuntime(
        const LlamaRuntimeConfiguration& configuration, const std::optional<std::string>& modelFilename) const;

    // The catalogue's display name of a catalogue file name; any other name unchanged.
    static std::string catalogueDisplayName(const std::string& filename);

private:
    std::vector<std::filesystem::path> foldersFor(const LlamaRuntimeConfiguration& configuration) const;

    platform::BundleInfo bundle_;
    platform::Folders folders_;
    const platform::UserDefaults* defaults_;
};

}  // namespace dravel
