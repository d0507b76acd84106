// The keyboard layouts of a private X server changing: the input source
// follows the layout group and new keymaps and says so once per change, and
// the keys read the new layout.

#include "Platform/x11/X11InputSources.h"

#include "tests/support/desktop/AccessibleDesktop.h"
#include "tests/support/runloop/RealTimePump.h"

#include <gtest/gtest.h>

// The XKB protocol header names a field `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>
#include <vector>

namespace dravel::platform::x11 {
namespace {

class X11KeyboardLayoutTest : public dravel::testing::AccessibleDesktopTest {
protected:
    void SetUp() override {
        AccessibleDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(setLayouts("us"));
        auto opened = X11Connection::open(loop);
        ASSERT_TRUE(opened) << opened.error();
        connection = std::move(*opened);
        keyboard = std::make_unique<X11KeyboardState>(*connection);
        ASSERT_TRUE(keyboard->ready());
        sources = std::make_unique<X11InputSources>(*connection, *keyboard);
        changes = sources->observeSelectedKeyboardInputSourceChanged([this] {
            auto now = sources->currentKeyboardInputSource();
            seen.push_back(now ? now->sourceID : "<none>");
        });
    }
    void TearDown() override {
        changes.cancel();
        sources.reset();
        keyboard.reset();
        connection.reset();
        setLayouts("us");
    }

    bool setLayouts(const std::string& layouts) { return desktop().setKeyboardLayouts(layouts); }
    // Locks the layout group as a group-switch key does.
    void lockGroup(std::uint8_t group) {
        xcb_connection_t* c = connection->xcb();
        xcb_xkb_latch_lock_state(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0);
        connection->flush();
    }
    bool pump(const std::function<bool()>& done) {
        return dravel::testing::pumpUntil(loop, clock, done, std::chrono::seconds(10));
    }
    std::string current() const {
        auto now = sources->currentKeyboardInputSource();
        return now ? now->sourceID : "<none>";
    }

    ManualClock clock;
    RunLoop loop{clock};
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11KeyboardState> keyboard;
    std::unique_ptr<X11InputSources> sources;
    Subscription changes;
    std::vector<std::string> seen;
};

TEST_F(X11KeyboardLayoutTest, TheSourceIsTheSelectedLayoutAndEachChangeIsToldOnce) {
    EXPECT_EQ(current(), "xkb:us");
    EXPECT_EQ(sources->currentKeyboardInputSource()->type, std::string(kTISTypeKeyboardLayout));

    // A keymap of two layouts: the first stays selected, nothing to tell.
    ASSERT_TRUE(setLayouts("us,de"));
    ASSERT_TRUE(pump([&] { return keyboard->keyboard().keymap() &&
                                  xkb_keymap_num_layouts(keyboard->keyboard().keymap()) == 2; }));
    EXPECT_EQ(current(), "xkb:us");
    EXPECT_TRUE(seen.empty());

    lockGroup(1);
    ASSERT_TRUE(pump([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], "xkb:de");
    lockGroup(0);
    ASSERT_TRUE(pump([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], "xkb:us");

    // A new keymap selects its first layout.
    ASSERT_TRUE(setLayouts("fr"));
    ASSERT_TRUE(pump([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen[2], "xkb:fr");
    EXPECT_EQ(current(), "xkb:fr");
}

TEST_F(X11KeyboardLayoutTest, KeysReadANewLayoutAtOnce) {
    X11Keyboard windows(*connection);
    int reloads = 0;
    const auto handler = connection->addEventHandler([&](const xcb_generic_event_t& event) {
        if (!windows.isKeymapChange(event)) return;
        windows.reloadKeymap();
        ++reloads;
    });
    const auto typed = [&] {
        // The key right of T: Y on a US keyboard, Z on a German one.
        const xkb_keycode_t code = xkb_keymap_key_by_name(windows.keymap(), "AD06");
        auto press = windows.press(static_cast<xcb_keycode_t>(code), 0);
        return press ? press->text : std::string("<none>");
    };
    EXPECT_EQ(typed(), "y");
    ASSERT_TRUE(setLayouts("de"));
    EXPECT_TRUE(pump([&] { return reloads > 0 && typed() == "z"; })) << typed();
    connection->removeEventHandler(handler);
}

}  // namespace
}  // namespace dravel::platform::x11
