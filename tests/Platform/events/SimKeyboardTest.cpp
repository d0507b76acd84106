#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimInputSources.h"
#include "Platform/sim/SimKeyboard.h"
#include "Platform/sim/SimPasteboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravel::sim {
namespace {

using platform::Event;
using platform::EventTapOptions;
using platform::EventTapPlacement;
using platform::EventType;

struct Recorder {
    std::string name;
    std::vector<std::string>* log;
    bool pass = true;
    std::vector<EventType> types;
    std::function<void()> during;
};

bool recordingCallback(EventType type, Event&, void* info) {
    auto* r = static_cast<Recorder*>(info);
    r->types.push_back(type);
    if (type == EventType::keyDown) r->log->push_back(r->name);
    if (r->during) r->during();
    return r->pass;
}

class SimKeyboardTest : public ::testing::Test {
protected:
    platform::ManualClock clock;
    SimDesktop desktop{clock};
    SimPasteboard pasteboard;
    SimInputSources inputSources;
    SimKeyboard keyboard{desktop, &pasteboard, &inputSources};
    SimElement* field = nullptr;
    std::vector<std::string> log;

    void SetUp() override {
        desktop.useDefaultScreen();
        auto& app = desktop.launch({"com.apple.TextEdit", "TextEdit", {}});
        auto& window = app.addWindow("Untitled", platform::Rect(100, 100, 400, 300));
        field = &window.addText("AXTextArea", platform::Rect(110, 130, 200, 100), "", TextRange{0, 0});
        desktop.activate(app.processIdentifier());
        desktop.focus(*field);
    }

    platform::EventTapPort install(Recorder& r, EventTapPlacement placement, EventTapOptions options) {
        auto port = keyboard.tapCreate(platform::EventTapLocation::session, placement, options,
                                       platform::eventMaskBit(EventType::keyDown), recordingCallback, &r);
        EXPECT_TRUE(port);
        keyboard.addSourceToMainRunLoop(*keyboard.createRunLoopSource(*port));
        return *port;
    }
};

TEST_F(SimKeyboardTest, KeyDownPassesTapsHeadToTailBeforeTheField) {
    Recorder tail{"tail", &log}, head{"head", &log}, listener{"listener", &log};
    install(tail, EventTapPlacement::tailAppend, EventTapOptions::defaultTap);
    install(listener, EventTapPlacement::headInsert, EventTapOptions::listenOnly);
    install(head, EventTapPlacement::headInsert, EventTapOptions::defaultTap);
    EXPECT_TRUE(keyboard.press(0, "a"));
    EXPECT_EQ(log, (std::vector<std::string>{"head", "listener", "tail"}));
    EXPECT_EQ(field->valueUTF8(), "a");
}

TEST_F(SimKeyboardTest, SwallowedKeyNeverArrivesAndListenOnlyCannotSwallow) {
    Recorder listener{"listener", &log}, active{"active", &log};
    listener.pass = false;  // ignored: listen-only
    install(listener, EventTapPlacement::headInsert, EventTapOptions::listenOnly);
    auto port = install(active, EventTapPlacement::tailAppend, EventTapOptions::defaultTap);
    EXPECT_TRUE(keyboard.press(0, "x"));
    active.pass = false;
    EXPECT_FALSE(keyboard.press(48, "\t"));
    EXPECT_EQ(field->valueUTF8(), "x");
    keyboard.tapEnable(port, false);
    EXPECT_TRUE(keyboard.press(0, "y"));
    EXPECT_EQ(field->valueUTF8(), "xy");
}

TEST_F(SimKeyboardTest, TapsWithoutPermissionOrRunLoopSourceSeeNothing) {
    Recorder r{"r", &log};
    auto port = keyboard.tapCreate(platform::EventTapLocation::session, EventTapPlacement::headInsert,
                                   EventTapOptions::defaultTap, platform::eventMaskBit(EventType::keyDown),
                                   recordingCallback, &r);
    ASSERT_TRUE(port);
    keyboard.press(0, "a");
    EXPECT_TRUE(log.empty());
    desktop.setTrusted(false);
    EXPECT_FALSE(keyboard.tapCreate(platform::EventTapLocation::session, EventTapPlacement::headInsert,
                                    EventTapOptions::defaultTap, 0x400, recordingCallback, &r));
}

TEST_F(SimKeyboardTest, SlowCallbackIsDisabledByTimeoutAndTold) {
    Recorder slow{"slow", &log};
    slow.pass = false;
    slow.during = [&] { clock.setWithoutFiring(clock.now() + std::chrono::milliseconds(1500)); };
    auto port = install(slow, EventTapPlacement::headInsert, EventTapOptions::defaultTap);
    EXPECT_TRUE(keyboard.press(0, "a"));  // the system lets it through
    EXPECT_FALSE(keyboard.tapIsEnabled(port));
    ASSERT_GE(slow.types.size(), 2u);
    EXPECT_EQ(slow.types[1], EventType::tapDisabledByTimeout);
    keyboard.disableTapByUserInput(port);
    EXPECT_EQ(slow.types.back(), EventType::tapDisabledByUserInput);
}

TEST_F(SimKeyboardTest, PostedEventCarriesItsMarkerAndTheOwnProcess) {
    Recorder r{"r", &log};
    install(r, EventTapPlacement::headInsert, EventTapOptions::listenOnly);
    auto e = keyboard.createKeyboardEvent(nullptr, 0, true);
    ASSERT_TRUE(e);
    e->setIntegerValueField(platform::EventField::eventSourceUserData, 77);
    e->keyboardSetUnicodeString(u"hi");
    keyboard.post(platform::EventTapLocation::hid, *e);
    ASSERT_EQ(keyboard.deliveredKeyDowns().size(), 1u);
    const auto& got = keyboard.deliveredKeyDowns()[0];
    EXPECT_EQ(got.integerValueField(platform::EventField::eventSourceUserData), 77);
    EXPECT_EQ(got.integerValueField(platform::EventField::eventSourceUnixProcessID), keyboard.ownProcessIdentifier);
    EXPECT_EQ(field->valueUTF8(), "hi");
}

TEST_F(SimKeyboardTest, DeleteRemovesOneUserPerceivedCharacter) {
    struct Case {
        std::string text;
        std::string after;
    };
    for (const auto& c : std::vector<Case>{{"ab😀", "ab"}, {"cafe\xCC\x81", "caf"}, {"x👍🏽", "x"}, {"ab", "a"}}) {
        field->setValue(c.text);
        field->setSelection(TextRange{static_cast<long>(toUTF16(c.text).size()), 0});
        keyboard.press(51);
        EXPECT_EQ(field->valueUTF8(), c.after) << c.text;
    }
}

TEST_F(SimKeyboardTest, CommandVPastesThePasteboardAndCommandKeysTypeNothing) {
    pasteboard.copy("pasted");
    keyboard.press(9, "v", platform::kEventFlagMaskCommand);
    keyboard.press(0, "a", platform::kEventFlagMaskCommand);  // select all
    keyboard.press(0, "z");
    EXPECT_EQ(field->valueUTF8(), "z");
}

TEST_F(SimKeyboardTest, ComposingInputMethodKeepsTypedTextMarkedUntilReturn) {
    inputSources.select(SimInputSources::inputMethod("com.apple.inputmethod.Japanese"));
    keyboard.typeText("ka");
    ASSERT_TRUE(field->text->markedRange);
    EXPECT_EQ(*field->text->markedRange, (TextRange{0, 2}));
    keyboard.press(36);
    EXPECT_FALSE(field->text->markedRange);
    EXPECT_EQ(field->valueUTF8(), "ka");
}

TEST_F(SimKeyboardTest, PasteboardCountsEveryChange) {
    const auto start = pasteboard.changeCount();
    pasteboard.copy("one");
    EXPECT_EQ(pasteboard.changeCount(), start + 2);  // clear and write
    pasteboard.failWrites = 1;
    EXPECT_FALSE(pasteboard.writeObjects({platform::PasteboardItem{}}));
    EXPECT_EQ(pasteboard.string(platform::kPasteboardTypeString), "one");
}

}  // namespace
}  // namespace dravel::sim
