// Event taps and synthetic keys on a private X server, against the GTK test
// application: the keys arrive through XTest from the test's own connection,
// as a user's would.

#include "Platform/x11/X11EventSystem.h"

#include "Platform/foundation/ProcessInfo.h"
#include "Platform/foundation/Text.h"
#include "Platform/process/ProcessLauncher.h"
#include "tests/Platform/x11/X11ApplicationFixture.h"
#include "tests/Platform/x11/XProbe.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dravel::platform::x11 {
namespace {

using testing::XProbe;

constexpr std::int64_t kMarker = 0x5eed;

// What a tap saw, and what its callback answers.
struct TapLog {
    std::vector<Event> seen;
    bool pass = true;
    // What the program does while it decides about a key (types its text).
    std::function<void()> whileDeciding;
};

bool logEvent(EventType type, Event& event, void* info) {
    auto* log = static_cast<TapLog*>(info);
    log->seen.push_back(event);
    if (type == EventType::keyDown && log->whileDeciding) log->whileDeciding();
    return log->pass;
}

std::int64_t keyCodeOf(const Event& e) { return e.integerValueField(EventField::keyboardEventKeycode); }

class X11EventSystemTest : public dravel::testing::X11ApplicationTest {
protected:
    void SetUp() override {
        X11ApplicationTest::SetUp();
        if (HasFatalFailure()) return;
        keyboard = std::make_unique<X11KeyboardState>(*connection);
        events = std::make_unique<X11EventSystem>(*connection, *keyboard, loop, nullptr,
                                                  ProcessInfo::processIdentifier());
        ASSERT_TRUE(events->ready());
        probe = std::make_unique<XProbe>();
        ASSERT_TRUE(probe->connected());
    }
    void TearDown() override {
        events.reset();
        keyboard.reset();
        probe.reset();
        X11ApplicationTest::TearDown();
    }

    EventTapPort install(EventTapOptions options, std::uint64_t mask, TapLog& log,
                         EventTapPlacement placement = EventTapPlacement::headInsert) {
        auto port = events->tapCreate(EventTapLocation::session, placement, options, mask, logEvent, &log);
        EXPECT_TRUE(port);
        auto source = events->createRunLoopSource(*port);
        EXPECT_TRUE(source);
        events->addSourceToMainRunLoop(*source);
        events->tapEnable(*port, true);
        return *port;
    }
    // Waits until the widget holds `expected`; answers what it holds.
    std::string waitForText(std::string_view widget, const std::string& expected) {
        return waitForText(*app, widget, expected);
    }
    std::string waitForText(dravel::testing::TextFieldsApp& host, std::string_view widget, const std::string& expected) {
        std::string now;
        pump([&] {
            now = host.text(widget).value_or("<no answer>");
            return now == expected;
        });
        return now;
    }
    // Every event the server has sent the program so far is handled.
    void settle() {
        probe->sync();
        xcb_connection_t* c = connection->xcb();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        connection->flush();
        connection->dispatch();
        events->sync();
        loop.drain();
    }
    void postKey(std::uint16_t keyCode, EventFlags flags = 0, std::u16string_view text = {}) {
        for (bool down : {true, false}) {
            auto e = events->createKeyboardEvent(nullptr, keyCode, down);
            ASSERT_TRUE(e);
            e->setFlags(flags);
            e->setIntegerValueField(EventField::eventSourceUserData, kMarker);
            if (!text.empty()) e->keyboardSetUnicodeString(text);
            events->post(EventTapLocation::hid, *e);
        }
    }

    std::unique_ptr<X11KeyboardState> keyboard;
    std::unique_ptr<X11EventSystem> events;
    std::unique_ptr<XProbe> probe;
};

constexpr std::uint64_t kKeyDownMask = eventMaskBit(EventType::keyDown);

TEST_F(X11EventSystemTest, ObserverSeesTheUsersKeysWithTheirCodesFlagsAndCharacters) {
    TapLog log;
    install(EventTapOptions::listenOnly, kKeyDownMask | eventMaskBit(EventType::leftMouseDown), log);
    ASSERT_TRUE(app->focus("entry"));
    probe->type("aB;");
    ASSERT_EQ(waitForText("entry", "aB;"), "aB;");
    ASSERT_TRUE(pump([&] { return log.seen.size() >= 3; }));
    ASSERT_EQ(log.seen.size(), 3u);
    struct Expected {
        std::int64_t keyCode;
        EventFlags flags;
        std::u16string characters;
    };
    const Expected expected[] = {{0, 0, u"a"}, {11, kEventFlagMaskShift, u"B"}, {41, 0, u";"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log.seen[i].type(), EventType::keyDown);
        EXPECT_EQ(keyCodeOf(log.seen[i]), expected[i].keyCode);
        EXPECT_EQ(log.seen[i].flags(), expected[i].flags);
        EXPECT_EQ(log.seen[i].keyboardUnicodeString(), expected[i].characters);
        EXPECT_EQ(log.seen[i].integerValueField(EventField::eventSourceUserData), 0);
    }
}

TEST_F(X11EventSystemTest, ObserverSeesPointerDownsWhereTheyHappen) {
    TapLog log;
    install(EventTapOptions::listenOnly, eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::rightMouseDown),
            log);
    probe->click(300, 200);
    ASSERT_TRUE(pump([&] { return !log.seen.empty(); }));
    settle();
    ASSERT_EQ(log.seen.size(), 1u) << "the release is not of interest";
    EXPECT_EQ(log.seen[0].type(), EventType::leftMouseDown);
    EXPECT_EQ(log.seen[0].location(), (Point{300, 200}));
}

TEST_F(X11EventSystemTest, PostedKeysReachTheApplicationAndComeBackMarkedAsOurs) {
    TapLog log;
    install(EventTapOptions::listenOnly, kKeyDownMask, log);
    ASSERT_TRUE(app->focus("entry"));
    postKey(0);                          // a
    postKey(11, kEventFlagMaskShift);    // B
    probe->type("c");                    // the user's, in between
    postKey(51);                         // Delete: takes the c
    postKey(0, 0, u"x\u00e9");           // text on a key event
    ASSERT_EQ(waitForText("entry", "aBx\u00e9"), "aBx\u00e9");
    ASSERT_TRUE(pump([&] { return log.seen.size() >= 5; }));
    settle();
    ASSERT_EQ(log.seen.size(), 5u) << "one tap event per posted key-down";
    const std::int64_t ownPid = ProcessInfo::processIdentifier();
    const std::int64_t codes[] = {0, 11, 8, 51, 0};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const Event& e = log.seen[i];
        EXPECT_EQ(keyCodeOf(e), codes[i]);
        const bool ours = i != 2;
        EXPECT_EQ(e.integerValueField(EventField::eventSourceUserData), ours ? kMarker : 0);
        EXPECT_EQ(e.integerValueField(EventField::eventSourceUnixProcessID), ours ? ownPid : 0);
    }
    EXPECT_EQ(log.seen[4].keyboardUnicodeString(), u"x\u00e9");
}

TEST_F(X11EventSystemTest, PostedTextArrivesExactlyAndTheSpareKeysAreEmptiedAfterwards) {
    const std::string texts[] = {"plain text", "\u00e9\u20ac\U0001F600", "Gr\u00fc\u00dfe \u20ac5 \U0001F600\u00e9\u00e9"};
    ASSERT_FALSE(probe->hasKeysym(0x101F600)) << "the layout has no grinning face";
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(app->setText("entry", ""));
        ASSERT_TRUE(app->focus("entry"));
        postKey(0, 0, platform::text::toUTF16(text));
        EXPECT_EQ(waitForText("entry", text), text);
    }
    // The keyboard mapping is the layout's again.
    EXPECT_TRUE(pump([&] { return !probe->hasKeysym(0x101F600) && events->syntheticKeys().mappedSpareCount() == 0; }));

    // Caps Lock on: the text still arrives as it is written.
    probe->key(XKB_KEY_Caps_Lock);
    ASSERT_TRUE(pump([&] { return (keyboard->lockedModifiers() & XCB_MOD_MASK_LOCK) != 0; }));
    ASSERT_TRUE(app->setText("entry", ""));
    ASSERT_TRUE(app->focus("entry"));
    postKey(0, 0, u"aB\u00e9");
    EXPECT_EQ(waitForText("entry", "aB\u00e9"), "aB\u00e9");
    settle();
    EXPECT_TRUE(keyboard->lockedModifiers() & XCB_MOD_MASK_LOCK) << "and is on again";
    probe->key(XKB_KEY_Caps_Lock);
}

TEST_F(X11EventSystemTest, AsManyDeletePressesAsTheApplicationCountsCharactersReplaceAWordExactly) {
    // A word before the caret goes with the presses counted for it, and the
    // replacement lands where it stood; "word" and the space before it stay.
    const std::string words[] = {
        "\u0915\u093F\u0924\u093E\u092C",              // Devanagari: KA + I, TA + AA, BA
        "\u0928\u092E\u0938\u094D\u0924\u0947",        // Devanagari with a conjunct
        "\u0958\u0932\u092E",                          // Devanagari: QA (precomposed), LA, MA
        "cafe\u0301",                                  // a combining accent
        "\U0001F44D\U0001F3FD",                        // a skin-toned emoji
        "\U0001F468\u200D\U0001F469\u200D\U0001F467",  // a ZWJ family
        "\U0001F1EB\U0001F1F7",                        // a flag
        "\u1112\u1161\u11AB",                          // Hangul conjoining jamo
    };
    for (const char* widget : {"entry", "view"}) {
        for (const std::string& word : words) {
            SCOPED_TRACE(std::string(widget) + ": " + word);
            // Focused first: the entry selects its text when it takes the focus.
            ASSERT_TRUE(app->focus(widget));
            ASSERT_TRUE(app->setText(widget, "word " + word));
            for (std::size_t i = events->deleteKeyPressCount(word); i > 0; --i) postKey(51);
            postKey(0, 0, u"ok");
            EXPECT_EQ(waitForText(widget, "word ok"), "word ok");
        }
    }
}

TEST_F(X11EventSystemTest, AcceptTapSwallowsOrPassesOnlyItsKeysAndGrabsNothingWithoutThem) {
    TapLog log;
    const EventTapPort tap = install(EventTapOptions::defaultTap, kKeyDownMask, log, EventTapPlacement::tailAppend);
    EXPECT_TRUE(events->grabbedKeys().empty()) << "no keys told: nothing grabbed";
    events->tapSetInterceptedKeys(tap, {{48, 0}});
    EXPECT_EQ(events->grabbedKeys().size(), 1u);
    ASSERT_TRUE(app->focus("view"));

    log.pass = false;
    probe->key(XKB_KEY_Tab);
    ASSERT_TRUE(pump([&] { return !log.seen.empty(); }));
    probe->type("a");
    ASSERT_EQ(waitForText("view", "a"), "a") << "the swallowed Tab is gone, the next key is not";
    ASSERT_EQ(log.seen.size(), 1u) << "the tap sees only its keys";
    EXPECT_EQ(keyCodeOf(log.seen[0]), 48);

    log.pass = true;
    probe->key(XKB_KEY_Tab);
    ASSERT_TRUE(pump([&] { return log.seen.size() == 2; }));
    probe->type("b");
    EXPECT_EQ(waitForText("view", "a\tb"), "a\tb") << "a passed Tab reaches the application";
    EXPECT_EQ(log.seen.size(), 2u);

    // Disabled, or with no keys, the tap holds no grab: another program can
    // take Tab, and Tab reaches the application.
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        if (step == 0) events->tapEnable(tap, false);
        else {
            events->tapEnable(tap, true);
            events->tapSetInterceptedKeys(tap, {});
        }
        EXPECT_TRUE(events->grabbedKeys().empty());
        EXPECT_TRUE(probe->grabKey(XKB_KEY_Tab));
        probe->ungrabKey(XKB_KEY_Tab);
    }
    log.pass = false;
    probe->key(XKB_KEY_Tab);
    EXPECT_EQ(waitForText("view", "a\tb\t"), "a\tb\t");
    events->tapSetInterceptedKeys(tap, {{48, 0}});
    EXPECT_FALSE(probe->grabKey(XKB_KEY_Tab)) << "while the tap holds it";
    events->invalidate(tap);
    EXPECT_TRUE(events->grabbedKeys().empty());
    EXPECT_TRUE(probe->grabKey(XKB_KEY_Tab));
    probe->ungrabKey(XKB_KEY_Tab);
}

// Another client holds Tab for a moment just as the tap wants it (a shortcut
// tool, a test's probe): the grab is taken once that client lets go.
TEST_F(X11EventSystemTest, AKeyAnotherClientHeldForAMomentIsGrabbedOnceItLetsGo) {
    TapLog log;
    const EventTapPort tap = install(EventTapOptions::defaultTap, kKeyDownMask, log, EventTapPlacement::tailAppend);
    ASSERT_TRUE(app->focus("view"));
    ASSERT_TRUE(probe->grabKey(XKB_KEY_Tab));
    events->tapSetInterceptedKeys(tap, {{48, 0}});
    settle();
    probe->ungrabKey(XKB_KEY_Tab);
    probe->sync();

    EXPECT_TRUE(pump([&] {
        if (!probe->grabKey(XKB_KEY_Tab)) return true;
        probe->ungrabKey(XKB_KEY_Tab);
        return false;
    })) << "Tab was never grabbed after the other client let go";
    log.pass = false;
    probe->key(XKB_KEY_Tab);
    ASSERT_TRUE(pump([&] { return !log.seen.empty(); }));
    probe->type("a");
    EXPECT_EQ(waitForText("view", "a"), "a") << "the tap takes Tab";
}

TEST_F(X11EventSystemTest, OurOwnKeyGoesPastAGrabOfOursToTheApplication) {
    TapLog observed;
    install(EventTapOptions::listenOnly, kKeyDownMask, observed);
    TapLog log;
    const EventTapPort tap = install(EventTapOptions::defaultTap, kKeyDownMask, log, EventTapPlacement::tailAppend);
    events->tapSetInterceptedKeys(tap, {{48, 0}});
    ASSERT_TRUE(app->focus("view"));
    log.pass = false;
    postKey(48);
    ASSERT_EQ(waitForText("view", "\t"), "\t");
    settle();
    EXPECT_TRUE(log.seen.empty()) << "the active tap is not asked about the program's own key";
    ASSERT_EQ(observed.seen.size(), 1u);
    EXPECT_EQ(observed.seen[0].integerValueField(EventField::eventSourceUserData), kMarker);
    EXPECT_EQ(observed.seen[0].integerValueField(EventField::eventSourceUnixProcessID),
              ProcessInfo::processIdentifier());
    EXPECT_FALSE(probe->grabKey(XKB_KEY_Tab)) << "and the grab is back in place";
}

// The program takes a while to answer for an accept key (here: it runs only
// once every key has been typed). The keys typed after it wait, and follow
// what the answer typed, in order.
TEST_F(X11EventSystemTest, KeysTypedAfterAGrabbedPressFollowTheAnswerInOrder) {
    TapLog observed;
    install(EventTapOptions::listenOnly, kKeyDownMask, observed);
    TapLog log;
    const EventTapPort tap = install(EventTapOptions::defaultTap, kKeyDownMask, log, EventTapPlacement::tailAppend);
    events->tapSetInterceptedKeys(tap, {{48, 0}, {50, 0}});
    ASSERT_TRUE(app->focus("view"));
    log.pass = false;
    log.whileDeciding = [&] { postKey(0, 0, u"sunny"); };

    // Typed fast: each key goes down before the one before it is let go.
    probe->keyDown(XKB_KEY_Tab);
    ASSERT_TRUE(probe->waitUntil([&] { return events->isKeepingKeys(); }));
    probe->type("xy");
    probe->keyUp(XKB_KEY_Tab);
    probe->type("w");
    probe->key(XKB_KEY_grave);  // another grabbed key among the kept ones
    probe->type("z");
    EXPECT_EQ(waitForText("view", "sunnyxywsunnyz"), "sunnyxywsunnyz");
    settle();
    ASSERT_EQ(log.seen.size(), 2u);
    EXPECT_EQ(keyCodeOf(log.seen[0]), 48);
    EXPECT_EQ(keyCodeOf(log.seen[1]), 50);
    // The observer saw the user's keys once each, in the order typed, and
    // each posted text once.
    std::vector<std::int64_t> codes;
    for (const Event& e : observed.seen) codes.push_back(keyCodeOf(e));
    EXPECT_EQ(codes, (std::vector<std::int64_t>{48, 7, 16, 13, 50, 6, 0, 0}));
}

// The program does not answer at all (its main thread is stuck): the
// grabbed key and the keys after it go on once the hold has lasted its
// limit, and the tap hears afterwards that it was passed over.
TEST_F(X11EventSystemTest, WithoutAnAnswerTheGrabbedKeyAndTheKeysAfterItGoOn) {
    TapLog log;
    const EventTapPort tap = install(EventTapOptions::defaultTap, kKeyDownMask, log, EventTapPlacement::tailAppend);
    events->tapSetInterceptedKeys(tap, {{48, 0}});
    ASSERT_TRUE(app->focus("view"));
    log.pass = false;
    probe->keyDown(XKB_KEY_Tab);
    ASSERT_TRUE(probe->waitUntil([&] { return events->isKeepingKeys(); }));
    probe->type("xyz");
    probe->keyUp(XKB_KEY_Tab);
    // Time passes with the program's main thread away.
    EXPECT_TRUE(probe->waitUntil([&] {
        clock.setWithoutFiring(clock.now() + std::chrono::milliseconds(50));
        return app->text("view") == "\txyz";
    })) << app->text("view").value_or("<no answer>");

    ASSERT_TRUE(pump([&] { return !log.seen.empty(); }));
    settle();
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].type(), EventType::tapDisabledByTimeout) << "the key itself is not offered any more";
    EXPECT_FALSE(events->tapIsEnabled(tap));
    EXPECT_TRUE(events->grabbedKeys().empty()) << "a disabled tap holds nothing";
    EXPECT_EQ(app->text("view"), "\txyz");
}

// Tab let go and the next keys struck before the program could take the
// keyboard (in one burst, all of it before the program's thread got to run):
// they reached the application first. Where they only typed text, the
// answer still lands in its place (they are taken back and typed again
// after it); where one did more (a line break), the Tab is given up rather
// than taken after it.
TEST_F(X11EventSystemTest, APressOvertakenByKeysThatOnlyTypedIsAnsweredInItsPlace) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> after;
        std::string expected;
        bool asked;
    };
    const std::vector<Case> cases{
        {"letters", {XKB_KEY_x, XKB_KEY_y, XKB_KEY_z}, "sunnyxyz", true},
        {"a space and a digit", {XKB_KEY_space, XKB_KEY_2}, "sunny 2", true},
        {"a line break among letters", {XKB_KEY_x, XKB_KEY_Return, XKB_KEY_y}, "x\ny", false},
    };
    TapLog log;
    const EventTapPort tap = install(EventTapOptions::defaultTap, kKeyDownMask, log, EventTapPlacement::tailAppend);
    ASSERT_TRUE(app->focus("view"));
    log.pass = false;
    log.whileDeciding = [&] { postKey(0, 0, u"sunny"); };
    std::uint64_t givenUp = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(app->setText("view", ""));
        events->tapSetInterceptedKeys(tap, {{48, 0}});
        log.seen.clear();
        std::vector<xcb_keycode_t> burst{probe->unshiftedKeycode(XKB_KEY_Tab)};
        for (std::uint32_t keysym : c.after) burst.push_back(probe->unshiftedKeycode(keysym));
        probe->sendKeycodes(burst);
        EXPECT_EQ(waitForText("view", c.expected), c.expected);
        settle();
        EXPECT_EQ(log.seen.size(), c.asked ? 1u : 0u) << "the tap is asked only about a key it can answer for in order";
        if (!c.asked) ++givenUp;
        EXPECT_EQ(events->overtakenPresses(), givenUp);
        EXPECT_EQ(app->text("view"), c.expected);
    }
}

// The program's keyboard thread got to a Tab only after the hold limit (the
// whole program was stopped; here every client but the probe waits on the
// server): the program no longer answers for what was on screen then. The
// Tab reaches the application as itself, in its place before the letters
// struck after it, and the tap hears that it was passed over.
TEST_F(X11EventSystemTest, APressTheProgramGotToTooLateGoesOnAsItselfInItsPlace) {
    TapLog log;
    const EventTapPort tap = install(EventTapOptions::defaultTap, kKeyDownMask, log, EventTapPlacement::tailAppend);
    events->tapSetInterceptedKeys(tap, {{48, 0}});
    ASSERT_TRUE(app->focus("view"));
    log.pass = false;
    log.whileDeciding = [&] { postKey(0, 0, u"sunny"); };
    probe->sendKeycodes({probe->unshiftedKeycode(XKB_KEY_Tab), probe->unshiftedKeycode(XKB_KEY_x),
                         probe->unshiftedKeycode(XKB_KEY_y)},
                        std::chrono::duration_cast<std::chrono::milliseconds>(X11KeyGate::holdLimit) * 3 / 2);
    EXPECT_EQ(waitForText("view", "\txy"), "\txy");
    ASSERT_TRUE(pump([&] { return !log.seen.empty(); }));
    settle();
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].type(), EventType::tapDisabledByTimeout) << "the key itself is not offered";
    EXPECT_EQ(app->text("view"), "\txy");
}

// The answer's text goes in under exactly the modifiers it needs: Shift,
// held by the user since the Tab, is let go of for it and down again for
// the user's next letter.
TEST_F(X11EventSystemTest, TheAnswerIsTypedWithoutTheModifiersTheUserHolds) {
    TapLog log;
    const EventTapPort tap = install(EventTapOptions::defaultTap, kKeyDownMask, log, EventTapPlacement::tailAppend);
    events->tapSetInterceptedKeys(tap, {{48, 0}});
    ASSERT_TRUE(app->focus("view"));
    log.pass = false;
    log.whileDeciding = [&] { postKey(0, 0, u"sunny"); };
    probe->keyDown(XKB_KEY_Tab);
    ASSERT_TRUE(probe->waitUntil([&] { return events->isKeepingKeys(); }));
    probe->keyDown(XKB_KEY_Shift_L);
    probe->keyUp(XKB_KEY_Tab);
    EXPECT_EQ(waitForText("view", "sunny"), "sunny");
    probe->sendKeycode(probe->unshiftedKeycode(XKB_KEY_x));
    probe->keyUp(XKB_KEY_Shift_L);
    EXPECT_EQ(waitForText("view", "sunnyX"), "sunnyX");
}

// The user moved to another window before the program answered for a
// grabbed key: neither the answer nor the keys kept behind it land there.
TEST_F(X11EventSystemTest, NothingOfAGrabbedPressLandsInTheWindowTheFocusMovedTo) {
    auto other = dravel::testing::TextFieldsApp::launch(desktop().launcher(), 660, 30);
    ASSERT_TRUE(other);
    TapLog log;
    const EventTapPort tap = install(EventTapOptions::defaultTap, kKeyDownMask, log, EventTapPlacement::tailAppend);
    // The grab goes where the focus is.
    ASSERT_TRUE(app->focus("view"));
    events->tapSetInterceptedKeys(tap, {{48, 0}});
    log.pass = false;
    log.whileDeciding = [&] { postKey(0, 0, u"sunny"); };
    probe->keyDown(XKB_KEY_Tab);
    ASSERT_TRUE(probe->waitUntil([&] { return events->isKeepingKeys(); }));
    probe->type("ab");
    probe->keyUp(XKB_KEY_Tab);
    ASSERT_TRUE(other->focus("view"));
    ASSERT_TRUE(pump([&] { return !log.seen.empty(); }));
    settle();
    probe->type("k");
    EXPECT_EQ(waitForText(*other, "view", "k"), "k");
    EXPECT_EQ(app->text("view"), "");
}

TEST_F(X11EventSystemTest, AGrabEndsAtOnceWithTheProgramThatHeldItWhenItIsKilled) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::string output;
    ProcessRequest request;
    request.executable = DRAVEL_TEST_KEY_GRAB_HOLDER_PATH;
    request.standardOutput = ProcessStream::pipe;
    ProcessHandlers handlers;
    handlers.onStandardOutput = [&](std::string_view chunk) {
        std::lock_guard lock(mutex);
        output.append(chunk);
        arrived.notify_all();
    };
    auto started = desktop().launcher().launch(std::move(request), std::move(handlers));
    ASSERT_TRUE(started);
    auto holder = *started;
    const auto saw = [&](std::string_view line) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(10),
                                [&] { return output.find(line) != std::string::npos; });
    };
    ASSERT_TRUE(saw("ready\n"));
    ASSERT_TRUE(app->focus("view"));
    probe->key(XKB_KEY_Tab);
    ASSERT_TRUE(saw("swallowed\n"));
    EXPECT_FALSE(probe->grabKey(XKB_KEY_Tab)) << "the holder has it";

    holder->kill();
    holder->waitUntilExit();
    probe->key(XKB_KEY_Tab);
    probe->type("k");
    EXPECT_EQ(waitForText("view", "\tk"), "\tk") << "the first Tab after the kill reaches the application";
    EXPECT_TRUE(probe->grabKey(XKB_KEY_Tab));
    probe->ungrabKey(XKB_KEY_Tab);
}

}  // namespace
}  // namespace dravel::platform::x11
