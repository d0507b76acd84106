#include "Dravel/settings/SuggestionSettingsModel.h"

#include "SettingsTestSupport.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace dravel;
using namespace dravel::testing;
namespace keys = dravel::settings_keys;
using namespace std::chrono_literals;

namespace {

class SettingsModelTest : public ::testing::Test {
protected:
    std::unique_ptr<SuggestionSettingsModel> makeModel(EndpointAPIKeyDeletion hook = {}) {
        auto model = std::make_unique<SuggestionSettingsModel>(SuggestionConfiguration::standard(), defaults, loop,
                                                               SuggestionCalendar{"en_US", "UTC"}, std::move(hook));
        defaults.writes.clear();
        return model;
    }

    platform::ManualClock clock;  // 2026-01-01T00:00:00Z
    platform::RunLoop loop{clock, 1};
    CountingDefaults defaults;
};

}  // namespace

// A subscriber that reads the model back inside its handler sees the value
// just set. The wiring's sinks for the toggle key and power-based switching
// rely on this; their regression tests (binding the toggle key installs the
// tap; turning power-based switching on applies the profile) belong with the
// input monitor and the power-source wiring and are added with them.
TEST_F(SettingsModelTest, SubscriberReadingTheModelBackSeesTheNewValue) {
    auto model = makeModel();
    std::vector<std::uint16_t> seen;
    std::vector<bool> switching;
    auto a = model->shortcuts().globalToggleBinding().subscribe(
        [&](const SuggestionShortcutBindingSettings&) {
            seen.push_back(model->shortcuts().globalToggleBinding().get().keyCode);
        },
        false);
    auto b = model->isPowerBasedModelSwitchingEnabled().subscribe(
        [&](const bool&) { switching.push_back(model->isPowerBasedModelSwitchingEnabled().get()); }, false);
    model->shortcuts().setGlobalToggleBinding({12, ShortcutModifierMask::command(), "Q"});
    model->setPowerBasedModelSwitchingEnabled(true);
    EXPECT_EQ(seen, (std::vector<std::uint16_t>{12}));
    EXPECT_EQ(switching, (std::vector<bool>{true}));
    // The key was written too, and a new subscriber hears the current value at once.
    EXPECT_EQ(defaults.object(keys::globalToggleKeyCode), Json(12));
    int current = 0;
    auto c = model->shortcuts().globalToggleBinding().subscribe([&](const auto& b2) { current = b2.keyCode; });
    EXPECT_EQ(current, 12);
}

TEST_F(SettingsModelTest, SettersNormaliseAndWriteOnlyChanges) {
    auto model = makeModel();
    int willChange = 0;
    auto w = model->subscribeWillChange([&] { ++willChange; });

    model->setGhostTextOpacity(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(defaults.writesTo(keys::ghostTextOpacity), 0u);  // already 1.0
    model->setGhostTextOpacity(0.1);
    EXPECT_EQ(model->ghostTextOpacity().get(), 0.3);
    model->setGhostTextOpacity(5);
    EXPECT_EQ(defaults.object(keys::ghostTextOpacity), Json(1.0));
    EXPECT_EQ(willChange, 2);

    model->setCustomWordCountRange(0, 100);
    EXPECT_EQ(model->customWordCountLowWords().get(), 1);
    EXPECT_EQ(model->customWordCountHighWords().get(), 50);
    model->setCustomWordCountRange(60, 10);
    EXPECT_EQ(defaults.object(keys::customWordCountLowWords), Json(50));
    EXPECT_EQ(defaults.object(keys::customWordCountHighWords), Json(50));
    model->setCustomWordCountRange(5, 3);
    EXPECT_EQ(model->customWordCountHighWords().get(), 5);

    model->setExtendedContext(std::string(1500, 'n'));
    EXPECT_EQ(model->extendedContext().get().size(), 1200u);
    model->setExtendedContext("");
    EXPECT_FALSE(defaults.contains(keys::extendedContext));

    model->setCustomSuggestionTextColorHex(" #ff8800 ");
    EXPECT_EQ(defaults.object(keys::customSuggestionTextColorHex), Json("FF8800"));
    model->setCustomSuggestionTextColorHex("a#b#c#d#e#f");
    EXPECT_EQ(model->customSuggestionTextColorHex().get(), "ABCDEF");
    model->setCustomSuggestionTextColorHex("abcdeg");
    EXPECT_FALSE(model->customSuggestionTextColorHex().get());
    EXPECT_FALSE(defaults.contains(keys::customSuggestionTextColorHex));

    // Texts compare by canonical equivalence: a decomposed spelling is no change.
    model->setUserName("Ren\u00e9");
    const auto before = defaults.writesTo(keys::userName);
    model->setUserName("Rene\u0301");
    EXPECT_EQ(defaults.writesTo(keys::userName), before);
    EXPECT_EQ(model->userName().get(), "Ren\u00e9");

    model->setFadeInDurationSeconds(1);
    EXPECT_EQ(defaults.object(keys::fadeInDurationSeconds), Json(0.3));
    EXPECT_EQ(defaults.object(keys::fadeInDurationDefaultRevision), Json(1));
}

TEST_F(SettingsModelTest, FontSizeFloorAndCeilingStayOrdered) {
    auto model = makeModel();
    model->setGhostFontSizeCeiling(20);
    model->setGhostFontSizeFloor(30);
    EXPECT_EQ(model->ghostFontSizeFloor().get(), 24);
    EXPECT_EQ(model->ghostFontSizeCeiling().get(), 24);
    EXPECT_EQ(defaults.object(keys::ghostFontSizeCeiling), Json(24.0));

    model->setGhostFontSizeFloor(20);
    model->setGhostFontSizeCeiling(10);
    EXPECT_EQ(model->ghostFontSizeCeiling().get(), 16);
    EXPECT_EQ(model->ghostFontSizeFloor().get(), 16);
    EXPECT_EQ(defaults.object(keys::ghostFontSizeFloor), Json(16.0));
}

TEST_F(SettingsModelTest, ListsAndDictionaries) {
    auto model = makeModel();
    for (int i = 0; i < 10; ++i) model->addCustomRule("Rule " + std::to_string(i));
    const auto writes = defaults.writesTo(keys::customRules);
    model->addCustomRule("Eleven");
    model->addCustomRule("  rule 3 ");
    EXPECT_EQ(defaults.writesTo(keys::customRules), writes);
    model->removeCustomRule("Rule 3");
    EXPECT_EQ(model->customRules().get().size(), 9u);

    for (auto name : {"French", "German", "Dutch", "Hindi", "Korean"}) model->addResponseLanguage(name);
    const auto languageWrites = defaults.writesTo(keys::responseLanguages);
    model->addResponseLanguage("Arabic");
    model->addResponseLanguage("ENGLISH");
    EXPECT_EQ(defaults.writesTo(keys::responseLanguages), languageWrites);
    EXPECT_EQ(model->responseLanguages().get().size(), 6u);

    model->setSpellingDictionary(SpellingDictionaryLanguage::german, true);
    EXPECT_EQ(defaults.object(keys::enabledSpellingDictionaryCodes), Json::array({"en", "de"}));
    model->setSpellingDictionary(SpellingDictionaryLanguage::english, false);
    model->setSpellingDictionary(SpellingDictionaryLanguage::english, true);
    EXPECT_EQ(model->enabledSpellingDictionaryCodes().get(), (std::vector<std::string>{"en", "de"}));
    EXPECT_TRUE(model->isSpellingDictionaryEnabled(SpellingDictionaryLanguage::german));
    model->setSpellingDictionary(SpellingDictionaryLanguage::english, false);
    model->setSpellingDictionary(SpellingDictionaryLanguage::german, false);
    EXPECT_EQ(defaults.object(keys::enabledSpellingDictionaryCodes), Json::array());
}

TEST_F(SettingsModelTest, PauseEndsWithItsTimerAndToggleRespectsIt) {
    auto model = makeModel();
    model->pause(SuggestionPauseDuration::indefinitely);
    const auto writes = defaults.writesTo(keys::suggestionPauseState);
    model->pause(SuggestionPauseDuration::indefinitely);
    EXPECT_EQ(defaults.writesTo(keys::suggestionPauseState), writes);
    EXPECT_FALSE(model->hasPauseExpirationTimer());
    EXPECT_EQ(model->pauseStatusText(), "Paused until enabled");

    model->toggleGloballyEnabled();  // on and paused: clears the pause, stays on
    EXPECT_FALSE(model->pauseState().get());
    EXPECT_TRUE(model->isGloballyEnabled().get());

    model->pause(SuggestionPauseDuration::fifteenMinutes);
    EXPECT_TRUE(model->hasPauseExpirationTimer());
    EXPECT_TRUE(model->isTemporarilyPaused());
    ASSERT_TRUE(defaults.contains(keys::suggestionPauseState));
    clock.advance(14min);
    EXPECT_TRUE(model->pauseState().get());
    clock.advance(1min);
    EXPECT_FALSE(model->pauseState().get());
    EXPECT_FALSE(defaults.contains(keys::suggestionPauseState));
    EXPECT_FALSE(model->hasPauseExpirationTimer());

    model->pause(SuggestionPauseDuration::oneHour);
    model->toggleGloballyEnabled();  // paused: enables, clearing the pause
    EXPECT_FALSE(model->pauseState().get());
    EXPECT_FALSE(model->hasPauseExpirationTimer());
    model->toggleGloballyEnabled();  // on, not paused: off
    EXPECT_FALSE(model->isGloballyEnabled().get());
    EXPECT_EQ(defaults.object(keys::globallyEnabled), Json(false));
    model->pause(SuggestionPauseDuration::indefinitely);
    model->toggleGloballyEnabled();
    EXPECT_TRUE(model->isGloballyEnabled().get());
    EXPECT_FALSE(model->pauseState().get());
}

TEST_F(SettingsModelTest, StoredRunningPauseArmsTheTimerAtConstruction) {
    const auto end = SuggestionPauseState::until(clock.wallNow() + 10min).encoded();
    defaults.setData(keys::suggestionPauseState, std::vector<std::uint8_t>(end.begin(), end.end()));
    auto model = makeModel();
    EXPECT_TRUE(model->hasPauseExpirationTimer());
    clock.advance(10min);
    EXPECT_FALSE(model->pauseState().get());
}

TEST_F(SettingsModelTest, ApplicationListsStaySortedAndUnique) {
    auto model = makeModel();
    model->addDisabledApplication("  com.a  ", "");
    ASSERT_EQ(model->disabledAppRules().get().size(), 1u);
    EXPECT_EQ(model->disabledAppRules().get()[0], (DisabledApplicationRule{"com.a", "com.a"}));
    model->addDisabledApplication("com.a", "beta");
    model->addDisabledApplication("com.b", "Alpha");
    const auto& rules = model->disabledAppRules().get();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].displayName, "Alpha");
    EXPECT_EQ(rules[1], (DisabledApplicationRule{"com.a", "beta"}));
    const auto writes = defaults.writesTo(keys::disabledAppRules);
    model->addDisabledApplication("com.b", "Alpha");
    EXPECT_EQ(defaults.writesTo(keys::disabledAppRules), writes);
    EXPECT_TRUE(model->isApplicationDisabled(" com.a\n"));
    EXPECT_FALSE(model->isApplicationDisabled("   "));
    EXPECT_FALSE(model->isApplicationDisabled(std::nullopt));
    model->removeDisabledApplication("com.a");
    model->removeDisabledApplication("com.b");
    EXPECT_FALSE(defaults.contains(keys::disabledAppRules));

    model->shortcuts().clearPerAppShortcutBinding("com.none", PerAppShortcutKeyPath::acceptance);
    EXPECT_EQ(defaults.writesTo(keys::perAppShortcutOverrides), 0u);
    EXPECT_FALSE(model->shortcuts().makePerAppShortcutOverride("  ", "x"));
    auto entry = *model->shortcuts().makePerAppShortcutOverride(" com.mail ", " ");
    EXPECT_EQ(entry.displayName, "com.mail");
    entry.fullAcceptance = SuggestionShortcutBindingSettings{12, {}, "Q"};
    entry.acceptance = SuggestionShortcutBindingSettings{36, {}, "Return"};
    model->shortcuts().upsertPerAppShortcutOverride(entry);
    EXPECT_EQ(model->settingsSnapshot().fullAcceptanceOverrideBundleIdentifiers,
              (std::unordered_set<std::string>{"com.mail"}));
    model->shortcuts().clearPerAppShortcutBinding("com.mail", PerAppShortcutKeyPath::fullAcceptance);
    model->shortcuts().clearPerAppShortcutBinding("com.mail", PerAppShortcutKeyPath::acceptance);
    ASSERT_EQ(model->shortcuts().perAppShortcutOverrides().get().size(), 1u);  // kept without bindings
    EXPECT_TRUE(model->settingsSnapshot().fullAcceptanceOverrideBundleIdentifiers.empty());
    model->shortcuts().removePerAppShortcutOverride("com.mail");
    EXPECT_FALSE(defaults.contains(keys::perAppShortcutOverrides));
}

TEST_F(SettingsModelTest, AcceptanceHintShowsTheKeyThatAcceptsWhileSwitchedOn) {
    auto model = makeModel();
    EXPECT_EQ(model->acceptanceHintLabel(std::nullopt), "Tab");
    model->shortcuts().clearAcceptanceBinding();
    EXPECT_EQ(model->acceptanceHintLabel(std::nullopt), "`");
    model->setShowAcceptanceHint(false);
    EXPECT_FALSE(model->acceptanceHintLabel(std::nullopt));
}

TEST_F(SettingsModelTest, LengthChoiceWritesOnlyWhatChanged) {
    auto model = makeModel();
    model->setSelectedWordCountPreset(SuggestionWordCountPreset::sevenToTwelve);
    model->setLengthChoice(SuggestionLengthChoice::custom());
    model->setLengthChoice(SuggestionLengthChoice::custom());
    EXPECT_EQ(defaults.writesTo(keys::usingCustomWordCountRange), 1u);
    EXPECT_TRUE(model->lengthChoice().isCustom());
    const auto presetWrites = defaults.writesTo(keys::selectedWordCountPreset);
    model->setLengthChoice(SuggestionLengthChoice::presetChoice(SuggestionWordCountPreset::sevenToTwelve));
    EXPECT_EQ(defaults.object(keys::usingCustomWordCountRange), Json(false));
    EXPECT_EQ(defaults.writesTo(keys::selectedWordCountPreset), presetWrites);
    defaults.writes.clear();
    model->setLengthChoice(SuggestionLengthChoice::presetChoice(SuggestionWordCountPreset::sevenToTwelve));
    EXPECT_TRUE(defaults.writes.empty());
}

TEST_F(SettingsModelTest, SnapshotPublisherBuildsAtMostOncePerOperation) {
    auto model = makeModel();
    auto& publisher = model->settingsSnapshotPublisher();
    std::vector<SuggestionSettingsSnapshot> received;
    auto sub = publisher.subscribe([&](const SuggestionSettingsSnapshot& s) { received.push_back(s); });
    ASSERT_EQ(received.size(), 1u);  // the current value at once

    auto builds = publisher.buildCount();
    model->setCustomWordCountRange(30, 10);  // two settings, one snapshot
    EXPECT_EQ(publisher.buildCount() - builds, 1u);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received.back().customWordCountRange, (SuggestionWordRange{30, 30}));

    builds = publisher.buildCount();
    model->setGhostTextOpacity(0.5);
    model->setShowIndicator(false);
    model->setOpenAICompatibleModelName("m");
    EXPECT_EQ(publisher.buildCount(), builds);  // not inputs: nothing built
    EXPECT_EQ(received.size(), 2u);

    model->shortcuts().setFullAcceptanceBinding({12, {}, "Q"});  // key to key: nothing emitted
    EXPECT_EQ(received.size(), 2u);
    model->shortcuts().useDoubleTapForFullAcceptance();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_TRUE(received.back().doubleTapAcceptsEntireSuggestion);

    model->setSelectedEngine(SuggestionEngineKind::openAICompatible);
    model->setMultiLineEnabled(true);
    model->addDisabledApplication("com.x", "X");
    model->setGhostFontSizeFloor(30);

    builds = publisher.buildCount();
    const auto before = received.size();
    model->resetToDefaults();
    EXPECT_EQ(publisher.buildCount() - builds, 1u);
    EXPECT_EQ(received.size(), before + 1);
    EXPECT_EQ(received.back(), model->settingsSnapshot());
}

TEST_F(SettingsModelTest, SnapshotReflectsPauseAndClampedRange) {
    auto model = makeModel();
    model->pause(SuggestionPauseDuration::fifteenMinutes);
    EXPECT_TRUE(model->settingsSnapshot().isTemporarilyPaused);
    // An ended pause that its timer has not cleared yet is not in force.
    clock.setWithoutFiring(clock.now() + 16min);
    EXPECT_FALSE(model->settingsSnapshot().isTemporarilyPaused);
    EXPECT_FALSE(model->isTemporarilyPaused());
    EXPECT_FALSE(model->pauseStatusText());
}

TEST_F(SettingsModelTest, KeepLocalModelPublisherEmitsPerInputChange) {
    auto model = makeModel();
    std::vector<bool> values;
    auto sub = model->subscribeShouldKeepLocalModelLoaded([&](bool v) { values.push_back(v); });
    model->setAppleLanguageFallbackEnabled(false);  // true -> false under llama: rule still true
    model->setSelectedEngine(SuggestionEngineKind::openAICompatible);
    model->setSelectedEngine(SuggestionEngineKind::appleIntelligence);
    model->setSelectedEngine(SuggestionEngineKind::appleIntelligence);
    EXPECT_EQ(values, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(model->powerProfile(false), (PowerProfile{PowerProfile::Llama{""}}));
    model->setEngine(SuggestionEngineKind::openAICompatible, true);
    model->setEndpointModelName("qwen", true);
    EXPECT_EQ(model->powerProfile(true), (PowerProfile{PowerProfile::OpenAICompatible{"qwen"}}));
}

TEST_F(SettingsModelTest, ResetRemovesTheKeysKeepsTheIconAndDeletesTheKey) {
    auto capture = std::make_shared<platform::CapturingLogHandler>();
    platform::LoggingSystem::reset();
    platform::LoggingSystem::bootstrap([capture](const std::string&) { return capture; });
    int deletions = 0;
    bool fail = true;
    auto model = makeModel([&]() -> std::expected<void, std::string> {
        ++deletions;
        if (fail) return std::unexpected(std::string("The keychain is locked."));
        return {};
    });
    model->setMenuBarIconVisible(false);
    model->pause(SuggestionPauseDuration::oneHour);
    model->shortcuts().setGlobalToggleBinding({12, {}, "Q"});
    model->addDisabledApplication("com.x", "X");
    model->shortcuts().upsertPerAppShortcutOverride({"com.y", "Y", std::nullopt, std::nullopt});
    model->setSelectedEngine(SuggestionEngineKind::appleIntelligence);
    defaults.set(keys::responseLanguage, "es");
    defaults.set(keys::perDomainDisableEnabled, true);

    std::vector<bool> enabledDeliveries;
    auto sub = model->isGloballyEnabled().subscribe([&](const bool& v) { enabledDeliveries.push_back(v); }, false);
    model->resetToDefaults();
    EXPECT_EQ(enabledDeliveries, (std::vector<bool>{true}));  // announced although unchanged
    EXPECT_FALSE(model->isMenuBarIconVisible().get());
    EXPECT_FALSE(model->pauseState().get());
    EXPECT_FALSE(model->hasPauseExpirationTimer());
    EXPECT_FALSE(model->shortcuts().globalToggleBinding().get().isAssigned());
    EXPECT_TRUE(model->disabledAppRules().get().empty());
    EXPECT_TRUE(model->shortcuts().perAppShortcutOverrides().get().empty());
    EXPECT_EQ(model->selectedEngine().get(), SuggestionEngineKind::llamaOpenSource);
    EXPECT_EQ(model->responseLanguages().get(), (std::vector<std::string>{"English"}));
    EXPECT_FALSE(defaults.contains(keys::responseLanguage));
    EXPECT_EQ(defaults.object(keys::perDomainDisableEnabled), Json(true));  // not the model's
    EXPECT_EQ(defaults.object(keys::menuBarIconVisible), Json(false));
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(model->endpointCredentialRevision().get(), 0u);  // the deletion failed
    EXPECT_TRUE(capture->contains("Failed to clear endpoint API key during settings reset: The keychain is locked."));

    fail = false;
    model->resetToDefaults();
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(model->endpointCredentialRevision().get(), 1u);
    platform::LoggingSystem::reset();
}
