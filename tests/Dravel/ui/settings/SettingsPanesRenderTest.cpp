#include "Dravel/app/DravelAppEnvironment.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "tests/Dravel/ui/settings/SettingsWindowFixture.h"

#include "Platform/ui/Renderer.h"
#include "tests/Platform/ui/RenderedPixels.h"

#include <filesystem>

namespace dravel {
namespace {

using namespace platform::ui;

// The appearance, apps, emoji, context, permissions and about panes (and
// the acknowledgements sheet) drawn in light and dark in a window tall
// enough to show each whole, with a few applications on the desktop, the
// permissions missing, notes, an excluded application and text in the live
// field; every text has ink.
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
        auto entry = settings().shortcuts().makePerAppShortcutOverride("com.microsoft.VSCode", "Visual Studio Code");
        entry->acceptance = SuggestionShortcutBindingSettings{96, {}, "F5"};
        settings().shortcuts().upsertPerAppShortcutOverride(*entry);
        settings().setPreferredEmojiSkinTone(EmojiSkinTone::medium);
        settings().setExtendedContext("# Glossary\n- ACME: the client we build the portal for\n- Q3: July to September");
        world.desktop().install("com.apple.mail", "Mail");
        delegate->environment().typingHistoryStore().setExcluded("com.apple.mail", true);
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
            const auto area = platform::ui::testing::areaInWindowPicture(w, t.frame(), 1, *bitmap);
            if (area.width() <= 0 || area.height() <= 0) continue;  // scrolled out of the window
            EXPECT_GT(platform::ui::testing::inkPixels(*bitmap, area, platform::ui::testing::commonColour(*bitmap, area)), 0)
                << name << ": " << t.text();
        }
    }
};

TEST_F(SettingsPanesRenderTest, PanesRenderInLightAndDark) {
    std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        ui.setColorScheme(scheme);
        const std::string suffix = scheme == ColorScheme::dark ? "-dark" : "-light";
        for (auto c : {SettingsCategory::appearance, SettingsCategory::apps, SettingsCategory::emoji,
                       SettingsCategory::context, SettingsCategory::permissions, SettingsCategory::about}) {
            ASSERT_TRUE(pick(c));
            if (c == SettingsCategory::context) {
                ASSERT_TRUE(must(Query::id("com.dravel.settings.context.live-preview")).click());
                world.keyboard().typeText("The meeting moved to Thursday, so we");
                ui.flush();
            }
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
