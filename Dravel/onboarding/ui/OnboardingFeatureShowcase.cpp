#include "Dravel/onboarding/ui/OnboardingFeatureShowcase.h"

#include "Dravel/onboarding/ui/FeatureDemoCards.h"
#include "Dravel/onboarding/ui/MacroDemoCard.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <memory>

namespace dravel {

using namespace platform::ui;

Node OnboardingFeatureShowcase::body() const {
    auto showcase = std::make_shared<const OnboardingFeatureShowcase>(*this);
    return View("OnboardingFeatureShowcase", [showcase](ViewContext& ctx) {
        auto hovering = ctx.state<bool>("isHovering", false);
        const bool animating = showcase->autoplay || hovering.get();
        return VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 12},
                      GhostTextDemoCard{.animating = animating}.body(),
                      AutocorrectDemoCard{.animating = animating}.body(),
                      EmojiPickerDemoCard{.animating = animating}.body(),
                      MacroDemoCard{animating, showcase->showsMacroReference, showcase->makeMacroExamples,
                                    showcase->macroReferenceGroups}
                          .body())
            .onHover([hovering](bool inside) { hovering.set(inside); })
            .accessibilityHidden()
            .accessibilityIdentifier(identifier);
    });
}

}  // namespace dravel
