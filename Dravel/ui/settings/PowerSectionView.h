#pragma once

#include "Dravel/engines/OpenAICompatibleConnectionModel.h"
#include "Dravel/runtime/RuntimeModelTypes.h"
#include "Dravel/settings/SuggestionSettingsSnapshot.h"
#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/ui/Node.h"

#include <optional>
#include <string>
#include <vector>

namespace dravel {

// The "Power" section of the engine and model pane: pausing in Low Power
// Mode, switching engine and model by power source, and while that is on
// one picker per power source. A power source whose stored choice matches
// no option shows "None" until another option is chosen.
struct PowerSectionView {
    struct Option {
        std::string label;
        PowerProfile profile;
        friend bool operator==(const Option&, const Option&) = default;
    };

    SettingsWindowServices& services;

    platform::ui::Node body() const;

    // The endpoint model names on offer: the server's, then the stored name
    // when it is not empty and not among them.
    static std::vector<std::string> endpointModelNames(const OpenAICompatibleConnectionModel::Phase& phase,
                                                       const std::string& storedModelName);
    static std::vector<Option> options(bool appleIntelligenceAvailable, const std::vector<RuntimeModelOption>& models,
                                       const std::vector<std::string>& endpointModelNames);
    // The option a stored profile shows as, before it is matched to the options.
    static PowerProfile shownProfile(const PowerProfile& stored, const std::string& storedEndpointModelName,
                                     const std::optional<std::string>& selectedModelFilename);
    // Stores a chosen profile for one power source.
    static void choose(SuggestionSettingsModel& settings, const PowerProfile& profile, bool isPluggedIn);
};

}  // namespace dravel
