#include "Dravel/onboarding/WelcomeStep.h"

#include <vector>

namespace dravel {

std::optional<WelcomeStep> welcomeStep(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > 5) return std::nullopt;
    return static_cast<WelcomeStep>(rawValue);
}

std::optional<WelcomeStep> previous(WelcomeStep step) { return welcomeStep(rawValue(step) - 1); }

std::optional<WelcomeStep> next(WelcomeStep step) { return welcomeStep(rawValue(step) + 1); }

platform::Size preferredWindowSize(WelcomeStep step) {
    switch (step) {
        case WelcomeStep::welcome: return {640, 640};
        case WelcomeStep::permissions: return {640, 600};
        case WelcomeStep::templateStep: return {640, 720};
        case WelcomeStep::personalize: return {640, 620};
        case WelcomeStep::keybind: return {640, 580};
        case WelcomeStep::done: return {640, 740};
    }
    return {640, 640};
}

std::span<const WelcomeStep> progressSteps() {
    static const std::vector<WelcomeStep> steps = [] {
        std::vector<WelcomeStep> out;
        for (WelcomeStep step : kAllWelcomeSteps)
            if (rawValue(step) >= 1 && rawValue(step) <= 4) out.push_back(step);
        return out;
    }();
    return steps;
}

std::optional<int> progressPosition(WelcomeStep step) {
    const auto steps = progressSteps();
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i] == step) return static_cast<int>(i) + 1;
    return std::nullopt;
}

const char* toString(WelcomeStep step) {
    switch (step) {
        case WelcomeStep::welcome: return "welcome";
        case WelcomeStep::permissions: return "permissions";
        case WelcomeStep::templateStep: return "template";
        case WelcomeStep::personalize: return "personalize";
        case WelcomeStep::keybind: return "keybind";
        case WelcomeStep::done: return "done";
    }
    return "welcome";
}

}  // namespace dravel
