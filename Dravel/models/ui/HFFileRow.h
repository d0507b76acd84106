#pragma once

// One GGUF file of an open repository: its path, its size with the download's
// status, the download control, and the progress bar while a transfer is
// under way.

#include "Dravel/models/HuggingFaceAPIClient.h"
#include "Dravel/models/ModelDownloadState.h"

#include "Platform/ui/Node.h"

#include <functional>
#include <string>

namespace dravel {

struct HFFileRow {
    HFRepoFile file;
    ModelDownloadState state;
    bool isInstalled = false;
    std::function<void()> onDownload;
    std::function<void()> onPause;
    std::function<void()> onCancel;

    platform::ui::Node body() const;

    // The size, followed by " • " and the status while a download runs, is
    // paused or has failed.
    static std::string statusLine(const HFRepoFile& file, const ModelDownloadState& state);
};

}  // namespace dravel
