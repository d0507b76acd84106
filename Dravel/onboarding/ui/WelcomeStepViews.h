#pragma once

// The first and the last step of the welcome flow: the introduction with its
// Get Started button, and the summary with the accept keys, the menu-bar
// hint, the feature showcase and the final button.

#include "Dravel/models/ModelDownloadState.h"
#include "Dravel/onboarding/ui/OnboardingFeatureShowcase.h"

#include "Platform/ui/Node.h"

#include <functional>
#include <optional>
#include <string>

namespace dravel {

class SuggestionSettingsModel;

// A small capsule with a symbol and a label.
platform::ui::Node WelcomeFeatureChip(const std::string& systemImage, const std::string& label);

struct WelcomeStepContent {
    static constexpr const char* getStartedIdentifier = "onboarding.welcome.getStarted";
    std::function<void()> onGetStarted;
    platform::ui::Node body() const;
};

struct DoneStepContent {
    static constexpr const char* finishIdentifier = "onboarding.done.finish";
    static constexpr const char* titleIdentifier = "onboarding.done.title";
    static constexpr const char* sentenceIdentifier = "onboarding.done.sentence";
    static constexpr const char* statusIdentifier = "onboarding.done.modelStatus";
    static constexpr const char* retryIdentifier = "onboarding.done.retry";
    static constexpr const char* menuCardTitleIdentifier = "onboarding.done.menuCard.title";
    static constexpr const char* menuCardTextIdentifier = "onboarding.done.menuCard.text";
    // The menu card where the desktop shows no status item: how Dravel's
    // menu is found there.
    static constexpr const char* noStatusAreaTitle = "Dravel's menu opens at the pointer";
    static constexpr const char* noStatusAreaText =
        "Your desktop has no status area for its icon: start Dravel again from the application menu to pause "
        "suggestions, switch models, or open Settings.";

    SuggestionSettingsModel& suggestionSettings;
    std::optional<ModelDownloadState> downloadState;
    std::function<void()> onFinish;
    // After the planned model's download failed or paused: the title of the
    // button that fetches it again (what and how large), and its action.
    std::optional<std::string> retryTitle;
    std::function<void()> onRetryDownload;
    OnboardingFeatureShowcase showcase;

    platform::ui::Node body() const;
};

}  // namespace dravel
