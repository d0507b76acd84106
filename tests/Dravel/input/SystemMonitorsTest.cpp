#include "Dravel/input/KeyboardInputSourceMonitor.h"
#include "Dravel/input/PowerMonitors.h"
#include "Dravel/input/SystemInlinePredictionMonitor.h"
#include "InputTestWorld.h"
#include "Platform/sim/SimPower.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using sim::SimInputSources;

std::vector<std::string> composingRecords(const testing::InputTestWorld& world) {
    std::vector<std::string> out;
    for (const auto& r : world.logs->records())
        if (r.message.starts_with("Composing IME")) out.push_back(r.message);
    return out;
}

TEST(KeyboardInputSourceMonitorTest, FollowsTheSelectedSource) {
    testing::InputTestWorld world;
    world.inputSources.select(SimInputSources::inputMethod("com.apple.inputmethod.Japanese"));
    KeyboardInputSourceMonitor monitor(world.inputSources, world.logger("com.dravel.app"));
    EXPECT_TRUE(monitor.isComposingIMEActive());
    EXPECT_TRUE(composingRecords(world).empty());  // the initial state is not logged
    auto provider = monitor.composingProvider();

    struct Step {
        std::optional<platform::KeyboardInputSource> source;
        bool composing;
    };
    const std::vector<Step> steps{
        {SimInputSources::inputMethod("com.apple.inputmethod.Roman"), false},
        {SimInputSources::latinLayout(), false},
        {platform::KeyboardInputSource{"com.apple.keylayout.German", "TISTypeKeyboardLayout", "x"}, false},
        {platform::KeyboardInputSource{"im", "TISTypeKeyboardInputMode", std::nullopt}, true},
        {platform::KeyboardInputSource{"im", std::nullopt, "com.apple.inputmethod.Roman"}, false},
        {std::nullopt, false},
    };
    for (const auto& s : steps) {
        world.inputSources.select(s.source);
        EXPECT_EQ(monitor.isComposingIMEActive(), s.composing);
        EXPECT_EQ(provider(), s.composing);
    }
    EXPECT_EQ(composingRecords(world),
              (std::vector<std::string>{"Composing IME active changed to false", "Composing IME active changed to true",
                                        "Composing IME active changed to false"}));
}

TEST(PowerSourceMonitorTest, EveryNotificationAssignsAndWakeRereads) {
    testing::InputTestWorld world;
    sim::SimPower power;
    power.setProvidingPowerSource(std::nullopt);
    PowerSourceMonitor monitor(power, world.desktop.workspace());
    EXPECT_TRUE(monitor.isPluggedIn());
    std::vector<bool> heard;
    auto sub = monitor.isPluggedInPublisher().subscribe([&](bool v) { heard.push_back(v); }, false);
    power.setProvidingPowerSource("Battery Power");
    power.notifyPowerSourcesChanged();
    power.setProvidingPowerSource("AC Power");
    EXPECT_EQ(heard, (std::vector<bool>{false, false, true}));
    power.notificationSourceAvailable = false;
    PowerSourceMonitor withoutSource(power, world.desktop.workspace());
    EXPECT_FALSE(withoutSource.hasPowerSourceRunLoopSource());
    power.infoAvailable = true;
    power.setProvidingPowerSource("UPS Power");
    EXPECT_TRUE(withoutSource.isPluggedIn());
    world.desktop.wake();
    EXPECT_FALSE(withoutSource.isPluggedIn());
}

TEST(LowPowerModeMonitorTest, PublishesChangesOnly) {
    sim::SimPower power;
    LowPowerModeMonitor monitor(power);
    std::vector<bool> heard;
    auto sub = monitor.lowPowerModePublisher([&](bool v) { heard.push_back(v); });
    EXPECT_TRUE(heard.empty());
    power.setLowPowerMode(true);
    power.setLowPowerMode(true);
    power.setLowPowerMode(false);
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    EXPECT_FALSE(monitor.isLowPowerModeEnabled());
}

TEST(SystemInlinePredictionMonitorTest, RereadsOnActivationAndNotifiesChangesOnly) {
    sim::SimPower setting;
    platform::PassthroughSubject<bool> activation;
    SystemInlinePredictionMonitor monitor(setting, [&](std::function<void()> h) {
        return activation.subscribe([h = std::move(h)](bool) { h(); });
    });
    EXPECT_TRUE(monitor.isEnabled());
    int notified = 0;
    auto sub = monitor.isEnabledPublisher().subscribe([&](bool) { ++notified; }, false);
    activation.send(true);
    EXPECT_EQ(notified, 0);
    setting.inlinePrediction = false;
    activation.send(true);
    EXPECT_FALSE(monitor.isEnabled());
    EXPECT_EQ(notified, 1);
}

TEST(SystemInlinePredictionMonitorTest, InstructionsNameTranslatedControlsWhereTheyExist) {
    EXPECT_EQ(SystemInlinePredictionMonitor::disableInstructions(KeyboardSettingNames{}),
              "In Keyboard settings, choose Text Input › Edit… and turn off “Show inline predictive text” so only "
              "Dravel suggests.");
    auto names = SystemInlinePredictionMonitor::resolveSettingNames([](std::string_view key) -> std::optional<std::string> {
        if (key == "Text Input") return "Texteingabe";
        if (key == "Edit…") return "";
        return std::nullopt;
    });
    EXPECT_EQ(names, (KeyboardSettingNames{"Texteingabe", "Edit…", "Show inline predictive text"}));
    EXPECT_EQ(SystemInlinePredictionMonitor::resolveSettingNames({}), KeyboardSettingNames{});
    EXPECT_EQ(SystemInlinePredictionMonitor::keyboardSettingsURL,
              "x-apple.systempreferences:com.apple.Keyboard-Settings.extension");
}

}  // namespace
}  // namespace dravel
