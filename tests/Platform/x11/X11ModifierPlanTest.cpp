// The modifier keys around the program's strokes: each key goes down under
// exactly the modifiers it asks for, whatever the user holds, and the
// modifier keys are as they were afterwards.

#include "Platform/x11/X11ModifierPlan.h"

#include <gtest/gtest.h>
#include <xcb/xproto.h>

#include <string>
#include <vector>

namespace dravel::platform::x11 {
namespace {

using Output = X11SyntheticKeys::Output;

// Key codes of a pc105 keymap: Shift_L, Control_L, AltGr (ISO_Level3_Shift).
constexpr std::uint8_t kShift = 50, kControl = 37, kAltGr = 108;
constexpr std::uint8_t kS = 39, kU = 30, kQ = 24;

X11ModifierPlan::ModifierKeys keys() {
    X11ModifierPlan::ModifierKeys k;
    k[0] = {kShift, 62};  // Shift: Shift_L, Shift_R
    k[2] = {kControl};    // Control
    k[7] = {kAltGr};      // Mod5
    return k;
}

Output press(std::uint8_t code, std::uint16_t modifiers = 0, std::uint64_t echo = 1) {
    return {Output::Kind::key, code, true, 0, 0, echo, modifiers};
}
Output release(std::uint8_t code, std::uint64_t echo = 1) { return {Output::Kind::key, code, false, 0, 0, echo, 0}; }

// The strokes as text: "+37" a press, "-37" a release.
std::string strokes(const X11ModifierPlan::Outputs& outputs) {
    std::string out;
    for (const Output& o : outputs) {
        if (!out.empty()) out += ' ';
        out += (o.press ? '+' : '-') + std::to_string(o.keycode);
    }
    return out;
}

TEST(X11ModifierPlanTest, EachKeyGoesDownUnderExactlyItsModifiersAndTheHeldKeysComeBack) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> held;
        X11ModifierPlan::Outputs outputs;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"nothing held, a small letter", {}, {press(kS), release(kS)}, "+39 -39"},
        {"nothing held, a capital", {}, {press(kS, XCB_MOD_MASK_SHIFT), release(kS)}, "+50 +39 -39 -50"},
        {"AltGr held through a word: let go of, then down again",
         {kAltGr},
         {press(kS), release(kS), press(kU), release(kU)},
         "-108 +39 -39 +30 -30 +108"},
        {"Shift held, a capital and a small letter", {kShift}, {press(kS, XCB_MOD_MASK_SHIFT), release(kS), press(kU), release(kU)},
         "+39 -39 -50 +30 -30 +50"},
        {"both Shift keys and Control held", {kShift, 62, kControl}, {press(kS), release(kS)}, "-50 -62 -37 +39 -39 +37 +50 +62"},
        {"a key of the user's typed again with AltGr", {}, {press(kQ, XCB_MOD_MASK_5), release(kQ)}, "+108 +24 -24 -108"},
        {"Num Lock and Caps Lock are not the plan's", {}, {press(kS, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2), release(kS)},
         "+39 -39"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::bitset<256> down;
        for (std::uint8_t code : c.held) down.set(code);
        EXPECT_EQ(strokes(X11ModifierPlan::apply(keys(), down, c.outputs)), c.expected);
    }
}

TEST(X11ModifierPlanTest, TheStrokesPutInForAKeyCarryItsEchoAndTheRestoringOnesNone) {
    std::bitset<256> down;
    down.set(kAltGr);
    const auto out = X11ModifierPlan::apply(keys(), down, {press(kS, 0, 7), release(kS, 7)});
    ASSERT_EQ(strokes(out), "-108 +39 -39 +108");
    EXPECT_EQ(out.front().echo, 7u);
    EXPECT_EQ(out.back().echo, 0u);
}

}  // namespace
}  // namespace dravel::platform::x11
