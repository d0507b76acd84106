#pragma once

// The small visual vocabulary every onboarding step and the permission
// reminder share: the frosted card, the tinted backdrop, square icon tiles,
// the centred step header, the progress pips, the large primary button, the
// Back/Continue bar and the staggered reveal of a step's blocks.

#include "Platform/ui/Views.h"

#include <functional>
#include <optional>
#include <string>

namespace dravel {

// The content on a frosted rounded card of radius `cornerRadius` with a faint
// shadow and hairline; the content itself is not padded.
platform::ui::Node onboardingCard(platform::ui::Node content, double cornerRadius);
// The content fades and rises into place when first shown, 70 ms after the
// block before it (`index` 0, 1, 2, …); at once when motion is reduced.
platform::ui::Node onboardingReveal(platform::ui::Node content, int index);

// The window-filling backdrop: a thin material with two accent glows,
// stronger in the dark appearance.
platform::ui::Node OnboardingBackdrop();
// A symbol in white on a rounded square of edge `size` filled with `tint`.
platform::ui::Node OnboardingIconTile(const std::string& systemImage, platform::ui::Color tint, double size);
// The centred heading of a step: an optional icon tile, the title and the
// wrapping subtitle.
platform::ui::Node OnboardingStepHeader(const std::optional<std::string>& systemImage, platform::ui::Color tint,
                                        const std::string& title, const std::string& subtitle);
// One capsule per step, the current one wide; "Step 2 of 4" to accessibility.
platform::ui::Node OnboardingProgressPips(int current, int total);
// A symbol and a text that wraps onto as many lines as it needs within the
// width it is offered (a long error never widens its page); the caller's
// font and colour apply to both.
platform::ui::Node WrappingLabel(const std::string& title, const std::string& systemImage,
                                 platform::ui::HorizontalAlignment alignment = platform::ui::HorizontalAlignment::leading);
// The large accent button of the first and last steps.
platform::ui::Node WelcomeButton(const std::string& title, std::function<void()> action);

// The Back/Continue bar of the middle steps. The continue button explains
// itself on hover while it is disabled.
struct WelcomeNavigation {
    static constexpr const char* backIdentifier = "onboarding.navigation.back";
    static constexpr const char* continueIdentifier = "onboarding.navigation.continue";

    bool canContinue = true;
    std::string continueTitle = "Continue";
    std::optional<std::string> disabledHint;
    std::function<void()> onBack;  // none: no Back button
    std::function<void()> onContinue;

    platform::ui::Node body() const;
};

}  // namespace dravel
