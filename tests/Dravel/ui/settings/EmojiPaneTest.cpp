#include "Dravel/app/DravelAppEnvironment.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/settings/SuggestionSettingsStore.h"
#include "Dravel/ui/settings/EmojiPaneView.h"
#include "Dravel/writing/emoji/EmojiUsageStore.h"
#include "tests/Dravel/ui/settings/SettingsWindowFixture.h"

namespace dravel {
namespace {

using namespace platform::ui;

// The Emoji pane of the settings window, over the application's settings
// model and emoji usage store.
class EmojiPaneTest : public SettingsWindowFixture {
protected:
    void showPane() {
        open();
        ASSERT_TRUE(pick(SettingsCategory::emoji));
    }
    bool marked(const std::string& chip) { return find(Query::id(chip + ".selected")).has_value(); }
    // The identifiers of the chips that carry the selection mark.
    std::vector<std::string> markedChips() {
        std::vector<std::string> chips;
        for (const auto& c : EmojiPaneView::skinToneChoices())
            if (marked(EmojiPaneView::chipIdentifier(c.value))) chips.push_back(EmojiPaneView::chipIdentifier(c.value));
        for (const auto& c : EmojiPaneView::genderChoices())
            if (marked(EmojiPaneView::chipIdentifier(c.value))) chips.push_back(EmojiPaneView::chipIdentifier(c.value));
        return chips;
    }
    EmojiUsageStore& usage() { return delegate->environment().emojiUsageStore(); }
};

TEST_F(EmojiPaneTest, DefaultsMarkTheDefaultToneAndThePersonStyle) {
    showPane();
    EXPECT_TRUE(must(Query::id("settings.emoji.picker")).isOn());
    EXPECT_EQ(markedChips(), (std::vector<std::string>{"settings.emoji.skin-tone.neutral",
                                                       "settings.emoji.people-style.neutral"}));
    // Every chip shows its sample and is labelled for what it chooses.
    struct Case {
        std::string chip, glyph, label;
    };
    const Case cases[] = {
        {EmojiPaneView::chipIdentifier(EmojiSkinTone::neutral), "\u270C\uFE0F", "Default skin tone"},
        {EmojiPaneView::chipIdentifier(EmojiSkinTone::mediumLight), "\u270C\U0001F3FC", "Medium Light skin tone"},
        {EmojiPaneView::chipIdentifier(EmojiSkinTone::dark), "\u270C\U0001F3FF", "Dark skin tone"},
        {EmojiPaneView::chipIdentifier(EmojiGender::neutral), "\U0001F9D1", "Person variant"},
        {EmojiPaneView::chipIdentifier(EmojiGender::female), "\U0001F469", "Woman variant"},
    };
    for (const auto& c : cases) {
        auto chip = must(Query::id(c.chip));
        EXPECT_EQ(chip.accessibilityLabel(), c.label);
        EXPECT_EQ(chip.helpText(), c.label);
        EXPECT_TRUE(chip.find(Query::withText(c.glyph))) << c.chip;
    }
}

TEST_F(EmojiPaneTest, ChipsChooseAndStoreThePreferencesAndTheMarkFollows) {
    showPane();
    // The chip already selected writes nothing (the key the launch wrote
    // stays away).
    defaults.remove(settings_keys::preferredEmojiSkinTone);
    ASSERT_TRUE(must(Query::id(EmojiPaneView::chipIdentifier(EmojiSkinTone::neutral))).click());
    EXPECT_FALSE(defaults.object(settings_keys::preferredEmojiSkinTone));

    ASSERT_TRUE(must(Query::id(EmojiPaneView::chipIdentifier(EmojiSkinTone::mediumDark))).click());
    ASSERT_TRUE(must(Query::id(EmojiPaneView::chipIdentifier(EmojiGender::female))).click());
    EXPECT_EQ(settings().preferredEmojiSkinTone().get(), EmojiSkinTone::mediumDark);
    EXPECT_EQ(settings().preferredEmojiGender().get(), EmojiGender::female);
    EXPECT_EQ(defaults.string(settings_keys::preferredEmojiSkinTone), std::string(rawValue(EmojiSkinTone::mediumDark)));
    EXPECT_EQ(defaults.string(settings_keys::preferredEmojiGender), std::string(rawValue(EmojiGender::female)));
    EXPECT_EQ(markedChips(), (std::vector<std::string>{"settings.emoji.skin-tone.mediumDark",
                                                       "settings.emoji.people-style.female"}));

    // A change made elsewhere moves the mark at once.
    settings().setPreferredEmojiSkinTone(EmojiSkinTone::light);
    ui.flush();
    EXPECT_TRUE(marked(EmojiPaneView::chipIdentifier(EmojiSkinTone::light)));
    EXPECT_FALSE(marked(EmojiPaneView::chipIdentifier(EmojiSkinTone::mediumDark)));
}

TEST_F(EmojiPaneTest, SwitchingThePickerOffHidesTheChoicesAndKeepsThem) {
    showPane();
    ASSERT_TRUE(must(Query::id(EmojiPaneView::chipIdentifier(EmojiSkinTone::dark))).click());
    ASSERT_TRUE(must(Query::id("settings.emoji.picker")).toggle());
    ui.flush();
    EXPECT_FALSE(settings().isEmojiPickerEnabled().get());
    ASSERT_TRUE(defaults.contains(settings_keys::emojiPickerEnabled));
    EXPECT_FALSE(defaults.boolValue(settings_keys::emojiPickerEnabled));
    EXPECT_FALSE(find(Query::withText("Skin Tone")));
    EXPECT_FALSE(find(Query::id("settings.emoji.clear-history")));
    EXPECT_TRUE(markedChips().empty());

    ASSERT_TRUE(must(Query::id("settings.emoji.picker")).toggle());
    ui.flush();
    EXPECT_EQ(markedChips(), (std::vector<std::string>{"settings.emoji.skin-tone.dark",
                                                       "settings.emoji.people-style.neutral"}));
}

TEST_F(EmojiPaneTest, ClearHistoryForgetsEveryUsedEmojiAtOnce) {
    usage().recordUse("smile");
    usage().recordUse("tada");
    usage().recordUse("smile");
    ASSERT_TRUE(defaults.object(EmojiUsageStore::defaultsKey));
    showPane();
    ASSERT_TRUE(must(Query::id("settings.emoji.clear-history")).click());
    const auto snapshot = usage().snapshot();
    EXPECT_TRUE(snapshot.recentAliases.empty());
    EXPECT_TRUE(snapshot.frequency.empty());
    EXPECT_FALSE(defaults.object(EmojiUsageStore::defaultsKey));
    // No confirmation and no message.
    for (auto* w : ui.windows().all()) EXPECT_NE(w->sheetParent(), &window());
}

}  // namespace
}  // namespace dravel
