// The table between the Mac key codes and flags and the keys and modifiers
// of an X keymap (a US layout compiled from the system's XKB data).

#include "Platform/x11/X11KeyTable.h"

#include <gtest/gtest.h>
#include <xcb/xproto.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace dravel::platform::x11 {
namespace {

struct KeymapDeleter {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

TEST(X11KeyTableTest, MacKeyCodesAreTheKeysAtTheirPositions) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    ASSERT_NE(context, nullptr);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    std::unique_ptr<xkb_keymap, KeymapDeleter> keymap(
        xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    xkb_context_unref(context);
    ASSERT_TRUE(keymap);
    const X11KeyTable table(keymap.get());
    struct Case {
        std::uint16_t mac;
        xkb_keysym_t sym;
    };
    const Case cases[] = {{0, XKB_KEY_a},         {11, XKB_KEY_b},         {41, XKB_KEY_semicolon},
                          {48, XKB_KEY_Tab},      {50, XKB_KEY_grave},     {51, XKB_KEY_BackSpace},
                          {53, XKB_KEY_Escape},   {36, XKB_KEY_Return},    {49, XKB_KEY_space},
                          {117, XKB_KEY_Delete},  {123, XKB_KEY_Left},     {126, XKB_KEY_Up},
                          {55, XKB_KEY_Control_L}, {59, XKB_KEY_Super_L},  {58, XKB_KEY_Alt_L}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mac);
        const auto code = table.xKeyCode(c.mac);
        ASSERT_TRUE(code);
        const xkb_keysym_t* syms = nullptr;
        ASSERT_GT(xkb_keymap_key_get_syms_by_level(keymap.get(), *code, 0, 0, &syms), 0);
        EXPECT_EQ(syms[0], c.sym);
        EXPECT_EQ(table.macKeyCode(*code), c.mac);
    }
    EXPECT_FALSE(table.xKeyCode(52)) << "a code no Mac key has";
    EXPECT_FALSE(X11KeyTable().macKeyCode(38)) << "an empty table";
}

TEST(X11KeyTableTest, ControlIsCommandSuperIsControlAltIsOption) {
    struct Case {
        std::uint16_t modifiers;
        EventFlags flags;
    };
    const Case cases[] = {
        {XCB_MOD_MASK_SHIFT, kEventFlagMaskShift},
        {XCB_MOD_MASK_LOCK, kEventFlagMaskAlphaShift},
        {XCB_MOD_MASK_CONTROL, kEventFlagMaskCommand},
        {XCB_MOD_MASK_1, kEventFlagMaskAlternate},
        {XCB_MOD_MASK_4, kEventFlagMaskControl},
        {XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, kEventFlagMaskCommand | kEventFlagMaskShift},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X11KeyTable::flags(c.modifiers), c.flags);
        EXPECT_EQ(X11KeyTable::modifierState(c.flags), c.modifiers);
    }
    EXPECT_EQ(X11KeyTable::flags(XCB_MOD_MASK_2), 0u) << "Num Lock is no flag";
}

}  // namespace
}  // namespace dravel::platform::x11
