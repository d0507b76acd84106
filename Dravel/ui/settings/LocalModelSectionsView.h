#pragma once

#include "Dravel/runtime/RuntimeModelTypes.h"
#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/ui/Node.h"
#include "Platform/ui/ViewHost.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace dravel {

// The local-model sections of the engine and model pane: "Runtime" (is the
// model loaded), "Models" (the selected file, the catalogue and the model hub
// browser), "Folder" (the models folder and LM Studio's) and, while there
// are model files, "Installed" (with deletion, confirmed by the pane).
struct LocalModelSectionsView {
    static constexpr const char* noModelsText =
        "No local GGUF models found. Download one below or add your own model file.";
    // The model status while there is no model file to load, in place of the
    // runtime's failure (a models folder not made yet, no GGUF file in it).
    static constexpr const char* noModelYetText = "No model yet";

    // The "Model Status" row's value.
    static std::string runtimeStatusText(const RuntimeBootstrapState& state, bool hasModels);

    SettingsWindowServices& services;
    platform::ui::State<std::optional<RuntimeModelOption>> pendingDeletionModel;
    platform::ui::State<std::optional<std::filesystem::path>> lmStudioModelsURL;
    platform::ui::State<bool> lmStudioSourceEnabled;

    std::vector<platform::ui::Node> sections() const;

    // Rescans the model folders, brings the transfer table in line and has
    // the runtime rediscover its model files.
    static void refreshLocalModels(SettingsWindowServices& services);
    // The folders scanned for models follow the LM Studio switch, then
    // everything is rescanned.
    static void applyLMStudioSource(SettingsWindowServices& services, bool enabled);
};

}  // namespace dravel
