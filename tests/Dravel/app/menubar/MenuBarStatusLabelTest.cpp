#include "Dravel/app/menubar/MenuBarStatusLabel.h"

#include "MenuBarTestSupport.h"

#include "Platform/ui/MenuItems.h"

namespace dravel {
namespace {

using namespace platform::ui;

TEST(MenuBarStatusLabelTest, AbbreviatesCounts) {
    const std::vector<std::pair<std::int64_t, std::optional<std::string>>> cases{
        {-5, std::nullopt},       {0, std::nullopt},        {1, "1"},               {999, "999"},
        {1'000, "1.0K"},          {1'049, "1.0K"},          {1'050, "1.1K"},        {1'234, "1.2K"},
        {9'949, "9.9K"},          {9'950, "10.0K"},         {9'999, "10.0K"},       {10'000, "10K"},
        {12'345, "12K"},          {999'999, "999K"},        {1'000'000, "1.0M"},    {1'049'999, "1.0M"},
        {1'050'000, "1.1M"},      {9'950'000, "10.0M"},     {10'000'000, "10M"},    {12'345'678, "12M"},
    };
    for (const auto& [count, text] : cases) EXPECT_EQ(abbreviatedCount(count), text) << count;
}

class MenuBarStatusLabelViewTest : public dravel::testing::MenuBarTestBase {
protected:
    std::unique_ptr<Window> showLabel() {
        return show(MenuBarStatusLabelView{coordinator, settings}.body(), platform::Rect(0, 0, 120, 24),
                    WindowConfig{.title = "Status", .fitsContentWidth = true});
    }
    std::optional<std::string> pauseLabel() {
        auto glyph = inspect.find(Query::withSymbol("pause.fill"));
        if (!glyph) return std::nullopt;
        return glyph->accessibilityLabel();
    }
};

TEST_F(MenuBarStatusLabelViewTest, ShowsThePauseGlyphForPausedAndDisabled) {
    auto w = showLabel();
    EXPECT_EQ(must(Query::ofKind(NodeKind::image)).accessibilityLabel(), "Dravel");
    EXPECT_EQ(pauseLabel(), std::nullopt);
    settings.pause(SuggestionPauseDuration::oneHour);
    ui.flush();
    EXPECT_EQ(pauseLabel(), "Dravel paused");
    settings.setGloballyEnabled(false);
    ui.flush();
    EXPECT_EQ(pauseLabel(), "Dravel disabled");
    settings.enableSuggestions();
    ui.flush();
    EXPECT_EQ(pauseLabel(), std::nullopt);
}

// The label's menu, as a panel shows it on a secondary click: the pause
// durations (or Enable while paused or off), then Settings and Quit, each
// doing what it says.
TEST_F(MenuBarStatusLabelViewTest, ItsMenuPausesEnablesAndOpensSettingsOrQuits) {
    int settingsOpened = 0, quit = 0;
    auto w = show(MenuBarStatusLabelView{coordinator, settings, [&] { ++settingsOpened; }, [&] { ++quit; }}.body(),
                  platform::Rect(0, 0, 120, 24), WindowConfig{.title = "Status", .fitsContentWidth = true});
    auto titles = [](const std::vector<MenuItem>& items) {
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i.kind == MenuItem::Kind::divider ? "-" : i.title);
        return out;
    };
    auto menu = contextMenuItems(*w->host());
    ASSERT_EQ(titles(menu), (std::vector<std::string>{"Pause Dravel", "-", "Settings\u2026", "Quit Dravel"}));
    ASSERT_EQ(menu[0].kind, MenuItem::Kind::submenu);
    EXPECT_EQ(titles(menu[0].items),
              (std::vector<std::string>{"Pause for 15 Minutes", "Pause for 30 Minutes", "Pause for 1 Hour",
                                        "Pause Until Tomorrow", "Pause Until I Turn It Back On"}));
    menu[0].items[2].act();
    ui.flush();
    EXPECT_TRUE(settings.isTemporarilyPaused());

    menu = contextMenuItems(*w->host());
    ASSERT_EQ(titles(menu), (std::vector<std::string>{"Enable Dravel", "-", "Settings\u2026", "Quit Dravel"}));
    menu[0].act();
    ui.flush();
    EXPECT_FALSE(settings.isTemporarilyPaused());
    EXPECT_TRUE(settings.isGloballyEnabled().get());
    menu[2].act();
    menu[3].act();
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(quit, 1);
}

TEST_F(MenuBarStatusLabelViewTest, ShowsTheCountOnlyWhenAskedAndPositive) {
    settings.setMenuBarWordCountVisible(true);
    auto w = showLabel();
    EXPECT_TRUE(inspect.findAll(Query::ofKind(NodeKind::text)).empty());  // count 0: the icon alone
    coordinator.totalTabAcceptedWordCount.set(12'345);
    ui.flush();
    EXPECT_EQ(must(Query::ofKind(NodeKind::text)).text(), "12K");
    settings.setMenuBarWordCountVisible(false);
    ui.flush();
    EXPECT_TRUE(inspect.findAll(Query::ofKind(NodeKind::text)).empty());
}

TEST_F(MenuBarStatusLabelViewTest, RendersToPNG) {
    settings.setMenuBarWordCountVisible(true);
    settings.pause(SuggestionPauseDuration::indefinitely);
    coordinator.totalTabAcceptedWordCount.set(1'234);
    auto w = showLabel();
    const auto picture = drawChecked(*w, "menu-bar-status-label.png");
    ASSERT_GT(picture.width, 0);
    // The pause glyph is drawn, standing out from the window.
    const auto glyph = areaOf(*w, Query::withSymbol("pause.fill"), picture);
    EXPECT_GT(platform::ui::testing::inkPixels(
                  picture, glyph, resolve(Color::windowBackground(), ui.environment().colorScheme)),
              glyph.height());
}

}  // namespace
}  // namespace dravel
