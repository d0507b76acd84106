#pragma once

#include "Platform/ui/Node.h"

#include <functional>

namespace dravel {

class ModelDownloadManager;

// The recommended models of the catalogue, each with its download state and
// controls, then "Add Your Own" (import through the open panel) and
// "Refresh", and under them in red why files of the last import were
// refused. It keeps nothing: each row's state comes from the download
// manager's transfer table, else from its installed file names.
struct DownloadableModelCatalogView {
    static constexpr const char* title = "Recommended Models";
    static constexpr const char* footnote = "Import any .gguf model from your computer.";

    ModelDownloadManager& modelDownloadManager;
    std::function<void()> onRefreshModels;

    platform::ui::Node body() const;

    // The identifier of the lines that say why an imported file was refused.
    static constexpr const char* importProblemIdentifier = "settings.engine.catalog.importProblem";

    // The identifier of a catalogue file's row.
    static std::string rowIdentifier(const std::string& filename);
};

}  // namespace dravel
