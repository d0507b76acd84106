#include "Dravel/input/SuggestionInserter.h"
#include "InputTestWorld.h"
#include "Platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using namespace platform;

class SuggestionInserterTest : public ::testing::Test {
protected:
    testing::InputTestWorld world;
    InMemoryDefaults defaults;
    InputSuppressionController suppression{world.clock, world.logger("com.dravel.app")};
    InputMonitor monitor{world.keyboard, world.runLoop, [] { return true; }, suppression,
                         world.logger("com.dravel.app")};
    SuggestionInserter inserter{world.keyboard,       world.pasteboard, world.desktop.accessibility(),
                                world.desktop.workspace(), defaults,  world.runLoop,
                                suppression,          world.logger("com.dravel.suggestion")};
    int suppressed = 0;
    std::vector<CapturedInputEvent> userEvents;
    int menuPastes = 0;

    void SetUp() override {
        monitor.onSuppressedSyntheticInput = [this] { ++suppressed; };
        monitor.onEvent = [this](const CapturedInputEvent& e) {
            userEvents.push_back(e);
            return false;
        };
        monitor.start();
    }

    // The posted stream as (key code, text, flags) of the key-downs.
    std::vector<std::pair<int, std::string>> postedKeyDowns() const {
        std::vector<std::pair<int, std::string>> out;
        for (const auto& e : world.keyboard.postedEvents()) {
            if (e.type() != EventType::keyDown) continue;
            EXPECT_EQ(e.integerValueField(EventField::eventSourceUserData),
                      InputSuppressionController::syntheticEventMarker());
            out.emplace_back(static_cast<int>(e.integerValueField(EventField::keyboardEventKeycode)),
                             sim::toUTF8(e.keyboardUnicodeString()));
        }
        return out;
    }

    void addPasteMenu() {
        world.app->addMenuItem("Edit", "Paste", "V", 0, [this] {
            ++menuPastes;
            if (auto s = world.pasteboard.string(kPasteboardTypeString)) world.field->type(*s);
            return AXError::success;
        });
    }
};

TEST_F(SuggestionInserterTest, TypesTheNormalisedTextAsOneMarkedKeyPress) {
    world.setField("Hello");
    EXPECT_TRUE(inserter.insert(" wor\r\nld 😀"));
    EXPECT_EQ(world.field->valueUTF8(), "Hello wor\nld 😀");
    EXPECT_EQ(postedKeyDowns(), (std::vector<std::pair<int, std::string>>{{0, " wor\nld 😀"}}));
    EXPECT_EQ(world.keyboard.postedEvents().size(), 2u);
    EXPECT_EQ(suppressed, 1);
    EXPECT_TRUE(userEvents.empty());
    EXPECT_FALSE(inserter.lastErrorMessage());
    EXPECT_TRUE(world.logged("Inserted 9 characters via synthetic keystroke"));
}

TEST_F(SuggestionInserterTest, HeldModifierDoesNotTurnTypedTextIntoAShortcut) {
    world.setField("a");
    world.keyboard.heldModifierFlags = kEventFlagMaskCommand;
    EXPECT_TRUE(inserter.insert("bc"));
    EXPECT_TRUE(inserter.replace(1, "x"));
    EXPECT_EQ(world.field->valueUTF8(), "abx");
    for (const auto& e : world.keyboard.postedEvents()) EXPECT_EQ(e.flags(), 0u);
}

TEST_F(SuggestionInserterTest, EmptyAfterNormalisationFails) {
    EXPECT_FALSE(inserter.insert("\r"));
    EXPECT_EQ(inserter.lastErrorMessage(), "Suggestion was empty.");
    EXPECT_TRUE(world.logged("Insertion skipped: suggestion was empty after normalization"));
    EXPECT_TRUE(world.keyboard.postedEvents().empty());
}

TEST_F(SuggestionInserterTest, EventCreationFailureIsReported) {
    world.keyboard.failEventCreations = 1;
    EXPECT_FALSE(inserter.insert("x"));
    EXPECT_EQ(inserter.lastErrorMessage(), "Unable to create a synthetic keyboard event.");
    world.keyboard.failEventCreations = 1;
    EXPECT_FALSE(inserter.replace(2, "x"));
    EXPECT_EQ(inserter.lastErrorMessage(), "Unable to create a synthetic delete event.");
    EXPECT_TRUE(world.keyboard.postedEvents().empty());
    EXPECT_TRUE(inserter.insert("ok"));
    EXPECT_FALSE(inserter.lastErrorMessage());
}

TEST_F(SuggestionInserterTest, ReplaceStreams) {
    struct Case {
        std::string field;
        long deleting;
        std::string text;
        std::string after;
        std::vector<std::pair<int, std::string>> stream;
        long announced;
    };
    const std::vector<Case> cases{
        {"the tpyo", 3, "ypo", "the typo", {{51, ""}, {51, ""}, {51, ""}, {0, "ypo"}}, 4},
        {"abc", 3, "xy", "xy", {{51, ""}, {51, ""}, {51, ""}, {0, "xy"}}, 4},
        {"abc", -2, "d", "abcd", {{0, "d"}}, 1},
        {"abc", 0, "", "abc", {}, 0},
        // One press per character: an emoji (2 units), a skin-toned emoji
        // (4 units) and a decomposed accent (2 units) each take one Delete.
        {"I 😀", 2, "🙂", "I 🙂", {{51, ""}, {0, "🙂"}}, 2},
        {"ok 👍🏽", 4, "!", "ok !", {{51, ""}, {0, "!"}}, 2},
        {"cafe\xCC\x81", 2, "é", "café", {{51, ""}, {0, "é"}}, 2},
        {"ab", 2, "", "", {{51, ""}, {51, ""}}, 2},
    };
    for (const auto& c : cases) {
        world.setField(c.field);
        world.keyboard.clearPosted();
        world.clock.advance(2s);  // a fresh announcement window
        suppressed = 0;
        EXPECT_TRUE(inserter.replace(c.deleting, c.text)) << c.field;
        EXPECT_EQ(world.field->valueUTF8(), c.after) << c.field;
        EXPECT_EQ(postedKeyDowns(), c.stream) << c.field;
        EXPECT_EQ(suppressed, c.announced) << c.field;
    }
    EXPECT_TRUE(userEvents.empty());
    EXPECT_TRUE(world.logged("Replaced 3 unit(s) with 2-unit text via synthetic keystrokes"));
}

TEST_F(SuggestionInserterTest, ReplaceTakesTheCallersTextForCharacterCount) {
    world.setField("a👨‍👩‍👧");  // a family: one character, eight units
    world.desktop.setTrusted(true);
    EXPECT_TRUE(inserter.replace(8, "b", std::string_view("👨‍👩‍👧")));
    EXPECT_EQ(world.field->valueUTF8(), "ab");
}

// The simulated keyboard on a desktop whose fields count characters their
// own way: one Delete press per Unicode scalar.
class ScalarDeletingKeyboard final : public EventSystem {
public:
    explicit ScalarDeletingKeyboard(EventSystem& keyboard) : keyboard_(keyboard) {}
    std::size_t deleteKeyPressCount(std::string_view text) const override {
        return platform::text::scalarCount(text);
    }
    std::optional<EventTapPort> tapCreate(EventTapLocation location, EventTapPlacement placement,
                                          EventTapOptions options, std::uint64_t events, EventTapCallBack callback,
                                          void* userInfo) override {
        return keyboard_.tapCreate(location, placement, options, events, callback, userInfo);
    }
    std::optional<RunLoopSourceRef> createRunLoopSource(EventTapPort port) override {
        return keyboard_.createRunLoopSource(port);
    }
    void addSourceToMainRunLoop(RunLoopSourceRef source) override { keyboard_.addSourceToMainRunLoop(source); }
    void removeSourceFromMainRunLoop(RunLoopSourceRef source) override { keyboard_.removeSourceFromMainRunLoop(source); }
    void tapEnable(EventTapPort port, bool enable) override { keyboard_.tapEnable(port, enable); }
    bool tapIsEnabled(EventTapPort port) const override { return keyboard_.tapIsEnabled(port); }
    void invalidate(EventTapPort port) override { keyboard_.invalidate(port); }
    std::optional<EventSource> createSource(EventSourceStateID state) override { return keyboard_.createSource(state); }
    std::optional<Event> createKeyboardEvent(const EventSource* source, std::uint16_t keyCode, bool keyDown) override {
        return keyboard_.createKeyboardEvent(source, keyCode, keyDown);
    }
    void post(EventTapLocation location, const Event& event) override { keyboard_.post(location, event); }

private:
    EventSystem& keyboard_;
};

TEST_F(SuggestionInserterTest, ReplaceTypesAsManyDeletePressesAsTheDesktopCountsCharacters) {
    ScalarDeletingKeyboard keyboard{world.keyboard};
    SuggestionInserter onThatDesktop{keyboard, world.pasteboard, world.desktop.accessibility(),
                                     world.desktop.workspace(), defaults, world.runLoop,
                                     suppression, world.logger("com.dravel.suggestion")};
    const std::string word = "\u0915\u093F";  // KA + VOWEL SIGN I: one character, two scalars
    world.setField("ok " + word);
    world.desktop.setTrusted(true);
    for (const std::optional<std::string_view> replaced : {std::optional<std::string_view>(word),
                                                            std::optional<std::string_view>()}) {
        world.keyboard.clearPosted();
        EXPECT_TRUE(onThatDesktop.replace(2, "", replaced));
        const std::vector<std::pair<int, std::string>> twoPresses{{51, ""}, {51, ""}};
        EXPECT_EQ(postedKeyDowns(), twoPresses) << (replaced ? "the caller's text" : "the field's text");
        world.setField("ok " + word);
    }
}

// Without the caller's text, only the text just before the caret is read
// (never a long document's whole value), from early enough to count a
// character the deleted units begin inside of whole.
TEST_F(SuggestionInserterTest, ReplaceReadsOnlyTheTextJustBeforeTheCaret) {
    ScalarDeletingKeyboard keyboard{world.keyboard};
    SuggestionInserter onThatDesktop{keyboard, world.pasteboard, world.desktop.accessibility(),
                                     world.desktop.workspace(), defaults, world.runLoop,
                                     suppression, world.logger("com.dravel.suggestion")};
    world.desktop.setTrusted(true);
    const std::string document(200'000, 'x');
    struct Case {
        const char* name;
        std::string tail;
        long deleting;
        std::size_t presses;
    };
    for (const Case& c : {
             Case{"a word", " two", 3, 3},
             // The last two units are the skin tone of a two-scalar emoji.
             Case{"inside an emoji", " \U0001F44D\U0001F3FD", 2, 2},
             Case{"a letter with its sign", " \u0915\u093F", 1, 2},
         }) {
        SCOPED_TRACE(c.name);
        world.setField(document + c.tail);
        world.keyboard.clearPosted();
        world.desktop.resetCallCounts();
        EXPECT_TRUE(onThatDesktop.replace(c.deleting, ""));
        EXPECT_EQ(postedKeyDowns().size(), c.presses);
        EXPECT_EQ(world.desktop.callCount("AXValue"), 0u);
    }
}

TEST_F(SuggestionInserterTest, ComposingInputMethodPastesThroughTheMenuAndRestores) {
    addPasteMenu();
    world.pasteboard.copy("user's clip");
    inserter.isComposingIMEActiveProvider = [] { return true; };
    world.setField("x");
    EXPECT_TRUE(inserter.insert("yz"));
    EXPECT_EQ(menuPastes, 1);
    EXPECT_TRUE(world.keyboard.postedEvents().empty());
    EXPECT_EQ(world.field->valueUTF8(), "xyz");
    const auto item = world.pasteboard.items().at(0);
    EXPECT_EQ(item.data(kPasteboardTypeString), "yz");
    EXPECT_EQ(item.data(kPasteboardTypeTransient), "");
    EXPECT_EQ(item.data(kPasteboardTypeConcealed), "");
    EXPECT_TRUE(world.logged("Paste committed via Edit > Paste menu press"));
    EXPECT_TRUE(world.logged("Inserted 2 characters via paste (IME active)"));
    world.clock.advance(300ms);
    EXPECT_EQ(world.pasteboard.string(kPasteboardTypeString), "user's clip");
    EXPECT_FALSE(inserter.hasPendingPasteboardRestore());
}

TEST_F(SuggestionInserterTest, WithoutAPasteMenuItPostsCommandV) {
    world.pasteboard.copy("mine");
    defaults.setBool("dravelPasteInsertionEnabled", true);
    world.setField("");
    EXPECT_TRUE(inserter.insert("line one\nline two"));
    EXPECT_EQ(world.field->valueUTF8(), "line one\nline two");
    ASSERT_EQ(world.keyboard.postedEvents().size(), 2u);
    EXPECT_EQ(world.keyboard.postedEvents()[0].flags(), kEventFlagMaskCommand);
    EXPECT_EQ(world.keyboard.postedEvents()[0].sourceSuppressionFilter,
              kEventFilterMaskPermitLocalMouseEvents | kEventFilterMaskPermitSystemDefinedEvents);
    EXPECT_EQ(suppressed, 1);
    EXPECT_TRUE(world.logged("Paste committed via synthetic Cmd-V (no Paste menu item found)"));
    EXPECT_TRUE(world.logged("Inserted 17 characters via clipboard paste"));
    world.clock.advance(300ms);
    EXPECT_EQ(world.pasteboard.string(kPasteboardTypeString), "mine");
}

TEST_F(SuggestionInserterTest, PasteSwitchGatesLengthAndLineBreaks) {
    struct Case {
        bool enabled;
        std::string text;
        bool pasted;
    };
    for (const auto& c : std::vector<Case>{{true, std::string(80, 'a'), true},
                                           {true, std::string(79, 'a'), false},
                                           {true, "a\u2028b", true},
                                           {false, "a\r\nb", false},
                                           {false, std::string(200, 'a'), false}}) {
        defaults.setBool("dravelPasteInsertionEnabled", c.enabled);
        world.keyboard.clearPosted();
        world.setField("");
        ASSERT_TRUE(inserter.insert(c.text));
        const bool pasted = !world.keyboard.postedEvents().empty() &&
                            world.keyboard.postedEvents()[0].integerValueField(EventField::keyboardEventKeycode) == 9;
        EXPECT_EQ(pasted, c.pasted) << c.text.size();
        world.clock.advance(1s);
    }
}

TEST_F(SuggestionInserterTest, PasteBurstRestoresTheContentsFromBeforeTheFirstPasteOnce) {
    addPasteMenu();
    inserter.isComposingIMEActiveProvider = [] { return true; };
    world.pasteboard.copy("original");
    ASSERT_TRUE(inserter.insert("a"));
    world.clock.advance(100ms);
    ASSERT_TRUE(inserter.insert("b"));
    world.clock.advance(250ms);  // 0.35 s after the first paste, 0.25 s after the second
    EXPECT_EQ(world.pasteboard.string(kPasteboardTypeString), "b");
    world.clock.advance(50ms);
    EXPECT_EQ(world.pasteboard.string(kPasteboardTypeString), "original");
    const auto count = world.pasteboard.changeCount();
    world.clock.advance(1s);
    EXPECT_EQ(world.pasteboard.changeCount(), count);
}

TEST_F(SuggestionInserterTest, UsersCopyWithinTheWindowIsKept) {
    // The user copies between the pastes; a later paste of ours restores
    // that copy, not the contents from before the first paste.
    struct Case {
        const char* name;
        std::optional<std::string> secondPaste;
    };
    const Case cases[] = {
        {"no second paste", std::nullopt},
        {"a second paste after the copy", "b"},
    };
    addPasteMenu();
    inserter.isComposingIMEActiveProvider = [] { return true; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.pasteboard.copy("original");
        ASSERT_TRUE(inserter.insert("a"));
        world.clock.advance(100ms);
        world.pasteboard.copy("copied meanwhile");
        if (c.secondPaste) { ASSERT_TRUE(inserter.insert(*c.secondPaste)); }
        world.clock.advance(300ms);
        EXPECT_EQ(world.pasteboard.string(kPasteboardTypeString), "copied meanwhile");
        world.clock.advance(1s);
    }
}

TEST_F(SuggestionInserterTest, FailedPasteRestoresAtOnceAndFallsBackToTyping) {
    world.pasteboard.copy("original");
    world.pasteboard.failWrites = 1;
    inserter.isComposingIMEActiveProvider = [] { return true; };
    world.setField("");
    EXPECT_TRUE(inserter.insert("zz"));
    EXPECT_EQ(world.pasteboard.string(kPasteboardTypeString), "original");
    EXPECT_TRUE(world.logged("IME-safe paste failed for 2 characters; falling back to a synthetic keystroke the input "
                             "method may swallow"));
    EXPECT_EQ(postedKeyDowns(), (std::vector<std::pair<int, std::string>>{{0, "zz"}}));
}

TEST_F(SuggestionInserterTest, CachedMenuItemIsDroppedWhenPressingFails) {
    int presses = 0;
    bool fail = false;
    world.app->addMenuItem("Edit", "Paste", "v", 0, [&] {
        ++presses;
        return fail ? AXError::cannotComplete : AXError::success;
    });
    EXPECT_TRUE(inserter.pressPasteMenuItem());
    fail = true;
    EXPECT_FALSE(inserter.pressPasteMenuItem());  // cached fails, search finds it, fails again
    EXPECT_EQ(presses, 3);
}

}  // namespace
}  // namespace dravel
