#include "tests/Dravel/suggestion/coordinator/ShownSuggestionFixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace dravel::testing {
namespace {

using namespace std::chrono_literals;
using Window = PostExhaustionAcceptanceState::Window;

class AcceptanceTest : public ShownSuggestionFixture {
protected:
    Window window() { return h.acceptance().postExhaustionState().window; }

    // Accepts "world" and then " again": the window is armed afterwards.
    void acceptBothChunks() {
        show("Hello ", "world again");
        hostPublishesInsertions();
        ASSERT_TRUE(h.press(tab()));
        ASSERT_TRUE(h.press(tab()));
        ASSERT_EQ(window(), Window::armed);
    }
};

TEST_F(AcceptanceTest, TabAcceptsTheNextWordAndKeepsTheRestOnScreen) {
    show("Hello ", "world again");
    EXPECT_TRUE(h.press(tab()));
    EXPECT_EQ(h.inserter.inserted, (std::vector<std::string>{"world"}));
    EXPECT_EQ(h.overlay.visibleText(), " again");
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::ready());
    ASSERT_TRUE(h.interactionState.tracked);
    EXPECT_EQ(h.interactionState.tracked->session.consumedCharacterCount, 5);
}

// Keys struck after Tab already reached the host (the desktop could not
// hold them back: a burst, a program late to run), and a fresh reading
// would show them: the key still takes the word that showed when it went
// down, judged against the field as the program read it before the key
// (the desktop puts what is typed before those keys). A Tab whose later keys
// the host does not have reads the field afresh as ever, and a reading that
// no longer fits the suggestion lets it through.
TEST_F(AcceptanceTest, AKeyWhoseLaterKeysReachedTheHostTakesTheWordShownWhenItWentDown) {
    for (const bool laterKeysDelivered : {true, false}) {
        SCOPED_TRACE(laterKeysDelivered);
        h.inserter.inserted.clear();
        show("The weather is ", "sunny and warm today");
        h.advance(100ms);  // the last reading is no longer fresh
        FocusedInputSnapshot later = input;
        later.precedingText += "xyz";
        later.selection = TextRange{static_cast<long>(later.precedingText.size()), 0};
        FocusSnapshot reading = h.focus.snapshot();
        reading.context = later;
        h.focus.nextRefresh = reading;
        CapturedInputEvent key = tab();
        key.laterKeysDelivered = laterKeysDelivered;

        EXPECT_EQ(h.press(key), laterKeysDelivered);
        EXPECT_EQ(h.inserter.inserted,
                  laterKeysDelivered ? std::vector<std::string>{"sunny"} : std::vector<std::string>{});
        h.focus.nextRefresh.reset();
    }
}

TEST_F(AcceptanceTest, TheFinalChunkEndsTheSessionAndCountsWordsAfterTheKey) {
    acceptBothChunks();
    EXPECT_EQ(h.inserter.inserted, (std::vector<std::string>{"world", " again"}));
    EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because Tab accepted the final suggestion chunk.");
    EXPECT_FALSE(h.interactionState.tracked);

    h.drain();
    EXPECT_EQ(h.coordinator->totalTabAcceptedWordCount().get(), 2);
    EXPECT_EQ(h.defaults.integer("dravelTotalAcceptedWordCount"), 2);
    // Two chunks of one suggestion: accepted once.
    EXPECT_EQ(h.metrics.accepted, 1);
}

// An accept key takes only what is on screen when it goes down. Right after
// the last chunk went in, the next suggestion may already be tracked (a
// prepared continuation) or still coming, and be drawn a moment later: a key
// pressed before that is the host's, at once, and the suggestion drawn
// afterwards takes nothing for it.
TEST_F(AcceptanceTest, AKeyPressedBeforeTheNextSuggestionIsDrawnIsTheHostsAndTakesNothing) {
    for (const bool followUpTracked : {true, false}) {
        SCOPED_TRACE(followUpTracked);
        h.inserter.inserted.clear();
        acceptBothChunks();
        const FocusedInputContext context = h.interactionState.contextBuffer().update(input);
        const ActiveSuggestionSession followUp(context, " and more", std::nullopt, true, 0, 0.05,
                                               SuggestionKind::continuation());
        if (followUpTracked) h.interactionState.track(followUp);

        EXPECT_FALSE(h.press(tab())) << "passed through";
        EXPECT_EQ(h.overlay.lastHideReason(),
                  followUpTracked ? "Key passed through because no suggestion was on screen."
                                  : "Key passed through because no valid suggestion was ready.");
        EXPECT_EQ(window(), Window::closed);

        // The follow-up shows now: it is on screen, and nothing was taken from it.
        h.interactionState.track(followUp);
        h.overlay.showSuggestion(followUp.remainingVisibleText(), SuggestionOverlayGeometry{});
        h.acceptance().closePostExhaustionWindow();
        EXPECT_EQ(h.inserter.inserted, (std::vector<std::string>{"world", " again"}));
    }
}

TEST_F(AcceptanceTest, ADoublePressAcceptsTheRestOnlyWithinTheWindow) {
    struct Case {
        platform::Duration secondPressAfter;
        std::vector<std::string> inserted;
    };
    const std::vector<Case> cases{
        {200ms, {"one", " two three"}},
        {310ms, {"one", " two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondPressAfter.count());
        h.inserter.inserted.clear();
        useSettings([](SuggestionSettingsSnapshot& s) { s.doubleTapAcceptsEntireSuggestion = true; });
        show("Say ", "one two three");
        hostPublishesInsertions();
        ASSERT_TRUE(h.press(tab()));
        // Time passes between the presses with nothing else happening.
        h.clock.setWithoutFiring(h.clock.now() + c.secondPressAfter);
        ASSERT_TRUE(h.press(tab()));
        EXPECT_EQ(h.inserter.inserted, c.inserted);
    }
}

TEST_F(AcceptanceTest, TabLeavesSingleLineFieldsOnlyWhereTheyAreTrulySingleLine) {
    struct Case {
        std::string role;
        std::string bundle;
        bool consumed;
    };
    const std::vector<Case> cases{
        {"AXTextField", "com.example.writer", false},
        {"AXTextArea", "com.example.writer", true},
        {"AXComboBox", "com.Microsoft.VSCode", true},
    };
    useSettings([](SuggestionSettingsSnapshot& s) { s.tabLeavesSingleLineFields = true; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role + " " + c.bundle);
        show("Hello ", "world", [&](FocusedInputSnapshot& in) {
            in.role = c.role;
            in.bundleIdentifier = c.bundle;
        });
        EXPECT_EQ(h.press(tab()), c.consumed);
        if (!c.consumed) {
            EXPECT_EQ(h.overlay.lastHideReason(), "Tab left to the host in a single-line field");
        }
    }
}

TEST_F(AcceptanceTest, AFailedInsertionLetsTheKeyThrough) {
    show("Hello ", "world again");
    h.inserter.succeeds = false;
    EXPECT_FALSE(h.press(tab()));
    EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because suggestion insertion failed.");
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::idle());
    EXPECT_FALSE(h.interactionState.tracked);
    h.drain();
    EXPECT_EQ(h.coordinator->totalTabAcceptedWordCount().get(), 0);
    EXPECT_EQ(h.metrics.accepted, 0);
}

TEST_F(AcceptanceTest, WhatIsTypedForAChunk) {
    struct Case {
        std::string preceding;
        std::string suggestion;
        bool addSpace;
        bool phrase;
        std::string typed;
    };
    const std::vector<Case> cases{
        {"Hello", " world", false, false, " world"},
        {"Hello ", " world", false, false, "world"},
        {"Hello ", "world", true, false, "world "},
        {"你好世", "界", true, false, "界"},
        {"Hi ", "one two. three", false, true, "one two."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preceding + "|" + c.suggestion);
        h.inserter.inserted.clear();
        useSettings([&](SuggestionSettingsSnapshot& s) {
            s.addSpaceAfterAccept = c.addSpace;
            s.acceptanceGranularity = c.phrase ? AcceptanceGranularity::phrase : AcceptanceGranularity::word;
        });
        show(c.preceding, c.suggestion);
        EXPECT_TRUE(h.press(tab()));
        EXPECT_EQ(h.inserter.inserted, (std::vector<std::string>{c.typed}));
    }
}

TEST_F(AcceptanceTest, TheFullAcceptanceKeyTakesAllThatIsVisible) {
    show("Hello ", "world again");
    EXPECT_TRUE(h.press(key(CapturedInputEvent::Kind::fullAcceptance, 36, "", platform::kEventFlagMaskCommand)));
    EXPECT_EQ(h.inserter.inserted, (std::vector<std::string>{"world again"}));
    EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because full-accept accepted the final suggestion chunk.");
}

}  // namespace
}  // namespace dravel::testing
