#pragma once

#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/ui/Node.h"
#include "Platform/ui/Style.h"

#include <optional>
#include <string>

namespace dravel {

// The Appearance pane: how a suggestion is drawn (inline or as a card,
// streamed, faded in), where the program shows itself (field indicator,
// menu-bar icon and word count, accept-key hint), and the ghost text's
// colour, style, opacity and size limits under a live sample. Every control
// edits one setting of the model at once; the pane keeps nothing itself.
struct AppearancePaneView {
    static constexpr const char* previewTypedText = "This is how your ";
    static constexpr const char* previewGhostText = "suggestions will look";
    // The fade slider shows speed: shown value = this − the duration.
    static constexpr double fadeSpeedMirror = 0.35;

    SettingsWindowServices& services;

    platform::ui::Node body() const;

    // "55%" for 0.55: the percentage rounded half away from zero.
    static std::string percentText(double opacity);
    // "1.0×": one decimal place and the multiplication sign.
    static std::string multiplierText(double multiplier);
    // "11 pt": the size rounded half away from zero.
    static std::string pointSizeText(double points);
    // The grey of the automatic ghost colour: 0.65 in dark, 0.45 in light.
    static platform::ui::Color automaticGhostColor(platform::ui::ColorScheme scheme);
    // The stored colour when its hex parses, else the automatic grey.
    static platform::ui::Color previewColor(const std::optional<std::string>& hex, platform::ui::ColorScheme scheme);
};

}  // namespace dravel
