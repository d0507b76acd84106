#include "Dravel/writing/capture/EmojiPickerController.h"

#include "InlineCaptureDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dravel {
namespace {

using namespace dravel::testing;
using Input = EmojiTriggerInput;
using Action = EmojiTriggerAction;

TEST(EmojiTriggerStateMachineTest, Transitions) {
    struct Case {
        const char* name;
        EmojiTriggerState from;
        Input input;
        int matchCount;
        EmojiTriggerState to;
        std::vector<Action> actions;
        bool consume;
    };
    const auto idle = [](std::optional<std::string> p = std::nullopt) { return EmojiTriggerState::idle(std::move(p)); };
    const auto capturing = [](std::string q) { return EmojiTriggerState::capturing(std::move(q)); };
    const auto ch = [](std::string c) { return Input::makeCharacter(std::move(c)); };
    const Case cases[] = {
        {"colon at the start", idle(), ch(":"), 0, capturing(""), {Action::make(Action::Kind::open)}, false},
        {"colon after a space", idle(" "), ch(":"), 0, capturing(""), {Action::make(Action::Kind::open)}, false},
        {"colon after a line break", idle("\n"), ch(":"), 0, capturing(""), {Action::make(Action::Kind::open)}, false},
        {"colon after a digit", idle("2"), ch(":"), 0, idle(":"), {}, false},
        {"letter while idle", idle(), ch("a"), 0, idle("a"), {}, false},
        {"arrow while idle", idle("a"), Input::makeMove(EmojiSelectionMove::next), 0, idle(), {}, false},
        {"closing colon", capturing("smile"), ch(":"), 3, idle(),
         {Action::commit(EmojiCommitMode::closingColon)}, false},
        {"letter outside ASCII", capturing("caf"), ch("\u00e9"), 1, capturing("caf\u00e9"),
         {Action::updateQuery("caf\u00e9")}, false},
        {"plus", capturing(""), ch("+"), 5, capturing("+"), {Action::updateQuery("+")}, false},
        {"space ends", capturing("thumbs"), ch(" "), 2, idle(" "), {Action::make(Action::Kind::cancel)}, false},
        {"move with matches", capturing("s"), Input::makeMove(EmojiSelectionMove::previous), 4, capturing("s"),
         {Action::moveSelection(EmojiSelectionMove::previous)}, true},
        {"move without matches", capturing("zz"), Input::makeMove(EmojiSelectionMove::next), 0, idle(),
         {Action::make(Action::Kind::cancel)}, false},
        {"backspace in a query", capturing("ab"), Input::make(Input::Kind::backspace), 2, capturing("a"),
         {Action::updateQuery("a")}, false},
        {"backspace on an empty query", capturing(""), Input::make(Input::Kind::backspace), 2, idle(),
         {Action::make(Action::Kind::cancel)}, false},
        {"accept with matches", capturing("smile"), Input::make(Input::Kind::acceptKey), 1, idle(),
         {Action::commit(EmojiCommitMode::key)}, true},
        {"accept without matches", capturing("zz"), Input::make(Input::Kind::acceptKey), 0, idle(),
         {Action::make(Action::Kind::cancel)}, false},
        {"escape", capturing(""), Input::make(Input::Kind::escape), 9, idle(), {Action::make(Action::Kind::cancel)},
         true},
        {"other", capturing("a"), Input::make(Input::Kind::other), 9, idle(), {Action::make(Action::Kind::cancel)},
         false},
    };
    for (const auto& c : cases) {
        EmojiTriggerStateMachine machine{c.from};
        const auto outcome = machine.handle(c.input, c.matchCount);
        EXPECT_EQ(machine.state, c.to) << c.name;
        EXPECT_EQ(outcome.actions, c.actions) << c.name;
        EXPECT_EQ(outcome.consume, c.consume) << c.name;
    }
}

std::shared_ptr<const EmojiMatcher> testMatcher() {
    std::vector<EmojiEntry> entries = {
        {"\U0001F604", "grinning face with smiling eyes", {"smile"}, {"happy", "joy"}},
        {"\U0001F603", "grinning face with big eyes", {"smiley"}, {"happy"}},
        {"\U0001F60F", "smirking face", {"smirk"}, {"smug"}},
        {"\U0001F44D", "thumbs up", {"+1", "thumbsup"}, {"like", "approve"}},
        {"\u2615", "hot beverage", {"coffee"}, {"cafe\u0301", "espresso"}},
        {"\u2764\uFE0F", "red heart", {"heart"}, {"love"}},
    };
    return std::make_shared<const EmojiMatcher>(std::make_shared<const EmojiCatalog>(std::move(entries)));
}

struct EmojiHarness {
    platform::ManualClock clock;
    platform::RunLoop loop{clock};
    KeySource keys;
    FocusModel focus;
    Inserter inserter;
    Ribbon ribbon;
    std::shared_ptr<platform::CapturingLogHandler> log = std::make_shared<platform::CapturingLogHandler>();
    bool enabled = true;
    bool debugMode = false;
    EmojiVariantPreferences preferences;
    std::vector<std::string> recorded;
    int stateChanges = 0;
    int matcherBuilds = 0;
    std::unique_ptr<EmojiPickerController> controller;

    EmojiHarness() {
        focus.publish(field("Hello "));
        controller = std::make_unique<EmojiPickerController>(EmojiPickerController::Dependencies{
            [this] {
                ++matcherBuilds;
                return testMatcher();
            },
            ribbon, focus, keys, inserter, loop, [this] { return enabled; }, [this] { return preferences; },
            [this] {
                EmojiUsageSnapshot usage;
                usage.recentAliases = recorded;
                return usage;
            },
            [this](const std::string& alias) { recorded.insert(recorded.begin(), alias); },
            platform::Logger("com.dravel.suggestion", log), [this] { return debugMode; }});
        controller->onCaptureStateChanged = [this] { ++stateChanges; };
        controller->start();
    }

    // Types each character; the host's field shows it right away.
    void type(std::string_view characters) {
        for (std::string_view c : platform::text::graphemes(characters)) {
            const std::string before = focus.snapshot().context->precedingText;
            controller->handle(keyDown(0, std::string(c)));
            focus.publish(field(before + std::string(c), focus.snapshot().context->focusChangeSequence));
        }
    }
    bool press(std::uint16_t keyCode) { return controller->handle(keyDown(keyCode)); }
    std::vector<std::string> glyphs() const {
        std::vector<std::string> out;
        for (const auto& m : ribbon.matches) out.push_back(m.displayGlyph);
        return out;
    }
};

TEST(EmojiPickerControllerTest, TheAcceptKeyReplacesTheTypedColonAndQueryWithTheSelectedEmoji) {
    EmojiHarness h;
    h.type(":");
    ASSERT_TRUE(h.controller->isCapturing());
    EXPECT_TRUE(h.ribbon.shown) << "the ribbon opens at the colon";
    EXPECT_EQ(h.stateChanges, 1);
    h.type("smil");
    EXPECT_EQ(h.ribbon.query, "smil");
    ASSERT_FALSE(h.ribbon.matches.empty());
    EXPECT_EQ(h.ribbon.matches.front().displayGlyph, "\U0001F604");
    EXPECT_EQ(h.ribbon.caretRect, h.focus.snapshot().context->caretRect) << "the ribbon follows the caret";

    EXPECT_TRUE(h.press(kRight));
    EXPECT_EQ(h.controller->pendingDecision(), (InlineCaptureKeyDecision{kRight, true}));
    EXPECT_EQ(h.ribbon.selectedIndex, 1);
    EXPECT_TRUE(h.press(kLeft));
    EXPECT_TRUE(h.press(kLeft));
    EXPECT_EQ(h.ribbon.selectedIndex, static_cast<int>(h.ribbon.matches.size()) - 1) << "the selection wraps";
    EXPECT_TRUE(h.press(kRight));

    EXPECT_TRUE(h.press(kTab));
    EXPECT_EQ(h.controller->pendingDecision(), (InlineCaptureKeyDecision{kTab, true}));
    EXPECT_FALSE(h.ribbon.shown);
    EXPECT_TRUE(h.inserter.calls.empty()) << "the replacement waits one turn of the run loop";
    h.loop.drain();
    EXPECT_EQ(h.inserter.calls, (std::vector<Inserter::Call>{{5, "\U0001F604", ":smil"}}));
    EXPECT_EQ(h.recorded, (std::vector<std::string>{"smile"}));
    EXPECT_EQ(h.matcherBuilds, 1);
}

TEST(EmojiPickerControllerTest, AClosingColonInsertsTheMatchWhoseAliasIsTheQuery) {
    EmojiHarness h;
    h.type(":smile:");
    EXPECT_FALSE(h.controller->isCapturing());
    EXPECT_EQ(h.controller->pendingDecision(), (InlineCaptureKeyDecision{0, false})) << "the colon reaches the host";
    h.loop.drain();
    EXPECT_EQ(h.inserter.calls, (std::vector<Inserter::Call>{{7, "\U0001F604", ":smile:"}}));

    EmojiHarness none;
    none.type(":zzz:");
    none.loop.drain();
    EXPECT_TRUE(none.inserter.calls.empty()) << "no match: the typed text stays";
}

// The deletion counts what the state machine saw typed, whatever the
// snapshot happened to show, and only when a fresh look at the field still
// finds it right before the caret.
TEST(EmojiPickerControllerTest, TheReplacementDeletesWhatWasTypedAfterAFreshLookAtTheField) {
    struct Case {
        const char* name;
        std::string typedQuery;
        std::string fieldAtCommit;  // the host's text before the caret when the replacement runs
        std::uint64_t sequenceAtCommit;
        std::optional<Inserter::Call> replacement;
    };
    const std::string coffee = "\u2615";
    const Case cases[] = {
        {"a snapshot lagging behind the typing", "coff", "Hello :coff", 7, Inserter::Call{5, coffee, ":coff"}},
        {"a combining mark in the query", "cafe\u0301", "Hello :cafe\u0301", 7,
         Inserter::Call{6, coffee, ":cafe\u0301"}},
        {"the caret moved away", "coff", "Hello", 7, std::nullopt},
        {"the field was edited", "coff", "Hello :coffx", 7, std::nullopt},
        {"another field has the focus", "coff", "Hello :coff", 8, std::nullopt},
    };
    for (const auto& c : cases) {
        EmojiHarness h;
        h.type(":" + c.typedQuery);
        // The last snapshot is one key behind; the host now shows this.
        h.focus.publish(field("Hello :", 7));
        h.focus.truth = field(c.fieldAtCommit, c.sequenceAtCommit);
        ASSERT_TRUE(h.press(kTab)) << c.name;
        h.loop.drain();
        if (c.replacement) {
            EXPECT_EQ(h.inserter.calls, std::vector<Inserter::Call>{*c.replacement}) << c.name;
        } else {
            EXPECT_TRUE(h.inserter.calls.empty()) << c.name;
            EXPECT_TRUE(h.log->contains("emoji replace cancelled: the field does not end with the typed query"))
                << c.name;
        }
    }
}

TEST(EmojiPickerControllerTest, TypedQueriesAndGlyphsReachTheLogOnlyInDebugMode) {
    for (const bool debug : {false, true}) {
        EmojiHarness h;
        h.debugMode = debug;
        h.type(":coff");
        h.press(kTab);
        h.loop.drain();
        h.type(" :zzz");
        h.press(kTab);
        bool mentioned = false;
        int commits = 0;
        for (const auto& record : h.log->records()) {
            if (record.message.starts_with("emoji commit (key)")) ++commits;
            const bool carries = record.message.find("coff") != std::string::npos ||
                                 record.message.find("zzz") != std::string::npos ||
                                 record.message.find("\u2615") != std::string::npos;
            if (carries) { EXPECT_TRUE(record.containsUserText) << record.message; }
            mentioned = mentioned || carries;
        }
        EXPECT_EQ(mentioned, debug);
        EXPECT_EQ(commits, 1) << "the commit is logged either way";
    }
}

TEST(EmojiPickerControllerTest, KeysThatEndACaptureWithoutReplacing) {
    struct Case {
        const char* name;
        std::string typed;
        std::optional<std::uint16_t> lastKey;
        bool claimed;
        bool swallowed;
        bool capturingAfter;
    };
    const Case cases[] = {
        {"colon after a letter", "Hello:sm", std::nullopt, false, false, false},
        {"time of day", "12:30", std::nullopt, false, false, false},
        {"escape", ":", kEscape, true, true, false},
        {"backspace on the colon", ":", kDelete, true, false, false},
        {"backspace in a query", ":ab", kDelete, true, false, true},
        {"accept without matches", ":zzz", kTab, true, false, false},
        {"arrow without matches", ":zzz", kLeft, true, false, false},
        {"space", ":thumbs ", std::nullopt, true, false, false},
    };
    for (const auto& c : cases) {
        EmojiHarness h;
        h.focus.publish(field(""));
        h.type(c.typed);
        bool claimed = h.controller->pendingDecision().has_value();
        if (c.lastKey) claimed = h.press(*c.lastKey);
        EXPECT_EQ(claimed, c.claimed) << c.name;
        EXPECT_EQ(h.controller->pendingDecision().value_or(InlineCaptureKeyDecision{}).consume, c.swallowed) << c.name;
        EXPECT_EQ(h.controller->isCapturing(), c.capturingAfter) << c.name;
        h.loop.drain();
        EXPECT_TRUE(h.inserter.calls.empty()) << c.name;
    }
}

TEST(EmojiPickerControllerTest, FocusChangesIdleTimeAndTheSettingEndTheCapture) {
    EmojiHarness moved;
    moved.type(":sm");
    moved.focus.publish(field("Hello :sm", 8));
    EXPECT_FALSE(moved.controller->isCapturing());
    EXPECT_FALSE(moved.ribbon.shown);
    EXPECT_EQ(moved.stateChanges, 2) << "opened, then ended by the focus change";

    EmojiHarness idle;
    idle.type(":sm");
    idle.clock.advance(std::chrono::seconds(7));
    idle.loop.drain();
    idle.type("i");
    idle.clock.advance(std::chrono::seconds(7));
    idle.loop.drain();
    EXPECT_TRUE(idle.controller->isCapturing()) << "each query change restarts the 8 seconds";
    idle.clock.advance(std::chrono::seconds(1));
    idle.loop.drain();
    EXPECT_FALSE(idle.controller->isCapturing());

    EmojiHarness off;
    off.type(":sm");
    off.enabled = false;
    EXPECT_FALSE(off.press(kTab));
    EXPECT_FALSE(off.controller->isCapturing());
    off.loop.drain();
    EXPECT_TRUE(off.inserter.calls.empty());

    EmojiHarness secure;
    secure.focus.publish(field("", 7, true));
    secure.type(":");
    EXPECT_FALSE(secure.controller->isCapturing());
    EXPECT_TRUE(secure.log->contains("emoji capture aborted at open: no triggerable focus context"));

    EmojiHarness terminal;
    auto shell = field("$ echo ");
    shell.context->isIntegratedTerminal = true;
    terminal.focus.publish(shell);
    terminal.type(":smi");
    EXPECT_FALSE(terminal.controller->isCapturing());
    EXPECT_FALSE(terminal.press(kTab));
}

TEST(EmojiPickerControllerTest, ClicksOnACellCommitItAndClicksElsewhereCancel) {
    EmojiHarness h;
    h.type(":smi");
    ASSERT_GE(h.ribbon.matches.size(), 2u);
    const std::string second = h.ribbon.matches[1].displayGlyph;
    h.ribbon.onSelectIndex(1);
    EXPECT_FALSE(h.controller->isCapturing());
    h.loop.drain();
    EXPECT_EQ(h.inserter.calls, (std::vector<Inserter::Call>{{4, second, ":smi"}}));

    EmojiHarness away;
    away.type(":smi");
    away.ribbon.onClickOutside();
    EXPECT_FALSE(away.controller->isCapturing());
    away.loop.drain();
    EXPECT_TRUE(away.inserter.calls.empty());
}

TEST(EmojiPickerControllerTest, PreferencesShapeTheListAndRecentUseLeadsTheEmptyQuery) {
    EmojiHarness h;
    h.preferences.skinTone = EmojiSkinTone::medium;
    h.type(":+1");
    EXPECT_EQ(h.glyphs(), (std::vector<std::string>{"\U0001F44D\U0001F3FD", "\U0001F44D"}));
    h.press(kTab);
    h.loop.drain();
    EXPECT_EQ(h.inserter.calls.back().text, "\U0001F44D\U0001F3FD");
    EXPECT_EQ(h.recorded, (std::vector<std::string>{"+1"}));

    h.type(" :");
    ASSERT_FALSE(h.ribbon.matches.empty());
    EXPECT_EQ(h.ribbon.matches.front().entry.aliases.front(), "+1") << "the recent emoji comes first";
}

}  // namespace
}  // namespace dravel
