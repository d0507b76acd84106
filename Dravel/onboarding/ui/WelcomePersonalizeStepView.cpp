#include "Dravel/onboarding/ui/WelcomePersonalizeStepView.h"

#include "Dravel/onboarding/ui/OnboardingStyle.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/BrandColors.h"
#include "Dravel/ui/controls/LanguageTagsEditor.h"
#include "Dravel/ui/controls/ViewObservation.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

Node WelcomePersonalizeStepView::sectionLabel(const std::string& systemImage, const std::string& title) {
    return HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 7},
                  Symbol(systemImage).font(Font::system(12, FontWeight::semibold)).foregroundStyle(brandAccent()),
                  Text(title).font(Font::system(13, FontWeight::semibold, FontDesign::rounded)).foregroundStyle(Paint::primary()));
}

Node WelcomePersonalizeStepView::body() const {
    SuggestionSettingsModel* m = &suggestionSettings;
    return View("WelcomePersonalizeStepView", [m](ViewContext& ctx) {
        ui::observe(ctx, m->userName());
        ui::observe(ctx, m->responseLanguages());
        auto card = [](Node column, int index) {
            return onboardingReveal(
                onboardingCard(std::move(column).padding(16).frame(mod::FlexFrame{.maxWidth = infinity,
                                                                                   .alignment = Alignment::leading()}),
                               16),
                index);
        };
        Binding<std::string> name{[m] { return m->userName().get(); },
                                  [m](const std::string& text) { m->setUserName(text); }};
        return VStack(
            VStackProps{.alignment = HorizontalAlignment::center, .spacing = 24},
            onboardingReveal(OnboardingStepHeader("person.crop.circle.fill", brandAccent(), "Make it yours",
                                                  "Dravel writes in your languages and can address you by name."),
                             0),
            VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 12},
                   card(VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 12},
                               sectionLabel("textformat", "Your name"),
                               TextField("What should Dravel call you? (Optional)", std::move(name))
                                   .textFieldStyle(TextFieldStyle::roundedBorder)
                                   .controlSize(ControlSize::large)
                                   .accessibilityIdentifier(nameFieldIdentifier)),
                        1),
                   card(VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 12},
                               sectionLabel("globe", "Language"),
                               LanguageTagsEditor{*m, false}.body()),
                        2)));
    });
}

}  // namespace dravel
