#pragma once

#include "Dravel/models/ModelDownloadState.h"
#include "Dravel/onboarding/OnboardingTemplate.h"
#include "Dravel/onboarding/ResolvedTemplatePlan.h"

#include "Platform/ui/Node.h"

#include <functional>
#include <optional>
#include <string>

namespace dravel {

// One template of the template step: name, tagline and description, the
// engine and model it uses, whether it is recommended, disabled or warned
// about here, the state of its model once chosen with the button that fetches
// it, and an expandable "What's included" list. Clicking the card chooses the
// template; it fetches nothing.
struct TemplateCard {
    OnboardingTemplate templateKind = OnboardingTemplate::everyday;
    ResolvedTemplatePlan plan;
    OnboardingTemplateAvailability availability;
    bool isSelected = false;
    std::optional<ModelDownloadState> downloadState;
    std::function<void()> onTap;
    // While the card is chosen and its model is neither coming nor there:
    // the title of the button that fetches it (what and how large), and the
    // button's action.
    std::optional<std::string> downloadActionTitle;
    std::function<void()> onDownload;

    static std::string downloadIdentifier(OnboardingTemplate t) { return identifier(t) + ".downloadModel"; }

    static std::string identifier(OnboardingTemplate t);
    static std::string name(OnboardingTemplate t);
    // The engine line: the engine, and for the local one the model and its
    // download size.
    static std::string engineText(const ResolvedTemplatePlan& plan);

    platform::ui::Node body() const;
};

// The gradient "Recommended" capsule.
platform::ui::Node RecommendedBadge();

}  // namespace dravel
