#pragma once

#include "Dravel/onboarding/OnboardingTemplate.h"
#include "Dravel/settings/SuggestionEnumerations.h"

#include "Platform/ui/Node.h"

#include <functional>
#include <optional>
#include <string>

namespace dravel {

class FoundationModelAvailabilityService;
class ModelDownloadManager;

// The template step: the engine (Apple Intelligence or the local models),
// then one of the four templates with its plan for that engine on this
// machine, and the chosen template's download button. It changes nothing
// itself; every click calls back to the flow.
struct WelcomeTemplateStepView {
    static constexpr const char* appleIntelligenceIdentifier = "onboarding.engine.appleIntelligence";
    static constexpr const char* openSourceIdentifier = "onboarding.engine.openSource";

    ModelDownloadManager& modelDownloadManager;
    FoundationModelAvailabilityService& foundationModelAvailabilityService;
    HardwareCapability hardware;
    SuggestionEngineKind selectedEngine = SuggestionEngineKind::llamaOpenSource;
    std::optional<OnboardingTemplate> selectedTemplate;
    std::function<void(SuggestionEngineKind)> onSelectEngine;
    std::function<void(OnboardingTemplate)> onSelect;
    // The chosen template's download button: its title (what and how
    // large), while its model is neither coming nor there, and its action.
    std::optional<std::string> downloadActionTitle;
    std::function<void()> onDownload;

    platform::ui::Node body() const;
};

}  // namespace dravel
