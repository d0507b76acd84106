#include "Dravel/onboarding/ui/WelcomeTemplateStepView.h"

#include "Dravel/engines/FoundationModelAvailabilityService.h"
#include "Dravel/models/ModelDownloadManager.h"
#include "Dravel/onboarding/ResolvedTemplatePlan.h"
#include "Dravel/onboarding/ui/OnboardingStyle.h"
#include "Dravel/onboarding/ui/TemplateCard.h"
#include "Dravel/ui/controls/BrandColors.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <memory>

namespace dravel {

using namespace platform::ui;

namespace {

Node EngineChoiceCard(const std::string& title, const std::string& subtitle, const std::string& symbol,
                      bool isSelected, bool isDisabled, std::function<void()> onTap, const std::string& identifier) {
    const bool active = isSelected && !isDisabled;
    std::vector<Node> top;
    top.push_back(Symbol(symbol)
                      .font(Font::system(14, FontWeight::medium))
                      .foregroundStyle(active ? Paint(brandAccent()) : Paint::secondary()));
    // The title keeps to one line, as wide as it needs.
    top.push_back(Text(title)
                      .font(Font::system(14, FontWeight::semibold, FontDesign::rounded))
                      .foregroundStyle(isDisabled ? Paint::tertiary() : Paint::primary())
                      .fixedSize(true, false));
    top.push_back(Spacer(0));
    if (active)
        top.push_back(Symbol("checkmark.circle.fill").font(Font::system(15)).foregroundStyle(brandAccent()));
    Node label = VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 6},
                        HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8}, std::move(top)),
                        Text(subtitle)
                            .font(Font::system(11))
                            .foregroundStyle(Paint::secondary())
                            .fixedSize(false, true)
                            .accessibilityIdentifier(identifier + ".subtitle"))
                     .padding(12)
                     .frame(mod::FlexFrame{.maxWidth = infinity, .alignment = Alignment::leading()});
    Node background = active ? ZStack(RoundedRectangle(12).fill(Paint::ofMaterial(Material::regular)),
                                      RoundedRectangle(12).fill(brandAccent().opacity(0.07)))
                             : RoundedRectangle(12).fill(Paint::ofMaterial(Material::regular));
    return Button(std::move(label), std::move(onTap))
        .buttonStyle(ButtonStyle::plain)
        .disabled(isDisabled)
        .background(std::move(background))
        .overlay(active ? RoundedRectangle(12).stroke(brandAccent().opacity(0.55), 1.5)
                        : RoundedRectangle(12).stroke(Paint::primary().withOpacity(0.07), 0.5))
        .opacity(isDisabled ? 0.55 : 1)
        .animation(Animation::spring(0.3, 0.8), AnyValue(active))
        .accessibilityIdentifier(identifier);
}

}  // namespace

Node WelcomeTemplateStepView::body() const {
    auto step = std::make_shared<const WelcomeTemplateStepView>(*this);
    return View("WelcomeTemplateStepView", [step](ViewContext& ctx) {
        const auto& s = *step;
        ctx.read(s.modelDownloadManager.transferTable);
        const FoundationModelAvailabilityState availabilityState =
            ctx.read(const_cast<platform::Published<FoundationModelAvailabilityState>&>(
                s.foundationModelAvailabilityService.state()));
        const bool appleAvailable = availabilityState.isAvailable;

        Node engines = HStack(
            HStackProps{.alignment = VerticalAlignment::center, .spacing = 10},
            EngineChoiceCard("Apple Intelligence", appleAvailable ? "Built into macOS" : availabilityState.message,
                             "apple.logo", s.selectedEngine == SuggestionEngineKind::appleIntelligence, !appleAvailable,
                             [on = s.onSelectEngine] {
                                 if (on) on(SuggestionEngineKind::appleIntelligence);
                             },
                             appleIntelligenceIdentifier),
            EngineChoiceCard("Open Source", "Local models on your Mac", "cpu.fill",
                             s.selectedEngine == SuggestionEngineKind::llamaOpenSource, false,
                             [on = s.onSelectEngine] {
                                 if (on) on(SuggestionEngineKind::llamaOpenSource);
                             },
                             openSourceIdentifier));

        std::vector<Node> cards;
        int index = 0;
        for (OnboardingTemplate t : kAllOnboardingTemplates) {
            const ResolvedTemplatePlan plan(t, s.selectedEngine);
            Node card = TemplateCard{t,
                                     plan,
                                     availability(t, s.hardware.physicalMemoryBytes, s.selectedEngine),
                                     s.selectedTemplate == t,
                                     plan.downloadState(s.modelDownloadManager),
                                     [on = s.onSelect, t] {
                                         if (on) on(t);
                                     },
                                     s.selectedTemplate == t ? s.downloadActionTitle : std::nullopt,
                                     s.onDownload}
                            .body();
            card.key = AnyValue(std::string(rawValue(t)));
            cards.push_back(onboardingReveal(std::move(card), index + 2));
            ++index;
        }
        return VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 24},
                      onboardingReveal(OnboardingStepHeader("wand.and.stars", brandAccent(), "Choose a starting point",
                                                            "Pick one to get set up. You can fine-tune everything "
                                                            "later in Settings."),
                                       0),
                      onboardingReveal(std::move(engines), 1),
                      VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 10}, std::move(cards)));
    });
}

}  // namespace dravel
