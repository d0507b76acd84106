#include "Dravel/settings/SuggestionSettingsModel.h"
#include "tests/Dravel/ui/settings/SettingsWindowFixture.h"

#include "Platform/ui/Renderer.h"
#include "tests/Platform/ui/RenderedPixels.h"

#include <filesystem>

namespace dravel {
namespace {

using namespace platform::ui;

// The appearance, apps, permissions and about panes (and the
// acknowledgements sheet) drawn in light and dark in a window tall enough
// to show each whole, with a few applications on the desktop and the
// permissions missing; every text has ink.
class SettingsPanesRenderTest : public SettingsWindowFixture {
protected:
    void SetUp() override {
        world.permissions().screenRecording = false;
        world.permissions().setAccessibility(false);
        SettingsWindowFixture::SetUp();
        for (auto [id, name] : {std::pair{"com.apple.Safari", "Safari"}, std::pair{"com.apple.mail", "Mail"},
                                std::pair{"com.microsoft.VSCode", "Visual Studio Code"},
                                std::pair{"com.tinyspeck.slackmacgap", "Slack"}})
            world.desktop().launch({.bundleIdentifier = id, .name = name});
        settings().addDisabledApplication("com.apple.mail", "Mail");
        settings().addDisabledApplication("com.example.gone", "Uninstalled App");
        auto entry = settings().makePerAppShortcutOverride("com.microsoft.VSCode", "Visual Studio Code");
        entry->acceptance = SuggestionShortcutBindingSettings{96, {}, "F5"};
        settings().upsertPerAppShortcutOverride(*entry);
        open();
        window().setContentRect(Rect(10, 10, 1060, 1500));
        ui.flush();
    }
    void render(Window& w, const std::string& name) {
        Renderer renderer(ui);
        auto bitmap = renderer.drawWindow(w, 1);
        ASSERT_TRUE(bitmap) << name;
        ASSERT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / (name + ".png")));
        for (const NodeRef& t : inspect.findAll(w, Query::ofKind(NodeKind::text))) {
            if (t.text().size() < 2 || t.isHidden() || t.frame().isNull()) continue;
            const auto area = testing::areaInWindowPicture(w, t.frame(), 1, *bitmap);
            if (area.width() <= 0 || area.height() <= 0) continue;  // scrolled out of the window
            EXPECT_GT(testing::inkPixels(*bitmap, area, testing::commonColour(*bitmap, area)), 0)
                << name << ": " << t.text();
        }
    }
};

TEST_F(SettingsPanesRenderTest, PanesRenderInLightAndDark) {
    std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        ui.setColorScheme(scheme);
        const std::string suffix = scheme == ColorScheme::dark ? "-dark" : "-light";
        for (auto c : {SettingsCategory::appearance, SettingsCategory::apps, SettingsCategory::permissions,
                       SettingsCategory::about}) {
            ASSERT_TRUE(pick(c));
            render(window(), "settings-" + std::string(rawValue(c)) + suffix);
        }
        ASSERT_TRUE(must(Query::id("settings.about.acknowledgements")).click());
        ui.flush();
        Window* sheet = nullptr;
        for (Window* w : ui.windows().all())
            if (w->sheetParent() == &window()) sheet = w;
        ASSERT_TRUE(sheet);
        render(*sheet, "settings-acknowledgements" + suffix);
        ASSERT_TRUE(inspect.find(*sheet, Query::id("acknowledgements.done"))->click());
        ui.flush();
    }
}

}  // namespace
}  // namespace dravel
