#include "Dravel/input/InputMonitor.h"
#include "InputTestWorld.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using namespace platform;
using Kind = CapturedInputEvent::Kind;
using PhaseKind = AcceptTapLifecycle::Phase::Kind;

class InputMonitorTest : public ::testing::Test {
protected:
    testing::InputTestWorld world;
    bool permission = true;
    InputSuppressionController suppression{world.clock, world.logger("com.dravel.app")};
    InputMonitor monitor{world.keyboard, world.runLoop, [this] { return permission; }, suppression,
                         world.logger("com.dravel.app")};
    std::vector<CapturedInputEvent> events;
    int suppressed = 0;
    bool consume = true;
    bool visibleSuggestion = true;

    void SetUp() override {
        monitor.onEvent = [this](const CapturedInputEvent& e) {
            events.push_back(e);
            return consume;
        };
        monitor.onSuppressedSyntheticInput = [this] { ++suppressed; };
        monitor.shouldConsumeAcceptKeyProvider = [this] { return visibleSuggestion; };
        monitor.fullAcceptanceBindingProvider = [] { return KeyBinding{50, {}}; };
        monitor.start();
    }
};

TEST_F(InputMonitorTest, ClassifiesKeyDowns) {
    struct Case {
        std::uint16_t keyCode;
        EventFlags flags;
        std::string text;
        bool acceptTapOwns;
        Kind kind;
        std::string characters;
    };
    const std::vector<Case> cases{
        {9, kEventFlagMaskCommand, "v", false, Kind::shortcutMutation, ""},
        {11, kEventFlagMaskCommand, "b", false, Kind::dismissal, ""},
        {0, kEventFlagMaskShift, "A", false, Kind::textMutation, "A"},
        {0, kEventFlagMaskControl, "\x01", false, Kind::other, ""},
        {36, kEventFlagMaskShift, "\r", false, Kind::dismissal, ""},
        {51, 0, "\x7f", false, Kind::textMutation, ""},
        {117, 0, "", false, Kind::textMutation, ""},
        {123, kEventFlagMaskCommand, "", false, Kind::navigation, ""},
        {53, 0, "\x1b", false, Kind::dismissal, ""},
        {48, 0, "\t", false, Kind::other, ""},
        {50, 0, "`", false, Kind::textMutation, "`"},
        {48, 0, "\t", true, Kind::acceptance, ""},
        {50, 0, "`", true, Kind::fullAcceptance, ""},
        {48, kEventFlagMaskShift, "\t", true, Kind::other, ""},
        {0, 0, " a\t", false, Kind::textMutation, " a\t"},
        {49, 0, " ", false, Kind::textMutation, " "},
    };
    for (const auto& c : cases) {
        auto e = monitor.classifyObservedKeyDown({c.keyCode, c.text, c.flags, false}, c.acceptTapOwns);
        EXPECT_EQ(e.kind, c.kind) << c.keyCode << " '" << c.text << "'";
        EXPECT_EQ(e.characters, c.characters) << c.keyCode;
        EXPECT_EQ(e.flags, c.flags);
        EXPECT_FALSE(e.isAutorepeat);
    }
}

TEST_F(InputMonitorTest, SameBindingForBothAcceptKeysIsFullAcceptance) {
    monitor.fullAcceptanceBindingProvider = [] { return KeyBinding{48, {}}; };
    EXPECT_EQ(monitor.acceptanceKind(48, 0), Kind::fullAcceptance);
    EXPECT_EQ(monitor.acceptanceKind(48, kEventFlagMaskAlphaShift), Kind::fullAcceptance);
    EXPECT_EQ(monitor.acceptanceKind(48, kEventFlagMaskShift), std::nullopt);
}

TEST_F(InputMonitorTest, TypedKeysReachTheFieldThroughTheObserver) {
    world.keyboard.typeText("hi");
    EXPECT_EQ(world.field->valueUTF8(), "hi");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (CapturedInputEvent{Kind::textMutation, 0, "h", 0, false}));
    EXPECT_TRUE(monitor.lastObservedKeyDownUptime());
}

TEST_F(InputMonitorTest, VisibleSuggestionSwallowsTabAndLingeringTapPassesIt) {
    monitor.setSuggestionAcceptKeyNeeded(true);
    ASSERT_TRUE(monitor.acceptTap());
    EXPECT_FALSE(world.keyboard.press(48, "\t"));
    ASSERT_EQ(events.size(), 1u);  // only the accept tap's call
    EXPECT_EQ(events[0], (CapturedInputEvent{Kind::acceptance, 48, "", 0, false}));
    EXPECT_TRUE(world.logged("Accept tap consumed keyCode=48 modifiers=0"));

    monitor.setSuggestionAcceptKeyNeeded(false);
    visibleSuggestion = false;
    events.clear();
    EXPECT_TRUE(world.keyboard.press(48, "\t"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::other);
    EXPECT_TRUE(world.logged("Accept tap declining to consume keyCode=48: coordinator reports no visible suggestion"));
}

// The desktop says when keys struck after an accept key already reached the
// host; the accept path hears it with the key.
TEST_F(InputMonitorTest, AnAcceptKeyWhoseLaterKeysReachedTheHostSaysSo) {
    monitor.setSuggestionAcceptKeyNeeded(true);
    for (const bool delivered : {false, true}) {
        SCOPED_TRACE(delivered);
        events.clear();
        Event tab(EventType::keyDown, 0);
        tab.setIntegerValueField(EventField::keyboardEventKeycode, 48);
        tab.setIntegerValueField(EventField::keyboardEventLaterKeysDelivered, delivered ? 1 : 0);
        EXPECT_FALSE(monitor.handleAcceptTap(EventType::keyDown, tab));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, Kind::acceptance);
        EXPECT_EQ(events[0].laterKeysDelivered, delivered);
    }
}

TEST_F(InputMonitorTest, DeclinedAcceptancePassesTheKey) {
    monitor.setSuggestionAcceptKeyNeeded(true);
    consume = false;
    EXPECT_TRUE(world.keyboard.press(48, "\t"));
    EXPECT_TRUE(world.logged("Accept tap passed keyCode=48 through because coordinator declined acceptance"));
}

TEST_F(InputMonitorTest, AutorepeatReachesTheAcceptPathOnly) {
    monitor.setSuggestionAcceptKeyNeeded(true);
    world.keyboard.keyDown(48, "\t", 0, true);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].isAutorepeat);
}

TEST_F(InputMonitorTest, InlineDeciderAnswerWins) {
    monitor.setInlineCommandAcceptKeyNeeded(true);
    std::vector<InputMonitorKeyEvent> asked;
    monitor.inlineCommandKeyDecider = [&](const InputMonitorKeyEvent& e) {
        asked.push_back(e);
        return e.keyCode == 48 ? InputMonitorAcceptTapDecision::consume : InputMonitorAcceptTapDecision::notHandled;
    };
    EXPECT_FALSE(world.keyboard.press(48, "\t"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::other);  // the observer forwards it like any key
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].characters.empty());
    EXPECT_TRUE(world.keyboard.press(0, "a"));  // notHandled, not an accept key
}

TEST_F(InputMonitorTest, OwnMarkedEventsPassEveryTapAndAreReportedAsSuppressed) {
    monitor.setSuggestionAcceptKeyNeeded(true);
    monitor.globalToggleKeyCodeProvider = [] { return std::uint16_t{48}; };
    monitor.refreshToggleTap();
    auto e = world.keyboard.createKeyboardEvent(nullptr, 48, true);
    e->setIntegerValueField(EventField::eventSourceUserData, InputSuppressionController::syntheticEventMarker());
    e->keyboardSetUnicodeString(u"\t");
    world.keyboard.post(EventTapLocation::hid, *e);
    EXPECT_EQ(world.keyboard.deliveredKeyDowns().size(), 1u);
    EXPECT_EQ(suppressed, 1);
    EXPECT_TRUE(events.empty());
}

TEST_F(InputMonitorTest, UnmarkedKeyDownAfterAnAnnouncementCountsAsOwn) {
    suppression.registerSyntheticInsertion(1);
    world.clock.advance(500ms);
    world.keyboard.press(0, "x");
    world.keyboard.press(0, "y");
    EXPECT_EQ(suppressed, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].characters, "y");
}

TEST_F(InputMonitorTest, ToggleTapFollowsTheBindingAndFiresEvenWhenProcessingIsOff) {
    EXPECT_FALSE(monitor.toggleTap());
    int toggles = 0;
    monitor.onGlobalToggleHotkey = [&] { ++toggles; };
    monitor.shouldProcessEventsProvider = [] { return false; };
    monitor.globalToggleKeyCodeProvider = [] { return std::uint16_t{2}; };  // D
    monitor.globalToggleKeyModifiersProvider = [] { return ShortcutModifierMask{9}; };  // ⌃⌘
    monitor.refreshToggleTap();
    EXPECT_TRUE(world.logged("CGEvent toggle tap installed (active, toggle-hotkey only)"));
    EXPECT_FALSE(world.keyboard.press(2, "d", kEventFlagMaskCommand | kEventFlagMaskControl));
    EXPECT_TRUE(world.keyboard.press(2, "d", kEventFlagMaskCommand));
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(world.logged("Toggle tap consumed keyCode=2 modifiers=9"));
    monitor.globalToggleKeyCodeProvider = [] { return kUnassignedKeyCode; };
    monitor.refreshToggleTap();
    EXPECT_FALSE(monitor.toggleTap());
    EXPECT_TRUE(world.logged("CGEvent toggle tap removed"));
}

TEST_F(InputMonitorTest, LosingPermissionRemovesAllTapsAndRegainingReinstallsTwo) {
    monitor.globalToggleKeyCodeProvider = [] { return std::uint16_t{2}; };
    monitor.refreshToggleTap();
    monitor.setSuggestionAcceptKeyNeeded(true);
    EXPECT_EQ(world.keyboard.installedTapCount(), 3u);
    permission = false;
    monitor.reconcileTaps();
    EXPECT_EQ(world.keyboard.installedTapCount(), 0u);
    EXPECT_EQ(monitor.acceptTapLifecycle().phase.kind, PhaseKind::absent);
    permission = true;
    monitor.reconcileTaps();
    EXPECT_TRUE(monitor.observerTap());
    EXPECT_TRUE(monitor.toggleTap());
    EXPECT_FALSE(monitor.acceptTap());
}

TEST_F(InputMonitorTest, AcceptTapLingersWhileTypingThenParksThenGoes) {
    monitor.setSuggestionAcceptKeyNeeded(true);
    monitor.setSuggestionAcceptKeyNeeded(false);
    world.clock.advance(1500ms);
    world.keyboard.press(0, "a");  // at 1.5 s
    world.clock.advance(500ms);   // check at 2.0 s: typed 0.5 s ago
    EXPECT_EQ(monitor.acceptTapLifecycle().phase.kind, PhaseKind::lingering);
    EXPECT_TRUE(world.keyboard.tapIsEnabled(monitor.acceptTap()->port));
    world.clock.advance(1500ms);  // 3.5 s: 2.0 s since the key
    EXPECT_EQ(monitor.acceptTapLifecycle().phase.kind, PhaseKind::parked);
    EXPECT_FALSE(world.keyboard.tapIsEnabled(monitor.acceptTap()->port));
    EXPECT_TRUE(world.logged("CGEvent accept tap disabled"));
    world.clock.advance(10s);
    EXPECT_FALSE(monitor.acceptTap());
    EXPECT_TRUE(world.logged("CGEvent accept tap removed"));
}

TEST_F(InputMonitorTest, TheKeysTheAcceptTapMaySwallowFollowTheReasonsInTheSameTurn) {
    const std::vector<InterceptedKey> acceptKeys{{48, 0}, {50, 0}};
    const std::vector<InterceptedKey> inlineKeys{{48, 0}, {50, 0}, {53, 0}, {123, 0}, {124, 0}, {125, 0}, {126, 0}};
    monitor.setSuggestionAcceptKeyNeeded(true);
    const auto port = monitor.acceptTap()->port;
    EXPECT_EQ(world.keyboard.interceptedKeys(port), acceptKeys);
    monitor.setInlineCommandAcceptKeyNeeded(true);
    EXPECT_EQ(world.keyboard.interceptedKeys(port), inlineKeys);
    monitor.setInlineCommandAcceptKeyNeeded(false);
    EXPECT_EQ(world.keyboard.interceptedKeys(port), acceptKeys);
    // Hidden: the tap lingers, enabled, and may swallow nothing.
    monitor.setSuggestionAcceptKeyNeeded(false);
    EXPECT_EQ(monitor.acceptTapLifecycle().phase.kind, PhaseKind::lingering);
    EXPECT_TRUE(world.keyboard.tapIsEnabled(port));
    EXPECT_TRUE(world.keyboard.interceptedKeys(port).empty());
    // Shown again, with a shortcut of modifiers for the full acceptance.
    monitor.fullAcceptanceBindingProvider = [] { return KeyBinding{36, ShortcutModifierMask{9}}; };
    monitor.setSuggestionAcceptKeyNeeded(true);
    const std::vector<InterceptedKey> withShortcut{{48, 0}, {36, kEventFlagMaskCommand | kEventFlagMaskControl}};
    EXPECT_EQ(world.keyboard.interceptedKeys(port), withShortcut);

    monitor.globalToggleKeyCodeProvider = [] { return std::uint16_t{2}; };
    monitor.globalToggleKeyModifiersProvider = [] { return ShortcutModifierMask{9}; };
    monitor.refreshToggleTap();
    const std::vector<InterceptedKey> toggle{{2, kEventFlagMaskCommand | kEventFlagMaskControl}};
    EXPECT_EQ(world.keyboard.interceptedKeys(monitor.toggleTap()->port), toggle);
}

TEST_F(InputMonitorTest, NeedDuringParkReusesTheTap) {
    monitor.setSuggestionAcceptKeyNeeded(true);
    const auto port = monitor.acceptTap()->port;
    monitor.setSuggestionAcceptKeyNeeded(false);
    world.clock.advance(2s);
    ASSERT_EQ(monitor.acceptTapLifecycle().phase.kind, PhaseKind::parked);
    monitor.setSuggestionAcceptKeyNeeded(true);
    EXPECT_EQ(monitor.acceptTap()->port, port);
    EXPECT_TRUE(world.keyboard.tapIsEnabled(port));
    EXPECT_TRUE(world.logged("CGEvent accept tap re-enabled"));
    world.clock.advance(20s);  // the old park check finds another phase
    EXPECT_TRUE(monitor.acceptTap());
}

TEST_F(InputMonitorTest, DisabledTapsAreReenabledOnlyWhereWanted) {
    monitor.setSuggestionAcceptKeyNeeded(true);
    world.keyboard.disableTapByUserInput(monitor.observerTap()->port);
    EXPECT_TRUE(world.keyboard.tapIsEnabled(monitor.observerTap()->port));
    EXPECT_TRUE(world.logged("Observer tap was disabled by system, re-enabling"));
    world.keyboard.disableTapByUserInput(monitor.acceptTap()->port);
    EXPECT_TRUE(world.keyboard.tapIsEnabled(monitor.acceptTap()->port));
    monitor.setSuggestionAcceptKeyNeeded(false);
    world.clock.advance(2s);  // parked
    world.keyboard.disableTapByUserInput(monitor.acceptTap()->port);
    EXPECT_FALSE(world.keyboard.tapIsEnabled(monitor.acceptTap()->port));
}

TEST_F(InputMonitorTest, SlowConsumerGetsTheAcceptTapDisabledAndReenabled) {
    monitor.setSuggestionAcceptKeyNeeded(true);
    monitor.onEvent = [this](const CapturedInputEvent&) {
        world.clock.setWithoutFiring(world.clock.now() + 2s);
        return true;
    };
    world.keyboard.press(48, "\t");
    EXPECT_TRUE(world.logged("Accept tap was disabled by system, re-enabling"));
    EXPECT_TRUE(world.keyboard.tapIsEnabled(monitor.acceptTap()->port));
}

TEST_F(InputMonitorTest, PointerDownsAreReportedWithTheirLocation) {
    std::vector<Point> points;
    monitor.onPointerDown = [&](Point p) { points.push_back(p); };
    world.keyboard.click({10, 20});
    world.keyboard.click({30, 40}, true);
    EXPECT_EQ(points, (std::vector<Point>{{10, 20}, {30, 40}}));
}

TEST_F(InputMonitorTest, ObservedKeyIsLoggedWithoutTheKeyCodeOfText) {
    world.keyboard.press(0, "q");
    world.keyboard.press(123);
    std::vector<std::string> keyCodes;
    for (const auto& r : world.logs->records()) {
        if (r.message != "Observed key") continue;
        std::string code = "-";
        for (const auto& [k, v] : r.metadata)
            if (k == "key_code") code = v.string();
        keyCodes.push_back(code);
    }
    EXPECT_EQ(keyCodes, (std::vector<std::string>{"-", "123"}));
}

TEST_F(InputMonitorTest, StopRemovesEverything) {
    monitor.setSuggestionAcceptKeyNeeded(true);
    monitor.stop();
    EXPECT_EQ(world.keyboard.installedTapCount(), 0u);
    EXPECT_TRUE(world.keyboard.press(48, "\t"));
    EXPECT_EQ(monitor.acceptTapLifecycle().reasons, AcceptTapLifecycle::Reasons::suggestion());
}

}  // namespace
}  // namespace dravel
