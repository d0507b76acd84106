#pragma once

#include "Dravel/settings/SuggestionEnumerations.h"
#include "Dravel/ui/settings/SettingsCalloutView.h"
#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/ui/Node.h"

#include <optional>
#include <string>

namespace dravel {

// The Engine & Model pane: which engine writes the suggestions, its
// settings, and how the engine follows the power source. It keeps only the
// API key being edited, the model awaiting deletion and the LM Studio
// switch ("lmStudioModelsEnabled"); everything else it reads from the
// services on every draw.
struct EngineAndModelPaneView {
    static constexpr const char* lmStudioModelsEnabledKey = "lmStudioModelsEnabled";

    SettingsWindowServices& services;

    platform::ui::Node body() const;

    // True when the window's services carry everything this pane needs.
    static bool isAvailable(const SettingsWindowServices& services);
    // The option label of an engine in the engine menu.
    static std::string engineLabel(SuggestionEngineKind engine, bool appleIntelligenceAvailable);
    // The warning at the top of the pane for the selected engine, if any.
    static std::optional<SettingsPaneCallout> engineCallout(SettingsWindowServices& services);
    // Stores the selected engine as the choice of every power source never chosen.
    static void seedPowerProfiles(SettingsWindowServices& services);
};

}  // namespace dravel
