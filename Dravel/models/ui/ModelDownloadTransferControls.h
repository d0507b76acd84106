#pragma once

// The controls of a transfer under way: the percentage (or a spinner while
// the total is unknown) with the pause and cancel buttons while it runs, the
// resume and cancel buttons while it is paused, nothing otherwise.

#include "Dravel/models/ModelDownloadState.h"

#include "Platform/ui/Node.h"

#include <functional>
#include <string>

namespace dravel {

struct ModelDownloadTransferControls {
    ModelDownloadState state;
    std::function<void()> onResume;
    std::function<void()> onPause;
    std::function<void()> onCancel;

    platform::ui::Node body() const;

    // "13%": the fraction in whole percent, halves away from zero; none for a
    // fraction that is unknown or not a finite number.
    static std::optional<std::string> percentageText(std::optional<double> fraction);
};

}  // namespace dravel
