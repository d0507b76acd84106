#include "AppScenarioFixture.h"

#include "Dravel/app/menubar/DravelMenuBarScene.h"
#include "Dravel/onboarding/OnboardingProgress.h"
#include "Dravel/onboarding/OnboardingTemplate.h"
#include "Dravel/onboarding/WelcomeFlowModel.h"
#include "Dravel/onboarding/ui/WelcomeCoordinator.h"
#include "Dravel/ui/settings/SettingsCategory.h"
#include "Dravel/ui/settings/SettingsCoordinator.h"

#include "Platform/ui/Inspector.h"
#include "Platform/ui/SvgArtwork.h"
#include "Platform/ui/SymbolIcons.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Window.h"

#include <filesystem>
#include <set>

using namespace dravel;
using namespace dravel::scenario;
using platform::ui::Node;
using platform::ui::NodeKind;
using platform::ui::Query;

namespace {

// Every window the program shows, walked as it is on screen: the welcome
// window at each step (a template chosen, and not), every settings pane,
// the status item with its label, its menu window, the permission reminder
// and the field's edge indicator. Each symbol a view asks for has its icon,
// and each named picture its artwork, so none draws as a framed box of
// initials.
class OwnWindowsArtworkScenario : public AppScenario {
protected:
    // Symbols and pictures of every window now, with where they were seen.
    void collect(const std::string& where) {
        platform::ui::Inspector inspect(ui);
        for (platform::ui::Window* w : ui.windows().all()) {
            if (!w->host() || w->isClosed()) continue;
            w->host()->forEachNode([&](const Node& n) {
                if (n.kind == NodeKind::symbol && !n.text.empty()) symbols.emplace(n.text, where);
                if (n.kind == NodeKind::label && !n.detail.empty()) symbols.emplace(n.detail, where);
                if (n.kind == NodeKind::image && !n.bitmap && !n.text.empty()) pictures.emplace(n.text, where);
            });
        }
        ++visited;
    }

    std::set<std::pair<std::string, std::string>> symbols, pictures;
    int visited = 0;
};

TEST_F(OwnWindowsArtworkScenario, EverySymbolAndPictureOfEveryWindowHasItsArtwork) {
    defaults.remove(OnboardingProgress::completedVersionKey);
    world.permissions().setAccessibility(false);
    sim::SimElement& field = launchWriter();
    launch();
    settings().setShowIndicator(true);
    advance(200);

    // The welcome window, step by step, before and after a template is chosen.
    auto& welcome = environment().welcomeCoordinator();
    ASSERT_TRUE(welcome.welcomeWindow());
    WelcomeFlowModel& flow = *welcome.flow();
    for (bool chosen : {false, true}) {
        if (chosen) flow.selectTemplate(OnboardingTemplate::everyday);
        for (auto step : kAllWelcomeSteps) {
            flow.go(step);
            advance(1500);
            collect(std::string("welcome ") + std::string(toString(step)));
        }
    }
    welcome.showPermissionReminder();
    advance(500);
    collect("permission reminder");

    // Every settings pane.
    delegate->showSettingsWindow();
    advance(200);
    platform::ui::Inspector inspect(ui);
    platform::ui::Window& settingsWindow = *environment().settingsCoordinator().window();
    for (auto c : kAllSettingsCategories) {
        auto row = inspect.find(settingsWindow, Query::id("settings.category." + std::string(rawValue(c))));
        ASSERT_TRUE(row && row->click()) << rawValue(c);
        advance(700);
        collect("settings " + std::string(rawValue(c)));
    }

    // The status item's menu window, and the indicator at the writer's field.
    delegate->menuBarScene().toggleWindow();
    advance(500);
    focus(*writer, field);
    type("Hello");
    advance(500);
    collect("menu window and indicator");

    ASSERT_GT(visited, 20);
    EXPECT_TRUE(symbols.contains({"speedometer", "settings performance"})) << "the walk reaches the pane's symbols";
    const auto& resources = platform::ui::SvgArtwork::resourceFolder();
    for (const auto& [name, where] : symbols) {
        const auto icon = platform::ui::SymbolIcons::iconFor(name);
        EXPECT_FALSE(icon.empty()) << "no icon for the symbol \"" << name << "\" (" << where << ")";
        if (!icon.empty())
            EXPECT_TRUE(std::filesystem::is_regular_file(platform::ui::SymbolIcons::iconPath(resources, icon)))
                << "the icon file of \"" << name << "\" is missing (" << where << ")";
    }
    EXPECT_FALSE(pictures.empty());
    for (const auto& [name, where] : pictures)
        EXPECT_TRUE(std::filesystem::is_regular_file(resources / (name + ".svg")))
            << "no artwork for the picture \"" << name << "\" (" << where << ")";
}

}  // namespace
