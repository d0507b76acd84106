// The settings window as the real desktop shows it: its texts in the words
// of a Linux desktop, where there is no Mac, no System Settings, no menu bar
// and no system inline predictions.

#include "tests/Dravel/ui/settings/SettingsWindowFixture.h"

#include "Platform/ui/Renderer.h"
#include "Platform/x11/LinuxDesktopWording.h"

#include "tests/Platform/x11/MacWords.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace dravel {
namespace {

using namespace platform::ui;
using ::testing::IsEmpty;

class SettingsLinuxWordingTest : public SettingsWindowFixture {
protected:
    void SetUp() override {
        ui.setWording(platform::x11::LinuxDesktopWording::table());
        world.power().inlinePrediction = false;
        SettingsWindowFixture::SetUp();
        open();
        window().setContentRect(platform::Rect(10, 10, 1060, 1500));
        ui.flush();
    }
};

TEST_F(SettingsLinuxWordingTest, EveryPaneSaysWhatIsTrueOnLinux) {
    for (const SettingsCategory c : kAllSettingsCategories) {
        ASSERT_TRUE(pick(c));
        EXPECT_THAT(dravel::testing::macTextsShownIn(inspect, window()), IsEmpty()) << rawValue(c);
    }

    ASSERT_TRUE(pick(SettingsCategory::general));
    EXPECT_TRUE(
        find(Query::withText("Start Dravel automatically when you log in, from an entry in your autostart folder.")));
    Renderer renderer(ui);
    auto bitmap = renderer.drawWindow(window(), 1);
    ASSERT_TRUE(bitmap);
    std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
    ASSERT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / "settings-general-linux.png"));

    ASSERT_TRUE(pick(SettingsCategory::appearance));
    EXPECT_TRUE(find(Query::withText("Show Dravel in Panel")));
    EXPECT_FALSE(find(Query::withText("Show Dravel in Menu Bar")));
}

// The endpoint engine's refusal of plain HTTP to a public server, shown in
// the pane's banner and under the address, names this computer, not a Mac.
TEST_F(SettingsLinuxWordingTest, TheEndpointsRefusalNamesThisComputer) {
    settings().setSelectedEngine(SuggestionEngineKind::openAICompatible);
    settings().setOpenAICompatibleBaseURL("http://8.8.8.8:11434/v1");
    settings().setOpenAICompatibleModelName("qwen");
    ASSERT_TRUE(pick(SettingsCategory::engineAndModel));
    ui.flush();
    EXPECT_TRUE(find(Query::withText("Public endpoints must use HTTPS. HTTP is limited to this computer or the local "
                                     "network.")));
    EXPECT_THAT(dravel::testing::macTextsShownIn(inspect, window()), IsEmpty());
}

// The search finds a setting by the words it is shown in, and not by the
// words it is not shown in.
TEST_F(SettingsLinuxWordingTest, SearchFindsTheWordsShown) {
    const std::string result = "settings.sidebar.result." + std::string(rawValue(SettingsItem::showMenuBarIcon));
    const struct {
        std::string query;
        bool found;
    } cases[] = {{"panel", true}, {"Show Dravel in Panel", true}, {"menu bar", false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(must(Query::id("settings.sidebar.search")).clear());
        ASSERT_TRUE(must(Query::id("settings.sidebar.search")).type(c.query));
        ui.flush();
        EXPECT_EQ(find(Query::id(result)).has_value(), c.found) << c.query;
    }
}

// The simulated desktop installs no table: the texts, and what the search
// finds, stay word for word.
class SettingsSimulatedWordingTest : public SettingsWindowFixture {};

TEST_F(SettingsSimulatedWordingTest, TheSimulatedDesktopKeepsTheTextsAsWritten) {
    EXPECT_TRUE(world.ui().wording().empty());
    open();
    ASSERT_TRUE(pick(SettingsCategory::general));
    EXPECT_TRUE(find(Query::withText("Start Dravel automatically when you log in to your Mac.")));
    ASSERT_TRUE(pick(SettingsCategory::appearance));
    EXPECT_TRUE(find(Query::withText("Show Dravel in Menu Bar")));
    ASSERT_TRUE(must(Query::id("settings.sidebar.search")).type("menu bar"));
    ui.flush();
    EXPECT_TRUE(find(Query::id("settings.sidebar.result." + std::string(rawValue(SettingsItem::showMenuBarIcon)))));
}

}  // namespace
}  // namespace dravel
