// What key presses type into a plain text field, read from keymaps compiled
// from the system's XKB data: the key gate takes back keys that reached a
// window too early only where it knows what they typed.

#include "Platform/x11/X11KeyTexts.h"

#include <gtest/gtest.h>
#include <xcb/xproto.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <optional>
#include <string>
#include <vector>

namespace dravel::platform::x11 {
namespace {

X11KeyTexts textsFor(const char* layout) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(context);
    X11KeyTexts texts(X11KeyTexts::share(keymap));
    if (keymap) xkb_keymap_unref(keymap);
    return texts;
}

TEST(X11KeyTextsTest, APressTypesTextOnlyWhereNothingButTypingHappens) {
    struct Case {
        const char* name;
        const char* layout;
        std::uint32_t keysym;  // the key's first symbol, to find it
        std::uint16_t state;
        std::optional<std::string> typed;
    };
    const std::vector<Case> cases{
        {"a letter", "us", XKB_KEY_x, 0, "x"},
        {"a capital", "us", XKB_KEY_x, XCB_MOD_MASK_SHIFT, "X"},
        {"a space", "us", XKB_KEY_space, 0, " "},
        {"AltGr and q on a German keyboard", "de", XKB_KEY_q, XCB_MOD_MASK_5, "@"},
        {"the key of z on a German keyboard", "de", XKB_KEY_z, 0, "z"},
        {"a modifier types nothing", "us", XKB_KEY_Shift_L, 0, ""},
        {"AltGr itself types nothing", "de", XKB_KEY_ISO_Level3_Shift, 0, ""},
        {"Tab", "us", XKB_KEY_Tab, 0, std::nullopt},
        {"Return", "us", XKB_KEY_Return, 0, std::nullopt},
        {"BackSpace", "us", XKB_KEY_BackSpace, 0, std::nullopt},
        {"a shortcut with Control", "us", XKB_KEY_x, XCB_MOD_MASK_CONTROL, std::nullopt},
        {"a shortcut with Alt", "us", XKB_KEY_x, XCB_MOD_MASK_1, std::nullopt},
        {"a dead key", "de", XKB_KEY_dead_circumflex, 0, std::nullopt},
        {"an arrow", "us", XKB_KEY_Left, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const X11KeyTexts texts = textsFor(c.layout);
        ASSERT_TRUE(texts.ready());
        const std::uint8_t key = texts.keyOf(c.keysym);
        ASSERT_NE(key, 0);
        EXPECT_EQ(texts.typedText(key, c.state, 0), c.typed);
    }
}

TEST(X11KeyTextsTest, LocksAreToldFromModifiers) {
    const X11KeyTexts texts = textsFor("us");
    EXPECT_TRUE(texts.isLock(texts.keyOf(XKB_KEY_Caps_Lock)));
    EXPECT_TRUE(texts.isLock(texts.keyOf(XKB_KEY_Num_Lock)));
    EXPECT_FALSE(texts.isLock(texts.keyOf(XKB_KEY_Shift_L)));
    EXPECT_TRUE(texts.isModifier(texts.keyOf(XKB_KEY_Shift_L), 0));
    EXPECT_FALSE(texts.isModifier(texts.keyOf(XKB_KEY_x), 0));
}

}  // namespace
}  // namespace dravel::platform::x11
