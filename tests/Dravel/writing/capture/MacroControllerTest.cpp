#include "Dravel/writing/capture/MacroController.h"

#include "Dravel/writing/macros/ArithmeticEvaluator.h"
#include "Dravel/writing/macros/RandomMacroEvaluator.h"
#include "InlineCaptureDoubles.h"
#include "Platform/foundation/Text.h"
#include "Platform/ui/WindowRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravel {
namespace {

using namespace dravel::testing;

struct MacroHarness {
    platform::ManualClock clock;
    platform::RunLoop loop{clock};
    KeySource keys;
    FocusModel focus;
    Inserter inserter;
    Preview preview;
    platform::ui::WindowRegistry windows;
    platform::ui::MouseEventMonitors mouse{windows};
    std::shared_ptr<platform::CapturingLogHandler> log = std::make_shared<platform::CapturingLogHandler>();
    bool enabled = true;
    bool debugMode = false;
    int stateChanges = 0;
    std::unique_ptr<MacroController> controller;

    MacroHarness() {
        MacroEngine engine;
        engine.evaluators = {
            std::make_shared<RandomMacroEvaluator>([](std::int64_t lo, std::int64_t) { return lo; },
                                                   [] { return std::string("UUID"); }),
            std::make_shared<ArithmeticEvaluator>()};
        focus.publish(field("Total: "));
        controller = std::make_unique<MacroController>(MacroController::Dependencies{
            std::move(engine), preview, focus, keys, inserter, loop, &mouse, [this] { return enabled; },
            [] { return std::optional<std::string>("Tab"); }, platform::Logger("com.dravel.suggestion", log),
            [this] { return debugMode; }});
        controller->onCaptureStateChanged = [this] { ++stateChanges; };
        controller->start();
    }

    // Types each character as the host would show it: the key, then the
    // field's new text.
    void type(std::string_view characters) {
        for (std::string_view c : platform::text::graphemes(characters)) {
            const std::string before = focus.snapshot().context->precedingText;
            controller->handle(keyDown(c == "/" ? 44 : 0, std::string(c)));
            focus.publish(field(before + std::string(c), focus.snapshot().context->focusChangeSequence));
        }
    }
    bool press(std::uint16_t keyCode) { return controller->handle(keyDown(keyCode)); }
};

TEST(MacroControllerTest, TypedQueryPreviewsAndTheAcceptKeyReplacesIt) {
    MacroHarness h;
    h.type("/2+2");
    ASSERT_TRUE(h.controller->isCapturing());
    EXPECT_TRUE(h.preview.shown);
    EXPECT_EQ(h.preview.previewText, "= 4");
    EXPECT_EQ(h.preview.acceptKeyLabel, "Tab");
    EXPECT_EQ(h.preview.caretRect, h.focus.snapshot().context->caretRect);
    EXPECT_EQ(h.stateChanges, 1);

    EXPECT_TRUE(h.press(kTab));
    EXPECT_EQ(h.controller->pendingDecision(), (InlineCaptureKeyDecision{kTab, true}));
    EXPECT_FALSE(h.controller->isCapturing());
    EXPECT_FALSE(h.preview.shown);
    EXPECT_TRUE(h.inserter.calls.empty()) << "the replacement waits one turn of the run loop";
    h.loop.drain();
    EXPECT_EQ(h.inserter.calls, (std::vector<Inserter::Call>{{4, "4", "/2+2"}}));
    EXPECT_EQ(h.focus.refreshes, 1);
}

TEST(MacroControllerTest, KeysThatEndOrKeepACapture) {
    struct Case {
        const char* name;
        std::string typed;
        std::optional<std::uint16_t> lastKey;  // pressed after typing
        bool claimed;                          // of the last key
        bool swallowed;
        bool capturingAfter;
    };
    const Case cases[] = {
        {"slash after a letter", "a/", std::nullopt, false, false, false},
        {"slash after a space", "a /", std::nullopt, true, false, true},
        {"accept without a result", "/abc", kTab, true, false, false},
        {"space after a query", "/2+2 ", std::nullopt, true, false, false},
        {"escape", "/2+2", kEscape, true, true, false},
        {"delete on an empty query", "/", kDelete, true, false, false},
        {"delete in a query", "/2+", kDelete, true, false, true},
        {"arrow", "/2+2", kLeft, true, false, false},
    };
    for (const auto& c : cases) {
        MacroHarness h;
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

TEST(MacroControllerTest, ASlashAfterANonCharacterKeyOpensEvenAfterALetter) {
    MacroHarness h;
    h.type("ab");
    h.press(kLeft);
    h.type("/");
    EXPECT_TRUE(h.controller->isCapturing());
}

TEST(MacroControllerTest, SwitchedOffSettingSecureFieldOrTerminalOpensNothing) {
    MacroHarness off;
    off.enabled = false;
    off.type("/2+2");
    EXPECT_FALSE(off.controller->isCapturing());
    EXPECT_FALSE(off.controller->pendingDecision().has_value());

    MacroHarness secure;
    secure.focus.publish(field("", 7, true));
    secure.type("/");
    EXPECT_FALSE(secure.controller->isCapturing());
    EXPECT_TRUE(secure.log->contains("macro capture aborted at open: no triggerable focus context"));
    EXPECT_EQ(secure.stateChanges, 0);

    // A terminal's "/" begins a path, and Tab and Escape are its shell's.
    MacroHarness terminal;
    auto shell = field("$ ls ");
    shell.context->isIntegratedTerminal = true;
    terminal.focus.publish(shell);
    terminal.type("/");
    EXPECT_FALSE(terminal.controller->isCapturing());
    EXPECT_FALSE(terminal.press(kTab));

    MacroHarness midCapture;
    midCapture.type("/2");
    midCapture.enabled = false;
    EXPECT_FALSE(midCapture.controller->handle(keyDown(0, "+")));
    EXPECT_FALSE(midCapture.controller->isCapturing());
    EXPECT_EQ(midCapture.stateChanges, 2);
}

TEST(MacroControllerTest, EightIdleSecondsEndACaptureAndEveryQueryChangeRestartsThem) {
    MacroHarness h;
    h.type("/2");
    h.clock.advance(std::chrono::seconds(7));
    h.type("+");
    h.clock.advance(std::chrono::seconds(7));
    EXPECT_TRUE(h.controller->isCapturing());
    h.clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(h.controller->isCapturing());
    EXPECT_FALSE(h.preview.shown);
    EXPECT_EQ(h.stateChanges, 2);
}

TEST(MacroControllerTest, FocusFollowing) {
    // The caret's screen position moves (scrolling, a moved window): the
    // preview follows.
    MacroHarness h;
    h.type("/2+2");
    FocusSnapshot scrolled = field("Total: /2+2");
    scrolled.context->caretRect.origin.y = 120;
    h.focus.publish(scrolled);
    EXPECT_TRUE(h.controller->isCapturing());
    EXPECT_EQ(h.preview.caretRect.origin.y, 120);

    // Snapshots that lag behind the typing keep the capture.
    MacroHarness lagging;
    lagging.controller->handle(keyDown(44, "/"));
    for (const char* c : {"2", "+", "2"}) lagging.controller->handle(keyDown(0, c));
    lagging.focus.publish(field("Total: /2"));
    lagging.focus.publish(field("Total: /2+2"));
    EXPECT_TRUE(lagging.controller->isCapturing());

    // Another field, or a secure one, ends it.
    MacroHarness other;
    other.type("/2+2");
    other.focus.publish(field("Total: /2+2", 8));
    EXPECT_FALSE(other.controller->isCapturing());
    EXPECT_EQ(other.stateChanges, 2);
    MacroHarness secure;
    secure.type("/2+2");
    secure.focus.publish(field("Total: /2+2", 7, true));
    EXPECT_FALSE(secure.controller->isCapturing());
}

TEST(MacroControllerTest, ACaretMovedWithinTheFieldCancelsInsteadOfCommittingThere) {
    struct Case {
        const char* name;
        const char* before;       // the field's text before the capture
        bool slashShown;          // a snapshot showed the "/" before the move
        FocusSnapshot moved;
    };
    FocusSnapshot selecting = field("Total: /2+2");
    selecting.context->selection = {5, 6};
    const Case cases[] = {
        {"caret earlier in the text", "Total: ", true, field("Total", 7, false, ": /2+2")},
        {"a selection", "Total: ", true, selecting},
        {"caret after an earlier copy of the query", "Total: /2+2 and ", true,
         field("Total: /2+2", 7, false, " and /2+2")},
        {"caret earlier before the host showed the slash", "Total: ", false, field("Tot", 7, false, "al: ")},
        {"caret far later before the host showed the slash", "Total: ", false,
         field("Total: and so on, much further along", 7, false, "")},
    };
    for (const auto& c : cases) {
        MacroHarness h;
        h.focus.publish(field(c.before));
        if (c.slashShown) {
            h.type("/2+2");
        } else {
            for (const char* key : {"/", "2", "+", "2"}) h.controller->handle(keyDown(0, key));
        }
        ASSERT_TRUE(h.controller->isCapturing()) << c.name;
        h.focus.publish(c.moved);
        EXPECT_FALSE(h.controller->isCapturing()) << c.name;
        EXPECT_FALSE(h.press(kTab)) << c.name;
        h.loop.drain();
        EXPECT_TRUE(h.inserter.calls.empty()) << c.name;
    }
}

TEST(MacroControllerTest, SnapshotsThatLagOrSlideKeepTheCapture) {
    // The capture opened on a snapshot taken before " " reached the host.
    MacroHarness fast;
    fast.focus.publish(field("sum a"));
    for (const char* key : {"a", " ", "/", "2", "+", "2"}) fast.controller->handle(keyDown(0, key));
    fast.focus.publish(field("sum a "));
    fast.focus.publish(field("sum a /2"));
    fast.focus.publish(field("sum a /2+2"));
    EXPECT_TRUE(fast.controller->isCapturing());
    EXPECT_TRUE(fast.press(kTab));
    fast.loop.drain();
    EXPECT_EQ(fast.inserter.calls.size(), 1u);

    // A long field: each snapshot holds only a window of the text before the
    // caret, so its start moves as the query grows.
    MacroHarness sliding;
    const std::string text = "the quick brown fox jumps over the lazy dog ";
    sliding.focus.publish(field(text.substr(10)));
    sliding.controller->handle(keyDown(44, "/"));
    std::string typed = "/";
    sliding.focus.publish(field(text.substr(11) + typed));
    for (const char* key : {"2", "+", "2"}) {
        sliding.controller->handle(keyDown(0, key));
        typed += key;
        sliding.focus.publish(field(text.substr(10 + typed.size()) + typed));
    }
    EXPECT_TRUE(sliding.controller->isCapturing());
}

TEST(MacroControllerTest, AMouseDownInTheHostCancels) {
    MacroHarness h;
    h.type("/2+2");
    h.mouse.mouseDown({40, 40});
    EXPECT_FALSE(h.controller->isCapturing());
    EXPECT_FALSE(h.preview.shown);
    EXPECT_EQ(h.mouse.monitorCount(), 0u);
    EXPECT_FALSE(h.press(kTab));
    h.loop.drain();
    EXPECT_TRUE(h.inserter.calls.empty());
}

TEST(MacroControllerTest, PreviewClicks) {
    MacroHarness clicked;
    clicked.type("/d20");
    clicked.preview.onClick();
    clicked.loop.drain();
    EXPECT_EQ(clicked.inserter.calls, (std::vector<Inserter::Call>{{4, "1", "/d20"}}));

    MacroHarness away;
    away.type("/d20");
    away.preview.onClickOutside();
    away.loop.drain();
    EXPECT_FALSE(away.controller->isCapturing());
    EXPECT_TRUE(away.inserter.calls.empty());
}

TEST(MacroControllerTest, ACommitIsDroppedWhenFocusLeavesTheFieldFirst) {
    MacroHarness h;
    h.type("/2+2");
    h.press(kTab);
    h.focus.publish(field("elsewhere", 9));
    h.loop.drain();
    EXPECT_TRUE(h.inserter.calls.empty());
    EXPECT_EQ(h.focus.refreshes, 0);
}

TEST(MacroControllerTest, TheTypedQueryReachesOnlyDebugLogFiles) {
    for (const bool debugMode : {false, true}) {
        MacroHarness h;
        h.debugMode = debugMode;
        h.type("/1234+5678");
        h.press(kTab);
        bool sawCommit = false;
        for (const auto& record : h.log->records()) {
            if (!record.message.starts_with("macro commit deleteUTF16=10")) continue;
            sawCommit = true;
            const bool carriesQuery = record.message.find("1234+5678") != std::string::npos;
            EXPECT_EQ(carriesQuery, debugMode);
            // A record with typed text never goes to standard error or the
            // system log.
            EXPECT_EQ(record.containsUserText, carriesQuery);
        }
        EXPECT_TRUE(sawCommit) << debugMode;
    }
}

TEST(MacroControllerTest, StopEndsTheCaptureAndReportsIt) {
    MacroHarness h;
    h.type("/2+2");
    h.controller->stop();
    EXPECT_FALSE(h.controller->isCapturing());
    EXPECT_FALSE(h.controller->capture().has_value());
    EXPECT_FALSE(h.preview.shown);
    EXPECT_EQ(h.stateChanges, 2);
    h.controller->stop();
    EXPECT_EQ(h.stateChanges, 2);
}

}  // namespace
}  // namespace dravel
