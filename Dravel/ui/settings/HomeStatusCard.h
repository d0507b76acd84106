#pragma once

#include "Dravel/ui/settings/SettingsCategory.h"
#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/ui/Node.h"

#include <functional>
#include <set>
#include <string>

namespace dravel {

// One status card of the home pane: icon tile, title, a one-line caption
// (orange when it warns) and an accessory at the trailing edge.
struct HomeStatusCard {
    enum class CaptionStyle { normal, warning };
    std::string systemImage;
    platform::ui::Color tint;
    std::string title;
    std::string caption;
    CaptionStyle captionStyle = CaptionStyle::normal;
    platform::ui::Node accessory;

    platform::ui::Node body() const;

    // The engine card's caption for the current services.
    static std::string engineStatusText(const SettingsWindowServices& services);
    // The three cards: power (with the master switch), engine and
    // permissions (buttons that open their category through `open`).
    static platform::ui::Node powerCard(SettingsWindowServices& services, bool enabled);
    static platform::ui::Node engineCard(const SettingsWindowServices& services,
                                         const std::set<SettingsCategory>& attention,
                                         std::function<void(SettingsCategory)> open);
    static platform::ui::Node permissionsCard(bool granted, std::function<void(SettingsCategory)> open);
};

}  // namespace dravel
