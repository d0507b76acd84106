#pragma once

// The bar under a model's row: how far its download has come, blue while it
// runs and grey while it is paused, moving while the total is unknown. The
// rows show it only while the state is downloading or paused.

#include "Dravel/models/ModelDownloadState.h"

#include "Platform/ui/Node.h"

namespace dravel {

struct ModelDownloadProgressBar {
    ModelDownloadState state;

    platform::ui::Node body() const;
};

}  // namespace dravel
