#pragma once

#include "Dravel/ui/settings/SettingsCalloutView.h"

#include "Platform/ui/Node.h"

#include <chrono>
#include <optional>
#include <vector>

namespace dravel {

// The frame of a settings pane: a vertically scrolling page with an optional
// callout on top and the pane's sections in a grouped form below. When the
// pane appears with an item highlighted it scrolls that row to the middle
// after 0.08 s and again 0.35 s later (the pane may still be laying itself
// out); a later highlight scrolls there at once.
struct SettingsPaneScaffold {
    static constexpr std::chrono::milliseconds firstScrollDelay{80};
    static constexpr std::chrono::milliseconds secondScrollDelay{350};

    std::optional<SettingsPaneCallout> callout;
    std::vector<platform::ui::Node> content;

    platform::ui::Node body() const;
};

}  // namespace dravel
