#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/settings/AppearancePaneView.h"
#include "Dravel/ui/settings/GhostTextPreview.h"
#include "tests/Dravel/ui/settings/SettingsWindowFixture.h"

#include <functional>

namespace dravel {
namespace {

using namespace platform::ui;

class AppearancePaneTest : public SettingsWindowFixture {
protected:
    void SetUp() override {
        SettingsWindowFixture::SetUp();
        open();
        ASSERT_TRUE(pick(SettingsCategory::appearance));
    }
    NodeRef toggle(const std::string& title) { return must(Query{.text = title, .role = Role::switchControl}); }
    NodeRef slider(const std::string& id) { return must(Query::id("settings.appearance." + id)); }
    std::string valueText(const std::string& id) { return must(Query::id("settings.appearance." + id + ".value")).text(); }
    NodeRef previewText() {
        return *must(Query::id(GhostTextPreview::identifier)).find(Query::ofKind(NodeKind::text));
    }
    RGBA ghostColour() {
        const auto& runs = previewText().node()->behavior->runs;
        EXPECT_EQ(runs.size(), 2u);
        return resolve(*runs.at(1).foreground, ui.environment().colorScheme, Color::accent());
    }
    bool selectedSwatch(const std::string& id) {
        return find(Query::id("settings.appearance.color." + id + ".selected")).has_value();
    }
    void clickSwatch(const std::string& id) {
        auto swatch = find(Query::id("settings.appearance.color." + id));
        if (!swatch) swatch = find(Query::id("settings.appearance.color." + id + ".selected"));
        ASSERT_TRUE(swatch) << id;
        ASSERT_TRUE(swatch->click());
        ui.flush();
    }
};

TEST_F(AppearancePaneTest, TogglesChangeTheirSettingsAndKeys) {
    auto& m = settings();
    struct Case {
        const char* title;
        const char* key;
        std::function<bool()> read;
    };
    const std::vector<Case> cases{
        {"Stream Suggestions While Generating", "dravelStreamSuggestionsWhileGenerating",
         [&] { return m.streamSuggestionsWhileGenerating().get(); }},
        {"Fade In Suggestions", "dravelFadeInSuggestions", [&] { return m.fadeInSuggestions().get(); }},
        {"Show Field Indicator", "dravelShowCaretIndicator", [&] { return m.showIndicator().get(); }},
        {"Show Word Count in Menu Bar", "dravelMenuBarWordCountVisible",
         [&] { return m.isMenuBarWordCountVisible().get(); }},
        {"Show Dravel in Menu Bar", "dravelMenuBarIconVisible", [&] { return m.isMenuBarIconVisible().get(); }},
        {"Show Key Hint", "dravelShowAcceptanceHint", [&] { return m.showAcceptanceHint().get(); }},
        {"Match Original Text Size", "dravelMatchesHostTextSize", [&] { return m.matchesHostTextSize().get(); }},
    };
    for (const auto& c : cases) {
        const bool before = c.read();
        ASSERT_TRUE(toggle(c.title).toggle()) << c.title;
        ui.flush();
        EXPECT_EQ(c.read(), !before) << c.title;
        EXPECT_EQ(defaults.boolValue(c.key), !before) << c.title;
        EXPECT_EQ(toggle(c.title).isOn(), !before) << c.title;
        ASSERT_TRUE(toggle(c.title).toggle()) << c.title;
        ui.flush();
    }
    // The field indicator writes its mode too.
    ASSERT_TRUE(toggle("Show Field Indicator").toggle());
    EXPECT_EQ(defaults.string("dravelSelectedIndicatorMode"), "hidden");
    // The style checkboxes.
    for (const char* title : {"Bold", "Italic"}) {
        ASSERT_TRUE(must(Query{.text = std::string(title), .role = Role::checkBox}).toggle()) << title;
        ui.flush();
    }
    EXPECT_TRUE(m.isGhostTextBold().get());
    EXPECT_TRUE(m.isGhostTextItalic().get());
    EXPECT_TRUE(defaults.boolValue("dravelGhostTextBold"));
    const auto& runs = previewText().node()->behavior->runs;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].weight, FontWeight::bold);
    EXPECT_TRUE(runs[1].italic);
}

TEST_F(AppearancePaneTest, DisplayPickerStoresTheMirrorPreference) {
    auto picker = must(Query::id("settings.appearance.display"));
    EXPECT_EQ(picker.options(), (std::vector<std::string>{"Auto", "Inline", "Popup"}));
    ASSERT_TRUE(picker.pick("Popup"));
    ui.flush();
    EXPECT_EQ(settings().mirrorPreference().get(), MirrorPreference::alwaysMirror);
    EXPECT_EQ(defaults.string("dravelMirrorPreference"), "alwaysMirror");
}

// The fade slider shows speed: its ends store 0.3 s (Slow) and 0.05 s (Fast).
TEST_F(AppearancePaneTest, FadeSpeedRowFollowsTheToggleAndMirrorsTheDuration) {
    settings().setFadeInDurationSeconds(0.2);
    ui.flush();
    EXPECT_NEAR(slider("fade-speed").value(), 0.15, 1e-9);
    struct Case { double moved, stored; };
    for (const Case c : {Case{0.3, 0.05}, Case{0.05, 0.3}, Case{0.25, 0.1}}) {
        ASSERT_TRUE(slider("fade-speed").setValue(c.moved));
        ui.flush();
        EXPECT_NEAR(settings().fadeInDurationSeconds().get(), c.stored, 1e-9) << c.moved;
        EXPECT_NEAR(slider("fade-speed").value(), c.moved, 1e-9);
    }
    ASSERT_TRUE(toggle("Fade In Suggestions").toggle());
    ui.flush();
    EXPECT_FALSE(find(Query::withText("Fade Speed")));
    ASSERT_TRUE(toggle("Fade In Suggestions").toggle());
    ui.flush();
    EXPECT_NEAR(slider("fade-speed").value(), 0.35 - settings().fadeInDurationSeconds().get(), 1e-9);
}

TEST_F(AppearancePaneTest, HiddenMenuBarIconDisablesTheWordCountButKeepsIt) {
    ASSERT_TRUE(toggle("Show Dravel in Menu Bar").toggle());
    ui.flush();
    EXPECT_FALSE(toggle("Show Word Count in Menu Bar").isEnabled());
    EXPECT_TRUE(toggle("Show Word Count in Menu Bar").isOn());
    EXPECT_TRUE(settings().isMenuBarWordCountVisible().get());
}

// Sliders write through the model, which clamps and keeps the floor under
// the ceiling; value texts and the preview follow at once.
TEST_F(AppearancePaneTest, SlidersWriteThroughTheModelAndTheirTextsFollow) {
    ASSERT_TRUE(slider("opacity").setValue(0.5));
    ASSERT_TRUE(slider("size").setValue(1.3));
    ASSERT_TRUE(slider("ceiling").setValue(16));
    ui.flush();
    EXPECT_DOUBLE_EQ(settings().ghostTextOpacity().get(), 0.5);
    EXPECT_EQ(valueText("opacity"), "50%");
    EXPECT_EQ(valueText("size"), "1.3\u00D7");
    EXPECT_NEAR(previewText().font().pointSize(), 20.8, 1e-9);
    EXPECT_NEAR(ghostColour().a, 0.5, 1e-9);
    EXPECT_EQ(valueText("ceiling"), "16 pt");
    EXPECT_EQ(defaults.doubleValue("dravelGhostFontSizeCeiling"), 16);

    ASSERT_TRUE(slider("floor").setValue(20));
    ui.flush();
    EXPECT_EQ(settings().ghostFontSizeCeiling().get(), 20);
    EXPECT_EQ(valueText("floor"), "20 pt");
    EXPECT_EQ(valueText("ceiling"), "20 pt");
    ASSERT_TRUE(slider("ceiling").setValue(17));
    ui.flush();
    EXPECT_EQ(settings().ghostFontSizeFloor().get(), 17);
    EXPECT_EQ(valueText("floor"), "17 pt");

    // Matching the host's size sets the size rows aside.
    ASSERT_TRUE(toggle("Match Original Text Size").toggle());
    ui.flush();
    for (const char* id : {"size", "floor", "ceiling"}) EXPECT_FALSE(slider(id).isEnabled()) << id;
    EXPECT_TRUE(slider("opacity").isEnabled());
    EXPECT_EQ(previewText().font().pointSize(), 16);
}

TEST_F(AppearancePaneTest, SwatchesStoreTheirPresetAndThePreviewFollows) {
    EXPECT_TRUE(selectedSwatch("automatic"));
    clickSwatch("white");
    EXPECT_EQ(settings().customSuggestionTextColorHex().get(), std::optional<std::string>("FFFFFF"));
    EXPECT_EQ(defaults.string("dravelCustomSuggestionTextColorHex"), "FFFFFF");
    EXPECT_TRUE(selectedSwatch("white"));
    EXPECT_FALSE(selectedSwatch("automatic"));
    EXPECT_NEAR(ghostColour().r, 1, 1e-9);

    // A colour that no preset has is drawn, with the automatic swatch chosen.
    settings().setCustomSuggestionTextColorHex("123456");
    ui.flush();
    EXPECT_TRUE(selectedSwatch("automatic"));
    EXPECT_NEAR(ghostColour().r, 0x12 / 255.0, 1e-9);

    clickSwatch("automatic");
    EXPECT_EQ(settings().customSuggestionTextColorHex().get(), std::nullopt);
    EXPECT_FALSE(defaults.contains("dravelCustomSuggestionTextColorHex"));
    struct Case { ColorScheme scheme; double grey; };
    for (const Case c : {Case{ColorScheme::light, 0.45}, Case{ColorScheme::dark, 0.65}}) {
        ui.setColorScheme(c.scheme);
        ui.flush();
        EXPECT_NEAR(ghostColour().g, c.grey, 1e-9);
    }
}

TEST_F(AppearancePaneTest, KeyHintNamesTheCurrentAcceptKey) {
    EXPECT_EQ(must(Query::id("settings.appearance.key-hint.keycap")).text(), "Tab");
    settings().shortcuts().setAcceptanceBinding({96, {}, "F5"});
    ui.flush();
    EXPECT_EQ(must(Query::id("settings.appearance.key-hint.keycap")).text(), "F5");
}

TEST(AppearancePaneValueTextTest, FormatsEachKindOfValue) {
    EXPECT_EQ(AppearancePaneView::percentText(0.55), "55%");
    EXPECT_EQ(AppearancePaneView::percentText(1.0), "100%");
    EXPECT_EQ(AppearancePaneView::multiplierText(1.0), "1.0\u00D7");
    EXPECT_EQ(AppearancePaneView::multiplierText(0.7), "0.7\u00D7");
    EXPECT_EQ(AppearancePaneView::pointSizeText(11), "11 pt");
    EXPECT_EQ(AppearancePaneView::pointSizeText(16.5), "17 pt");
}

}  // namespace
}  // namespace dravel
