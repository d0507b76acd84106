#pragma once

// The control at the end of a model's row: "Get" for a model that is not
// installed, "Retry" after a failure, the transfer controls while a download
// runs or is paused, and a check mark once the file is installed.

#include "Dravel/models/ModelDownloadState.h"

#include "Platform/ui/Node.h"

#include <functional>

namespace dravel {

struct ModelDownloadActionButton {
    ModelDownloadState state;
    bool isInstalled = false;
    // Starts, restarts or resumes the download.
    std::function<void()> onDownload;
    std::function<void()> onPause;
    std::function<void()> onCancel;

    platform::ui::Node body() const;
};

}  // namespace dravel
