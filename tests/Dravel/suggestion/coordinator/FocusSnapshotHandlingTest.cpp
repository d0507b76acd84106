#include "tests/Dravel/suggestion/coordinator/CoordinatorTestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>

namespace dravel::testing {
namespace {

using namespace std::chrono_literals;

FocusSnapshot blockedSnapshot(FocusedInputSnapshot input, std::string reason) {
    FocusSnapshot snapshot = supportedSnapshot(std::move(input));
    snapshot.capability = FocusCapability::blocked(std::move(reason));
    return snapshot;
}

TEST(FocusSnapshotHandlingTest, OneBlockedReadOfTheServedFieldIsAbsorbed) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    h.focusOn(input);
    showSession(h, input, "my friend");
    coordinatorLogs().clear();

    h.focus.publish(blockedSnapshot(input, "Text is currently selected."));

    EXPECT_TRUE(h.coordinator->overlayState().isVisible());
    EXPECT_TRUE(h.interactionState.tracked.has_value());
    EXPECT_EQ(countOf(suggestionLogMessages(),
                      "Focus snapshot flicker suppressed: app=Writer capability=Blocked "
                      "detail=Text is currently selected. pendingBlockedReads=1"),
              1);

    // The same field readable again: the suggestion is still the one shown.
    h.focusOn(input);
    EXPECT_TRUE(h.coordinator->overlayState().isVisible());
    EXPECT_EQ(h.overlay.visibleText(), "my friend");
}

TEST(FocusSnapshotHandlingTest, TheSecondBlockedReadCounts) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    h.focusOn(input);
    showSession(h, input, "my friend");

    h.focus.publish(blockedSnapshot(input, "Text is currently selected."));
    auto again = input;
    again.trailingText = "x";  // a different snapshot of the same element
    h.focus.publish(blockedSnapshot(again, "Text is currently selected."));

    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::disabled("Text is currently selected."));
    EXPECT_FALSE(h.coordinator->overlayState().isVisible());
    EXPECT_EQ(h.overlay.lastHideReason(), "Text is currently selected.");
}

TEST(FocusSnapshotHandlingTest, ABlockedReadOfAnotherElementIsNotAbsorbed) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    h.focusOn(input);
    showSession(h, input, "my friend");

    auto other = input;
    other.elementIdentifier = "4242-7";
    h.focus.publish(blockedSnapshot(other, "Search fields are left to the app."));

    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::disabled("Search fields are left to the app."));
    EXPECT_FALSE(h.coordinator->overlayState().isVisible());
}

TEST(FocusSnapshotHandlingTest, NoFocusedInputDisablesAndDecidesAboutScreenContext) {
    struct Case {
        const char* name;
        FocusCapability capability;
        std::string reason;
        bool stopsScreenContext;
    };
    const std::vector<Case> cases{
        {"supported without input", FocusCapability::supported(), "No focused text input.", true},
        {"unsupported without input", FocusCapability::unsupported("Missing text value."), "Missing text value.", false},
        {"blocked without input", FocusCapability::blocked("Secure text input is active."),
         "Secure text input is active.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.permissions.screenRecording.set(true);
        h.focusOn(makeInput("Hello there "));
        const int stopsBefore = h.visualContext.stops;

        FocusSnapshot snapshot;
        snapshot.applicationName = "Writer";
        snapshot.bundleIdentifier = "com.example.writer";
        snapshot.capability = c.capability;
        h.focus.publish(snapshot);

        EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::disabled(c.reason));
        EXPECT_EQ(h.visualContext.stops > stopsBefore, c.stopsScreenContext);
    }
}

TEST(FocusSnapshotHandlingTest, AnotherWindowTitleIsAnotherEditingSession) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    h.focusOn(input);
    showSession(h, input, "my friend");
    h.drain();
    ASSERT_TRUE(h.engine.prewarmedGenerations.empty());

    auto renamed = input;
    renamed.windowTitle = "Chapter two";
    renamed.precedingText = "Dear ";
    renamed.selection = TextRange{5, 0};
    h.focusOn(renamed);

    EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because the focused field changed.");
    EXPECT_FALSE(h.coordinator->overlayState().isVisible());
    EXPECT_FALSE(h.interactionState.tracked.has_value());
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::idle());
    ASSERT_TRUE(h.interactionState.contextBuffer().currentContext().has_value());
    EXPECT_EQ(h.interactionState.contextBuffer().currentContext()->windowTitle, "Chapter two");
    EXPECT_EQ(h.anchorCache().count(), 0u);

    // The engine is prewarmed for the new field once the cache reset ran.
    h.advance(1ms);
    EXPECT_GE(h.engine.discardCount, 1);
    ASSERT_EQ(h.engine.prewarmedGenerations.size(), 1u);
    EXPECT_EQ(h.engine.prewarmedGenerations[0], 0u);
    EXPECT_TRUE(h.engine.requests.empty());
}

// The field that has focus when the coordinator starts was published before
// the start, with nothing to compare it with; the start prepares the engine
// for it where predictions are allowed there, and it is the field later
// fields are told apart from.
TEST(FocusSnapshotHandlingTest, TheFieldFocusedBeforeTheStartIsPrewarmedAtTheStart) {
    struct Case {
        std::string name;
        std::optional<FocusedInputSnapshot> field;
        bool switchedOn = true;
        std::vector<std::string> prewarmed;
    };
    FocusedInputSnapshot secure = makeInput("");
    secure.isSecure = true;
    const std::vector<Case> cases{
        {"a text field", makeInput("Dear Anna, "), true, {"Dear Anna, "}},
        {"a secure field", secure, true, {}},
        {"no field", std::nullopt, true, {}},
        {"switched off", makeInput("Dear Anna, "), false, {}},
    };
    for (const Case& c : cases) {
        auto settings = defaultTestSettings();
        settings.isGloballyEnabled = c.switchedOn;
        CoordinatorHarness h(settings);
        if (c.field) {
            h.focusOn(*c.field);
        } else {
            h.focus.publish(snapshotWithoutInput());
        }
        h.advance(1ms);
        ASSERT_TRUE(h.engine.prewarmedTexts.empty()) << c.name;

        h.coordinator->start();
        h.advance(1ms);
        EXPECT_EQ(h.engine.prewarmedTexts, c.prewarmed) << c.name;
        EXPECT_TRUE(h.engine.requests.empty()) << c.name;
    }

    // The next field focused is told apart from the first and prepared for too.
    CoordinatorHarness h;
    h.focusOn(makeInput("Dear Anna, ", "", 1));
    h.coordinator->start();
    h.advance(1ms);
    h.focusOn(makeInput("Subject: ", "", 2));
    h.advance(1ms);
    EXPECT_EQ(h.engine.prewarmedTexts, (std::vector<std::string>{"Dear Anna, ", "Subject: "}));
}

TEST(FocusSnapshotHandlingTest, TheSameSessionWithoutASuggestionHidesWhatIsShownAndSchedulesNothing) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    h.focusOn(input);
    h.interactionState.contextBuffer().update(input);
    h.overlay.showSuggestion("stray", SuggestionOverlayGeometry{});

    auto typed = makeInput("Hello there f");
    h.focusOn(typed);

    EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because no ready suggestion remains.");
    EXPECT_NE(h.coordinator->state(), SuggestionPipelinePhase::debouncing());
    EXPECT_FALSE(h.workController().hasPendingDebounce());
}

// A burst of keys can reach the application's text in steps: the first step
// ends the wait for the host, and the newest text arrives later with no key
// of its own, perhaps with the field read as a new focus session. It still
// gets a request of its own; a change long after the keys, or in another
// field, does not.
TEST(FocusSnapshotHandlingTest, TextTheHostPublishesLateAfterABurstOfKeysGetsARequest) {
    struct Case {
        const char* name;
        std::string firstStep;
        std::string firstAnswer;
        platform::Duration restArrivesAfter;
        std::uint64_t restFocusSequence;
        std::string restElement;
        bool requested;
    };
    const std::string typedInto = makeInput("").elementIdentifier;
    const std::vector<Case> cases{
        {"the first step gets no suggestion", "The weather i", "", 100ms, 1, typedInto, true},
        {"the first step's suggestion is contradicted", "The weather ", "was fine", 100ms, 1, typedInto, true},
        {"the field comes back as a new focus session", "The weather i", "", 100ms, 2, typedInto, true},
        {"the rest arrives after a long while", "The weather i", "", 3s, 1, typedInto, false},
        {"another field changes", "The weather i", "", 100ms, 2, "4242-9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.focusOn(makeInput("The weather"));
        for (const char* key : {" ", "i", "s", " "}) h.typeText(key);
        h.focus.nextRefresh = supportedSnapshot(makeInput(c.firstStep));
        h.advance(300ms);  // the poll sees the first step and hands it to a request
        ASSERT_FALSE(h.engine.requests.empty());
        EXPECT_EQ(h.engine.last()->request.context.precedingText, c.firstStep);
        for (std::size_t i = 0; i < h.engine.requests.size(); ++i) h.engine.complete(i, c.firstAnswer);
        h.advance(300ms);
        ASSERT_EQ(h.coordinator->overlayState().isVisible(), !c.firstAnswer.empty());
        const std::size_t requestsBefore = h.engine.requests.size();

        h.advance(c.restArrivesAfter);
        FocusedInputSnapshot rest = makeInput("The weather is ", {}, c.restFocusSequence);
        rest.elementIdentifier = c.restElement;
        h.focusOn(rest);
        h.advance(300ms);

        if (c.requested) {
            ASSERT_EQ(h.engine.requests.size(), requestsBefore + 1);
            EXPECT_EQ(h.engine.last()->request.context.precedingText, "The weather is ");
        } else {
            EXPECT_EQ(h.engine.requests.size(), requestsBefore);
        }
    }
}

// Keys that reach a field before the program sees it focused: typed while
// the field could not be read yet (an application still starting), or while
// the program still followed a field that never showed them, the focus
// passing through no field on its way (a window handing the focus to
// another). Once the field shows up with the typed text, it gets a request,
// as typing in it would.
TEST(FocusSnapshotHandlingTest, KeysThatReachedAFieldBeforeTheProgramSawItAskForItsText) {
    struct Case {
        const char* name;
        bool fieldUnreadable;
        std::string arrivingElement;
        platform::Duration arrivesAfter;
        bool requested;
        bool throughNoField = false;
    };
    const std::string followed = makeInput("").elementIdentifier;
    const std::vector<Case> cases{
        {"the field becomes readable", true, followed, 200ms, true},
        {"another application's field shows up", false, "4242-9", 200ms, true},
        {"a field shows up long after the keys", false, "4242-9", 3s, false},
        {"another window's field shows up after none", false, "4242-9", 200ms, true, true},
        {"a field shows up after none, long after the keys", false, "4242-9", 3s, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.focusOn(makeInput("Notes: "));
        if (c.fieldUnreadable) {
            FocusSnapshot starting;
            starting.applicationName = "Writer";
            starting.capability = FocusCapability::unsupported("Missing text value.");
            h.focus.publish(starting);
        }
        for (const char* key : {"T", "h", "e", " "}) h.typeText(key);
        if (c.throughNoField) {
            FocusSnapshot none;
            none.applicationName = "Writer";
            none.capability = FocusCapability::unsupported("No focused Accessibility element.");
            h.focus.publish(none);
        }
        h.advance(c.arrivesAfter);
        const std::size_t requestsBefore = h.engine.requests.size();
        for (std::size_t i = 0; i < requestsBefore; ++i) h.engine.complete(i, "");

        FocusedInputSnapshot arrived = makeInput("The ", {}, 2);
        arrived.elementIdentifier = c.arrivingElement;
        h.focusOn(arrived);
        h.advance(300ms);

        if (c.requested) {
            ASSERT_EQ(h.engine.requests.size(), requestsBefore + 1);
            EXPECT_EQ(h.engine.last()->request.context.precedingText, "The ");
        } else {
            EXPECT_EQ(h.engine.requests.size(), requestsBefore);
        }
    }
}

TEST(FocusSnapshotHandlingTest, ASessionWaitingForTheHostSurvivesABlockedSnapshot) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    h.focusOn(input);
    showSession(h, input, "my friend");
    h.interactionState.tracked->lag = HostPublicationLag::awaitingSyntheticInsert(0);

    h.focusController().reconcileActiveSession(blockedSnapshot(input, "Text is currently selected."));
    EXPECT_TRUE(h.interactionState.tracked.has_value());
    EXPECT_TRUE(h.coordinator->overlayState().isVisible());

    // Settled, the same snapshot ends it with the capability's reason.
    h.interactionState.tracked->lag = HostPublicationLag::settled();
    h.focusController().reconcileActiveSession(blockedSnapshot(input, "Text is currently selected."));
    EXPECT_FALSE(h.interactionState.tracked.has_value());
    EXPECT_EQ(h.overlay.lastHideReason(), "Text is currently selected.");
}

TEST(FocusSnapshotHandlingTest, TypingIntoTheSuggestionAdvancesItAndLogsTheAdvance) {
    CoordinatorHarness h;
    auto input = makeInput("Hello ");
    h.focusOn(input);
    showSession(h, input, "world is big");
    coordinatorLogs().clear();

    h.focusOn(makeInput("Hello wo"));

    ASSERT_TRUE(h.interactionState.tracked.has_value());
    EXPECT_EQ(h.interactionState.tracked->session.consumedCharacterCount, 2);
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::ready());
    EXPECT_EQ(h.coordinator->latestGenerationNumber(), h.interactionState.contextBuffer().currentContext()->generation);
    const auto records = stageRecords("session-reconciled");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "The live field state consumed 2 additional suggestion characters.");
    EXPECT_EQ(metadataValue(records[0], "generation"),
              std::to_string(*h.coordinator->latestGenerationNumber()));
}

TEST(FocusSnapshotHandlingTest, ACaretThatDriftedPresentsTheSuggestionAgain) {
    struct Case {
        const char* name;
        CaretGeometryQuality shownQuality;
        double caretShiftX;
        double frameShiftX;
        bool presentsAgain;
    };
    const std::vector<Case> cases{
        {"caret moved 40 points", CaretGeometryQuality::exact, 40, 0, true},
        {"caret moved 3 points", CaretGeometryQuality::exact, 3, 0, false},
        {"layout-estimated caret moved", CaretGeometryQuality::layoutEstimated, 40, 0, false},
        {"layout-estimated, frame moved 2 points", CaretGeometryQuality::layoutEstimated, 0, 2, true},
        {"layout-estimated, frame moved 1 point", CaretGeometryQuality::layoutEstimated, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        auto input = makeInput("Hello ");
        h.focusOn(input);
        const FocusedInputContext base = h.interactionState.contextBuffer().update(input);
        h.interactionState.track(
            ActiveSuggestionSession(base, "world", std::nullopt, true, 0, 0.05, SuggestionKind::continuation()));
        SuggestionOverlayGeometry geometry;
        geometry.caretRect = input.caretRect;
        geometry.inputFrameRect = input.inputFrameRect;
        geometry.caretQuality = c.shownQuality;
        geometry.focusChangeSequence = input.focusChangeSequence;
        h.overlay.showSuggestion("world", geometry);
        const auto shownBefore = h.overlay.shown.size();

        auto moved = input;
        moved.caretRect.origin.x += c.caretShiftX;
        moved.inputFrameRect->origin.x += c.frameShiftX;
        h.focusOn(moved);

        EXPECT_EQ(h.overlay.shown.size() > shownBefore, c.presentsAgain);
        EXPECT_TRUE(h.coordinator->overlayState().isVisible());
    }
}

TEST(FocusSnapshotHandlingTest, AMismatchIsLoggedWithEscapedTexts) {
    CoordinatorHarness h;
    auto input = makeInput("Line one\t\nCaf\u00e9 ");
    h.focusOn(input);
    showSession(h, input, "is open");
    coordinatorLogs().clear();

    auto diverged = makeInput("Line one\t\nCaf\u00e9 x");
    h.focusOn(diverged);

    EXPECT_FALSE(h.interactionState.tracked.has_value());
    const auto records = stageRecords("reconcile-mismatch");
    ASSERT_EQ(records.size(), 1u);
    const auto& r = records[0];
    EXPECT_EQ(r.message, "Reconciliation invalidated the session");
    EXPECT_TRUE(r.containsUserText);
    EXPECT_EQ(metadataValue(r, "reason"), h.overlay.lastHideReason());
    EXPECT_EQ(metadataValue(r, "base_preceding_tail"), "Line one\\u{9}\\u{A}Caf\\u{E9} ");
    EXPECT_EQ(metadataValue(r, "live_preceding_tail"), "Line one\\u{9}\\u{A}Caf\\u{E9} x");
    EXPECT_EQ(metadataValue(r, "base_preceding_count"), "15");
    EXPECT_EQ(metadataValue(r, "live_preceding_count"), "16");
    EXPECT_EQ(metadataValue(r, "full_text"), "is open");
    EXPECT_EQ(metadataValue(r, "consumed"), "0");
    EXPECT_EQ(metadataValue(r, "selection"), "16+0");
    EXPECT_EQ(metadataValue(r, "awaiting_insert_sync"), "false");
    std::vector<std::string> keys;
    for (const auto& [key, value] : r.metadata) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"stage", "reason", "base_preceding_tail", "live_preceding_tail",
                                              "base_trailing_head", "live_trailing_head", "base_preceding_count",
                                              "live_preceding_count", "full_text", "consumed", "selection",
                                              "awaiting_insert_sync"}));
}

TEST(FocusSnapshotHandlingTest, ACorrectionEndsAsSoonAsTheFieldChanges) {
    CoordinatorHarness h;
    auto input = makeInput("I recieve ");
    h.focusOn(input);
    const FocusedInputContext base = h.interactionState.contextBuffer().update(input);
    h.interactionState.track(ActiveSuggestionSession(base, "receive", std::nullopt, true, 0, 0.05,
                                                     SuggestionKind::correction("recieve")));
    h.overlay.showSuggestion("receive", SuggestionOverlayGeometry{});

    // The same field state keeps the offer.
    h.focusController().reconcileActiveSession(supportedSnapshot(input));
    EXPECT_TRUE(h.interactionState.tracked.has_value());

    struct Case {
        const char* name;
        FocusedInputSnapshot live;
    };
    auto typed = makeInput("I recieve t");
    auto moved = input;
    moved.selection = TextRange{3, 0};
    auto selected = input;
    selected.selection = TextRange{2, 7};
    for (const auto& c : std::vector<Case>{{"typing", typed}, {"a moved caret", moved}, {"a selection", selected}}) {
        SCOPED_TRACE(c.name);
        h.interactionState.track(ActiveSuggestionSession(base, "receive", std::nullopt, true, 0, 0.05,
                                                         SuggestionKind::correction("recieve")));
        h.overlay.showSuggestion("receive", SuggestionOverlayGeometry{});
        h.focusController().reconcileActiveSession(supportedSnapshot(c.live));
        EXPECT_FALSE(h.interactionState.tracked.has_value());
        EXPECT_EQ(h.overlay.lastHideReason(), "Overlay hidden because the field changed after a correction was offered.");
    }
}

}  // namespace
}  // namespace dravel::testing
