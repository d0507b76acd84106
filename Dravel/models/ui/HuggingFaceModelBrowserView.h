#pragma once

// The collapsible "Browse HuggingFace" section: a search of the model hub for
// GGUF repositories, their files, and the download controls of each file,
// wired to the download manager like the catalogue's rows. It keeps nothing
// but whether it is open; collapsing it resets the search.

#include "Dravel/models/HuggingFaceSearchService.h"
#include "Dravel/models/ModelDownloadManager.h"

#include "Platform/ui/Node.h"

namespace dravel {

struct HuggingFaceModelBrowserView {
    HuggingFaceSearchService& searchService;
    ModelDownloadManager& modelDownloadManager;

    platform::ui::Node body() const;
};

}  // namespace dravel
