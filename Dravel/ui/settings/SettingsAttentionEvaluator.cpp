#include "Dravel/ui/settings/SettingsAttentionEvaluator.h"

namespace dravel {

std::set<SettingsCategory> SettingsAttentionEvaluator::categoriesNeedingAttention(const Inputs& inputs) {
    std::set<SettingsCategory> categories;
    if (!inputs.permissionsGranted) categories.insert(SettingsCategory::permissions);
    bool engineNeedsAttention = false;
    switch (inputs.selectedEngine) {
    case SuggestionEngineKind::appleIntelligence: engineNeedsAttention = !inputs.foundationModelAvailable; break;
    case SuggestionEngineKind::llamaOpenSource: engineNeedsAttention = inputs.llamaRuntimeFailedReason.has_value(); break;
    case SuggestionEngineKind::openAICompatible:
        engineNeedsAttention =
            inputs.endpointConfigurationError.has_value() || inputs.endpointConnectionFailedReason.has_value();
        break;
    }
    if (engineNeedsAttention) categories.insert(SettingsCategory::engineAndModel);
    return categories;
}

}  // namespace dravel
