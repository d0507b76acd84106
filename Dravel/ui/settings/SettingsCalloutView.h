#pragma once

#include "Platform/ui/Node.h"

#include <string>

namespace dravel {

// A short warning or note shown above a pane's rows.
struct SettingsPaneCallout {
    enum class Tone { warning, info };
    Tone tone = Tone::info;
    std::string message;
    friend bool operator==(const SettingsPaneCallout&, const SettingsPaneCallout&) = default;
};

// The callout in a tinted, outlined rounded box; a long message wraps and
// grows the box downwards.
struct SettingsCalloutView {
    SettingsPaneCallout callout;
    platform::ui::Node body() const;
};

}  // namespace dravel
