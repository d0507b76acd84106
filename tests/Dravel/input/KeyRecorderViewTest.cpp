#include "Dravel/input/KeyRecorderView.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using platform::ui::Binding;
using platform::ui::Button;
using platform::ui::Query;
using platform::ui::VStack;
using platform::ui::testing::UITestBase;

LocalKeyEvent key(std::uint16_t code, double time, std::string chars = {}, platform::EventFlags flags = 0,
                  bool repeat = false) {
    LocalKeyEvent e;
    e.keyCode = code;
    e.timestamp = time;
    e.modifierFlags = flags;
    e.isARepeat = repeat;
    if (!chars.empty()) e.charactersIgnoringModifiers = chars;
    return e;
}

class KeyRecorderViewTest : public UITestBase {
protected:
    LocalKeyEventMonitors monitors;
    std::vector<std::string> recorded;
    int cancelled = 0;
    int doubleTaps = 0;

    KeyRecorderViewConfiguration configuration(bool withDoubleTap) {
        KeyRecorderViewConfiguration c;
        c.onKeyRecorded = [this](std::uint16_t, ShortcutModifierMask, const std::string& label) {
            recorded.push_back(label);
        };
        c.onCancelled = [this] { ++cancelled; };
        c.conflictChecker = [](std::uint16_t k, ShortcutModifierMask) -> std::optional<std::string> {
            if (k == 49) return "Accept word";
            return std::nullopt;
        };
        c.doubleTapKey = SuggestionShortcutBindingSettings::tab();
        if (withDoubleTap) c.onDoubleTapRecorded = [this] { ++doubleTaps; };
        return c;
    }
};

TEST_F(KeyRecorderViewTest, RecordsSwallowsAndStopsListening) {
    KeyRecorderController controller(monitors, loop, configuration(false));
    auto w = show(KeyRecorderView(controller));
    EXPECT_EQ(monitors.monitorCount(), 1u);
    EXPECT_EQ(must(Query::id("key-recorder.prompt")).text(), "Press a key…");
    LocalKeyEvent mods;
    mods.type = LocalKeyEvent::Type::flagsChanged;
    mods.modifierFlags = platform::kEventFlagMaskControl | platform::kEventFlagMaskAlternate;
    EXPECT_FALSE(monitors.dispatch(mods));
    EXPECT_EQ(controller.promptText(), "⌃⌥ + key…");
    EXPECT_FALSE(monitors.dispatch(key(49, 1, " ")));  // refused, still listening
    EXPECT_TRUE(controller.isRejected());
    EXPECT_EQ(controller.promptText(), "Already used by Accept word. Try another key.");
    // Without a double-tap taker, Tab is an ordinary key.
    EXPECT_FALSE(monitors.dispatch(key(48, 2, "\t", platform::kEventFlagMaskShift)));
    EXPECT_EQ(recorded, std::vector<std::string>{"⇧ Tab"});
    EXPECT_EQ(monitors.monitorCount(), 0u);
    EXPECT_TRUE(monitors.dispatch(key(0, 3, "a")));  // no longer listening
}

TEST_F(KeyRecorderViewTest, DoubleTapWindowOnTheClock) {
    KeyRecorderController controller(monitors, loop, configuration(true));
    controller.startMonitoring();
    monitors.dispatch(key(48, 1.0));
    EXPECT_EQ(controller.promptText(), "Press Tab again…");
    clock.advance(300ms);
    EXPECT_EQ(controller.promptText(), "Already used by another shortcut. Press it twice quickly for a double tap.");
    monitors.dispatch(key(48, 1.5));
    monitors.dispatch(key(48, 1.55, {}, 0, true));  // a repeat changes nothing
    monitors.dispatch(key(48, 1.7));
    EXPECT_EQ(doubleTaps, 1);
    EXPECT_FALSE(controller.isMonitoring());
    clock.advance(1s);
    EXPECT_EQ(controller.recorder().phase, KeyRecorderState::Phase::listening());
}

TEST_F(KeyRecorderViewTest, RowRecordsAndEndsRecording) {
    bool recording = false;
    std::string label = "Tab";
    KeybindRowConfiguration row;
    row.label = label;
    row.isBound = false;
    row.isRecording = Binding<bool>{[&] { return recording; }, [&](const bool& v) { recording = v; }};
    row.onRecord = [&](std::uint16_t, ShortcutModifierMask, const std::string& l) { label = l; };
    row.clearLabel = "Clear";
    row.shouldShowReset = true;  // without onReset: no reset button
    auto w = show(KeybindRow(row, monitors, loop));
    EXPECT_FALSE(inspect.find(Query::withText("Clear")).has_value());
    EXPECT_FALSE(inspect.find(Query::withText("Reset")).has_value());
    ASSERT_TRUE(must(Query::withText("Change")).click());
    loop.drain();
    EXPECT_TRUE(recording);
}

}  // namespace
}  // namespace dravel

#include "Dravel/input/ScreenFrameReader.h"

namespace dravel {
namespace {

using ScreenFrameReaderTest = platform::ui::testing::UITestBase;

TEST_F(ScreenFrameReaderTest, ReportsTheFrameBehindTheButtonInScreenCoordinates) {
    std::vector<platform::Rect> reports;
    auto binding = Binding<platform::Rect>{[&] { return reports.empty() ? platform::Rect{} : reports.back(); },
                                           [&](const platform::Rect& r) { reports.push_back(r); }};
    auto w = show(VStack(Button("Allow", [] {}).background(ScreenFrameReader(binding))),
                  platform::Rect(100, 100, 300, 200));
    loop.drain();
    ASSERT_FALSE(reports.empty());
    const auto button = must(Query::withText("Allow")).screenFrame();
    const auto r = reports.back();
    EXPECT_GT(r.width(), 0);
    EXPECT_GE(r.minX(), 100);
    EXPECT_LE(r.maxY(), 300);
    EXPECT_LE(r.minX(), button.minX() + 1);
}

}  // namespace
}  // namespace dravel
