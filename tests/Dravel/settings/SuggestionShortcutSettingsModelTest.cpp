#include "Dravel/settings/SuggestionShortcutSettingsModel.h"

#include "SettingsTestSupport.h"

#include "Dravel/settings/SettingsChanges.h"
#include "Dravel/settings/SuggestionConfiguration.h"
#include "Dravel/settings/SuggestionSettingsStore.h"

#include "Platform/runloop/Clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace dravel;
using namespace dravel::testing;
namespace keys = dravel::settings_keys;

namespace {

// The shortcut settings on their own, loaded from empty defaults; each ended
// batch is counted where the settings model would flush its snapshot.
class SuggestionShortcutSettingsModelTest : public ::testing::Test {
protected:
    SuggestionShortcutSettingsModelTest() {
        shortcuts.apply(store.load(SuggestionConfiguration::standard(), clock.wallNow()).shortcuts, false);
        defaults.writes.clear();
    }

    platform::ManualClock clock;
    CountingDefaults defaults;
    SuggestionSettingsStore store{defaults};
    int endedBatches = 0;
    SettingsChanges changes{[this] { ++endedBatches; }};
    SuggestionShortcutSettingsModel shortcuts{changes, store};
};

}  // namespace

TEST_F(SuggestionShortcutSettingsModelTest, AcceptPairNeverSharesAKeyCombination) {
    const auto tab = SuggestionShortcutBindingSettings::tab();
    const SuggestionShortcutBindingSettings shiftTab{48, ShortcutModifierMask::shift(), "⇧Tab"};
    const SuggestionShortcutBindingSettings grave{50, {}, "`"};

    shortcuts.setFullAcceptanceBinding(tab);  // takes Tab from the accept key
    EXPECT_EQ(shortcuts.acceptanceBinding().get().label, "None");
    EXPECT_EQ(defaults.object(keys::acceptanceKeyCode), Json(65535));
    shortcuts.resetAcceptanceBinding();  // takes Tab back: the full shortcut is unbound
    EXPECT_TRUE(shortcuts.fullAcceptanceShortcut().get().isUnbound());
    EXPECT_EQ(shortcuts.acceptanceBinding().get(), tab);

    shortcuts.resetFullAcceptanceShortcut();
    shortcuts.setAcceptanceBinding(grave);  // takes the grave key from the full shortcut
    EXPECT_TRUE(shortcuts.fullAcceptanceShortcut().get().isUnbound());
    EXPECT_EQ(shortcuts.fullAcceptanceLabel(std::nullopt), "None");

    shortcuts.resetAcceptanceBinding();
    shortcuts.resetFullAcceptanceShortcut();
    shortcuts.setFullAcceptanceBinding(shiftTab);  // modifiers differ: only the full shortcut changes
    EXPECT_EQ(shortcuts.acceptanceBinding().get(), tab);
    EXPECT_EQ(*shortcuts.fullAcceptanceShortcut().get().binding(), shiftTab);

    shortcuts.clearAcceptanceBinding();
    shortcuts.useDoubleTapForFullAcceptance();  // needs an assigned accept key
    EXPECT_FALSE(shortcuts.fullAcceptanceShortcut().get().isDoubleTapOfAcceptWord());
    shortcuts.resetAcceptanceBinding();
    shortcuts.useDoubleTapForFullAcceptance();
    EXPECT_EQ(shortcuts.fullAcceptanceLabel(std::nullopt), "Tab Tab");
    EXPECT_EQ(defaults.object(keys::doubleTapAcceptsEntireSuggestion), Json(true));
    shortcuts.clearAcceptanceBinding();  // double press needs the accept key: unbound
    EXPECT_TRUE(shortcuts.fullAcceptanceShortcut().get().isUnbound());

    shortcuts.resetAcceptanceBinding();
    shortcuts.setFullAcceptanceBinding({12, {}, "Q"});
    shortcuts.clearAcceptanceBinding();  // a chosen key stays
    EXPECT_EQ(shortcuts.fullAcceptanceShortcut().get().binding()->keyCode, 12);

    // Tab with the label "Tab" already: nothing written, even with Tab as the full key.
    shortcuts.resetAcceptanceBinding();
    shortcuts.setFullAcceptanceBinding(shiftTab);
    defaults.writes.clear();
    shortcuts.resetAcceptanceBinding();
    EXPECT_TRUE(defaults.writes.empty());
}

TEST_F(SuggestionShortcutSettingsModelTest, EffectiveBindingsConflictsAndKeyLabel) {
    EXPECT_EQ(shortcuts.conflictingShortcutTitle(48, {}, ShortcutAction::toggleGlimbo), "Accept Word");
    EXPECT_FALSE(shortcuts.conflictingShortcutTitle(48, {}, ShortcutAction::acceptWord));
    EXPECT_FALSE(shortcuts.conflictingShortcutTitle(65535, {}, ShortcutAction::toggleGlimbo));
    EXPECT_EQ(shortcuts.conflictingShortcutTitle(50, {}, ShortcutAction::acceptWord), "Accept Entire Suggestion");
    shortcuts.useDoubleTapForFullAcceptance();
    EXPECT_FALSE(shortcuts.conflictingShortcutTitle(50, {}, ShortcutAction::acceptWord));
    EXPECT_FALSE(shortcuts.conflictingShortcutTitle(65535, {}, ShortcutAction::acceptWord));

    PerAppShortcutOverride mail{"com.apple.mail", "Mail", SuggestionShortcutBindingSettings{36, {}, "Return"},
                                std::nullopt};
    shortcuts.upsertPerAppShortcutOverride(mail);
    EXPECT_EQ(shortcuts.acceptanceBinding(std::optional<std::string>("com.apple.mail")).label, "Return");
    EXPECT_EQ(shortcuts.fullAcceptanceBinding(std::optional<std::string>("com.apple.mail")).keyCode, 65535);
    EXPECT_EQ(shortcuts.fullAcceptanceLabel(std::optional<std::string>("com.apple.mail")), "Return Return");
    EXPECT_EQ(shortcuts.acceptanceBinding(std::optional<std::string>("com.apple.Mail")).label, "Tab");
    EXPECT_EQ(shortcuts.acceptanceKeyLabel(std::optional<std::string>("com.apple.mail")), "Return");

    shortcuts.resetFullAcceptanceShortcut();
    shortcuts.clearAcceptanceBinding();
    EXPECT_EQ(shortcuts.acceptanceKeyLabel(std::nullopt), "`");
    shortcuts.clearFullAcceptanceShortcut();
    EXPECT_FALSE(shortcuts.acceptanceKeyLabel(std::nullopt));
}

// A change of both accept keys is one operation: observers hear of each
// setting before it changes, and the batch ends once. An unchanged value
// is neither announced nor written.
TEST_F(SuggestionShortcutSettingsModelTest, EachOperationIsOneBatch) {
    int willChange = 0;
    auto sub = changes.subscribeWillChange([&] { ++willChange; });
    shortcuts.setFullAcceptanceBinding(SuggestionShortcutBindingSettings::tab());  // takes Tab from the accept key
    EXPECT_EQ(willChange, 2);
    EXPECT_EQ(endedBatches, 1);

    defaults.writes.clear();
    shortcuts.setFullAcceptanceBinding(SuggestionShortcutBindingSettings::tab());
    shortcuts.setTabLeavesSingleLineFields(shortcuts.tabLeavesSingleLineFields().get());
    EXPECT_EQ(willChange, 2);
    EXPECT_TRUE(defaults.writes.empty());
}
