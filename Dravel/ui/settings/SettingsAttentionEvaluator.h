#pragma once

#include "Dravel/settings/SuggestionEnumerations.h"
#include "Dravel/ui/settings/SettingsCategory.h"

#include <optional>
#include <set>
#include <string>

namespace dravel {

// Which categories need the user: Permissions while a required permission
// is missing, Engine & Model while the selected engine cannot work. Only the
// selected engine's facts count; an empty reason is still a reason.
class SettingsAttentionEvaluator {
public:
    struct Inputs {
        bool permissionsGranted = true;
        SuggestionEngineKind selectedEngine = SuggestionEngineKind::llamaOpenSource;
        bool foundationModelAvailable = false;
        std::optional<std::string> llamaRuntimeFailedReason;
        std::optional<std::string> endpointConfigurationError;
        std::optional<std::string> endpointConnectionFailedReason;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    static std::set<SettingsCategory> categoriesNeedingAttention(const Inputs& inputs);
};

}  // namespace dravel
