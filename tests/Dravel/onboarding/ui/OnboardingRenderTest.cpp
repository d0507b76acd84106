#include "OnboardingFixture.h"

#include "Dravel/onboarding/ui/TemplateCard.h"
#include "Dravel/onboarding/ui/WelcomeHeroDemo.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "tests/Platform/ui/RenderedPixels.h"

namespace dravel {
namespace {

using namespace platform::ui;

// Every step of the welcome window, and its cards and demos alone, drawn in
// light and dark; every text drawn has ink.
class OnboardingRenderTest : public OnboardingFixture {
protected:
    void renderChecked(const std::string& name, std::optional<std::uint64_t> node = std::nullopt) {
        render(name, node);
        Renderer renderer(ui);
        auto bitmap = node ? renderer.drawNode(*window().host(), *node, 1) : renderer.drawWindow(window(), 1);
        ASSERT_TRUE(bitmap);
        if (node) return;
        const auto scrollViews = inspect.findAll(window(), Query::ofKind(NodeKind::scrollView));
        auto scrolledOut = [&](const platform::Rect& f) {
            for (const auto& sv : scrollViews) {
                const platform::Rect v = sv.frame();
                if (f.minX() >= v.minX() && f.maxX() <= v.maxX() && f.minY() >= v.minY() && f.maxY() > v.maxY())
                    return true;
            }
            return false;
        };
        for (const NodeRef& t : inspect.findAll(window(), Query::ofKind(NodeKind::text))) {
            // Dimmed cards (a disabled engine) are drawn faintly on purpose.
            if (t.text().size() < 2 || t.isHidden() || t.frame().isNull() || t.opacity() < 0.6) continue;
            if (scrolledOut(t.frame())) continue;
            const auto area = platform::ui::testing::areaInWindowPicture(window(), t.frame(), 1, *bitmap);
            if (area.width() <= 0 || area.height() <= 0) continue;  // scrolled out of the window
            EXPECT_GT(platform::ui::testing::inkPixels(*bitmap, area, platform::ui::testing::commonColour(*bitmap, area)), 0) << name << ": " << t.text();
        }
    }
    void renderPart(const std::string& name, const std::string& identifier) {
        auto n = find(Query::id(identifier));
        ASSERT_TRUE(n) << identifier;
        renderChecked(name, n->identity());
    }
};

TEST_F(OnboardingRenderTest, EveryStepAndCardInLightAndDark) {
    grantAccessibility();
    build(4 * GiB);
    settings().setUserName("Ada");
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        ui.setColorScheme(scheme);
        const std::string suffix = scheme == ColorScheme::dark ? "-dark" : "-light";
        defaults.remove(OnboardingProgress::progressStepKey);
        openWelcome(4 * GiB);
        ui.advance(std::chrono::milliseconds(450 + 52 * 13 + 332 + 100));  // the hero offers its ghost text
        ui.flush();
        renderChecked("onboarding-welcome" + suffix);
        renderPart("onboarding-hero" + suffix, WelcomeHeroDemo::typedIdentifier);

        ASSERT_TRUE(click("onboarding.welcome.getStarted"));
        renderChecked("onboarding-permissions" + suffix);

        ASSERT_TRUE(click("onboarding.navigation.continue"));
        // Quick selected and downloading; Powerful disabled under 8 GiB.
        ASSERT_TRUE(click("onboarding.template.quick.choose"));
        ASSERT_TRUE(click("onboarding.template.everyday.features"));
        renderChecked("onboarding-template" + suffix);
        for (OnboardingTemplate t : kAllOnboardingTemplates)
            renderPart("onboarding-template-card-" + std::string(rawValue(t)) + suffix, TemplateCard::identifier(t));
        pumpUntil([&] { return flow().templateDownloadState()->kind == ModelDownloadState::Kind::downloaded; });

        ASSERT_TRUE(click("onboarding.navigation.continue"));
        renderChecked("onboarding-personalize" + suffix);
        ASSERT_TRUE(click("onboarding.navigation.continue"));
        // The system's own inline predictions are on: the callout shows.
        renderChecked("onboarding-keybind" + suffix);
        renderPart("onboarding-inline-prediction-callout" + suffix, "onboarding.inlinePredictionCallout");

        ASSERT_TRUE(click("onboarding.navigation.continue"));
        ui.advance(std::chrono::seconds(3));
        ui.flush();
        renderChecked("onboarding-done" + suffix);
        renderPart("onboarding-showcase" + suffix, "onboarding.showcase");
        window().close();
        runLoop.drain();
    }
}

}  // namespace
}  // namespace dravel
