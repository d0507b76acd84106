#include "Dravel/input/InputEvents.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using namespace platform;

TEST(ShortcutModifierMaskTest, FromEventFlagsKeepsOnlyTheFourModifiers) {
    struct Case {
        EventFlags flags;
        std::uint32_t mask;
    };
    for (const auto& c : std::vector<Case>{
             {kEventFlagMaskCommand | kEventFlagMaskShift, 3},
             {kEventFlagMaskAlternate | kEventFlagMaskControl, 12},
             {kEventFlagMaskAlphaShift, 0},
             {kEventFlagMaskSecondaryFn, 0},
             {kEventFlagMaskCommand | kEventFlagMaskNumericPad | kEventFlagMaskHelp | 0x2, 1},
             {0, 0},
         })
        EXPECT_EQ(shortcutModifierMask(c.flags).rawValue, c.mask) << std::hex << c.flags;
}

TEST(ShortcutModifierMaskTest, BindingMatchesExactlyAndNeverForTheUnassignedKey) {
    KeyBinding tab{48, {}};
    EXPECT_TRUE(tab.matches(48, shortcutModifierMask(0)));
    EXPECT_FALSE(tab.matches(48, shortcutModifierMask(kEventFlagMaskShift)));
    EXPECT_FALSE((KeyBinding{kUnassignedKeyCode, {}}).matches(kUnassignedKeyCode, {}));
    // Decoded bits beyond the four members never equal an event's mask.
    EXPECT_FALSE((KeyBinding{48, ShortcutModifierMask{0x11}}).matches(48, shortcutModifierMask(kEventFlagMaskCommand)));
}

TEST(CapturedInputEventTest, KindRawValuesRoundTripExactly) {
    using K = CapturedInputEvent::Kind;
    for (K k : {K::acceptance, K::fullAcceptance, K::textMutation, K::navigation, K::shortcutMutation, K::dismissal,
                K::other})
        EXPECT_EQ(capturedInputEventKind(rawValue(k)), k);
    EXPECT_EQ(rawValue(K::fullAcceptance), "fullAcceptance");
    EXPECT_FALSE(capturedInputEventKind("Acceptance"));
    EXPECT_FALSE(capturedInputEventKind(""));
}

TEST(CapturedInputEventTest, EqualityComparesAutorepeat) {
    CapturedInputEvent a{CapturedInputEvent::Kind::acceptance, 48, "", 0, false};
    CapturedInputEvent b = a;
    EXPECT_EQ(a, b);
    b.isAutorepeat = true;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace dravel
