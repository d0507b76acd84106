#include "AppScenarioFixture.h"

using namespace dravel;
using namespace dravel::scenario;

namespace {

class SuggestionFlowScenario : public AppScenario {
protected:
    void SetUp() override {
        AppScenario::SetUp();
        launchWriter();
        launch();
    }

    // Types `text`, answers the request with `suggestion` and waits until it
    // is on screen.
    void showSuggestion(std::string_view text, const std::string& suggestion) {
        typeAndWaitForRequest(text);
        engine.completeLast(suggestion);
        advance(300);
        ASSERT_EQ(ghostText(), suggestion) << hideReason();
    }
};

TEST_F(SuggestionFlowScenario, TypedTextIsAskedOnceAndTheStreamedGhostTextReachesTheScreen) {
    typeAndWaitForRequest("The weather today is");
    const auto beforeResult = composeScreen();
    const auto index = engine.requests.size() - 1;
    EXPECT_EQ(engine.last()->request.context.precedingText, "The weather today is");
    EXPECT_EQ(phase().kind, SuggestionPipelinePhase::Kind::generating);
    advance(500);
    EXPECT_EQ(engine.requests.size(), index + 1) << "no second request while the first runs";

    engine.partial(index, " sunny");
    advance(200);
    const auto afterFirstPartial = ghostText();
    engine.partial(index, " sunny and");
    advance(200);
    const auto afterSecondPartial = ghostText();
    if (!afterFirstPartial.empty()) {
        EXPECT_TRUE(afterSecondPartial.starts_with(afterFirstPartial)) << "streamed text only grows";
        EXPECT_GE(afterSecondPartial.size(), afterFirstPartial.size());
    }

    engine.completeLast(" sunny and warm");
    advance(300);
    EXPECT_EQ(phase().kind, SuggestionPipelinePhase::Kind::ready);
    ASSERT_TRUE(overlay().isVisible()) << hideReason();
    EXPECT_EQ(ghostText(), " sunny and warm");
    EXPECT_EQ(environment().overlayController().state(), overlay());
    EXPECT_EQ(fieldValue(), "The weather today is") << "showing a suggestion types nothing";

    const auto shown = composeScreen();
    saveArtifact(shown, "streamed-ghost-text.png");
    const auto caret = overlay().visibleValue()->geometry.caretRect;
    const auto box = rightOfCaret(caret);
    EXPECT_GT(changedPixels(beforeResult, shown, box), 20) << "ghost text ink right of the caret";
    // It starts where the text goes on: one space after the caret.
    const int firstInk = firstChangedColumn(beforeResult, shown, box);
    EXPECT_GE(firstInk, static_cast<int>(caret.maxX()));
    EXPECT_LE(firstInk, static_cast<int>(caret.maxX()) + 8);
    // The line above the caret's line stays as it was.
    PixelBox above = box;
    above.top = std::max(0, box.top - (box.bottom - box.top) - 4);
    above.bottom = box.top - 4;
    EXPECT_EQ(changedPixels(beforeResult, shown, above), 0);
}

TEST_F(SuggestionFlowScenario, AcceptingAWordAPhraseAndTheRestTypesExactlyThatText) {
    const auto wordsBefore = coordinator().totalTabAcceptedWordCount().get();
    showSuggestion("I will send the", " report to the team by Friday, and then rest");

    EXPECT_FALSE(press(kTabKey)) << "the accept key is swallowed";
    advance(200);
    EXPECT_EQ(fieldValue(), "I will send the report");
    EXPECT_EQ(ghostText(), " to the team by Friday, and then rest");
    const auto wordsAfterTab = coordinator().totalTabAcceptedWordCount().get();
    EXPECT_EQ(wordsAfterTab, wordsBefore + 1);

    settings().setAcceptanceGranularity(AcceptanceGranularity::phrase);
    advance(100);
    ASSERT_TRUE(overlay().isVisible()) << hideReason();
    press(kTabKey);
    advance(200);
    const std::string afterPhrase = fieldValue();
    ASSERT_TRUE(afterPhrase.starts_with("I will send the report to")) << afterPhrase;
    EXPECT_GT(afterPhrase.size(), std::string("I will send the report to").size()) << "a phrase is more than a word";
    EXPECT_EQ(afterPhrase + ghostText(), "I will send the report to the team by Friday, and then rest");
    const auto wordsAfterPhrase = coordinator().totalTabAcceptedWordCount().get();
    EXPECT_GT(wordsAfterPhrase, wordsAfterTab + 1);

    // The phrase took the rest: nothing is on screen, so the full-accept
    // key is the host's.
    EXPECT_FALSE(overlay().isVisible());
    press(kBacktickKey, "`");
    advance(200);
    EXPECT_EQ(fieldValue(), "I will send the report to the team by Friday, and then rest`");
    EXPECT_EQ(coordinator().totalTabAcceptedWordCount().get(), wordsBefore + 9);
    EXPECT_EQ(defaults.integer(DravelAppEnvironment::totalAcceptedWordCountKey), wordsBefore + 9);
}

TEST_F(SuggestionFlowScenario, TheRestAcceptedBeforeTheHostShowsTheAcceptedWordKeepsItsSpace) {
    showSuggestion("The weather ", "is sunny and warm today");

    // Both keys at one instant: when the grave accent arrives, the focus
    // snapshot still reads "The weather " without the word Tab inserted.
    keyboard.press(kTabKey);
    keyboard.press(kBacktickKey, "`");
    advance(300);
    EXPECT_EQ(fieldValue(), "The weather is sunny and warm today");
    EXPECT_NE(ghostText(), " is sunny and warm today") << "the accepted suggestion came back";
}

TEST_F(SuggestionFlowScenario, TypingThroughTheSuggestionAdvancesItUntilAMismatchAndBackspaceRestoresTheEarlierOne) {
    showSuggestion("Let us meet", " tomorrow at noon");
    const auto requests = engine.requests.size();

    type(" tom");
    advance(100);
    EXPECT_EQ(fieldValue(), "Let us meet tom");
    EXPECT_EQ(ghostText(), "orrow at noon");
    EXPECT_EQ(engine.requests.size(), requests) << "typing along asks nothing new";
    EXPECT_TRUE(stageLogged("typed-match-advanced"));

    type(" ");
    advance(100);
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_EQ(hideReason(), "Overlay hidden because typing invalidated the current suggestion.");

    // A fresh suggestion for the new text, then Backspace takes it away.
    typeAndWaitForRequest("");
    engine.completeLast("and more");
    advance(300);
    ASSERT_TRUE(overlay().isVisible()) << hideReason();
    const auto requestsBeforeBackspace = engine.requests.size();
    keyboard.press(kBackspaceKey);
    EXPECT_FALSE(overlay().isVisible()) << "Backspace takes the suggestion away at once";
    EXPECT_EQ(hideReason(), "Overlay hidden because typing invalidated the current suggestion.");
    advance(300);
    EXPECT_EQ(fieldValue(), "Let us meet tom");
    // Back at text that had a suggestion: it returns from the cache without
    // asking the engine.
    EXPECT_EQ(ghostText(), "orrow at noon");
    EXPECT_EQ(engine.requests.size(), requestsBeforeBackspace);
    EXPECT_TRUE(stageLogged("anchor-restore"));
}

// In a document longer than the text a snapshot holds before the caret,
// every key slides that window on: the suggestion's anchor is where the
// window now begins, and typing along keeps the ghost text as in a short one.
TEST_F(SuggestionFlowScenario, TypingAlongTheSuggestionInALongDocumentKeepsIt) {
    for (const std::size_t length : {std::size_t{1024}, std::size_t{64 * 1024}}) {
        SCOPED_TRACE(length);
        std::string document;
        for (int line = 0; document.size() < length; ++line)
            document += "Line " + std::to_string(line) + " of the report, written out in full.\n";
        document += "Let us meet";
        field->setValue(document);
        field->setSelection(TextRange{static_cast<long>(document.size()), 0});
        advance(300);
        // A request for the text the key brings, answered.
        type(" ");
        for (int waited = 0; waited < 3000; waited += 20) {
            const auto last = engine.last();
            if (last && !last->finished && !last->cancellation.isCancelled() &&
                fieldValue().ends_with(last->request.context.precedingText))
                break;
            advance(20);
        }
        engine.completeLast("tomorrow at noon");
        advance(300);
        ASSERT_EQ(ghostText(), "tomorrow at noon") << hideReason();
        const auto requests = engine.requests.size();

        for (const char* typed : {"t", "o", "m"}) {
            type(typed);
            advance(200);
        }
        EXPECT_EQ(ghostText(), "orrow at noon") << hideReason();
        EXPECT_EQ(engine.requests.size(), requests) << "typing along asks nothing new";
        keyboard.press(kEscapeKey);
        advance(300);
    }
}

TEST_F(SuggestionFlowScenario, EscapeDismissesAndTheSameSuggestionStaysAwayForTheSameText) {
    showSuggestion("Thanks for the", " quick reply");
    press(kEscapeKey);
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_EQ(hideReason(), "Overlay hidden because a dismissal key was pressed.");
    EXPECT_EQ(fieldValue(), "Thanks for the");

    // Back at the same text (a character typed and deleted), the same
    // answer is withheld.
    type("s");
    press(kBackspaceKey);
    EXPECT_EQ(fieldValue(), "Thanks for the");
    for (int i = 0; i < 150; ++i) {
        advance(20);
        if (engine.last() && !engine.last()->finished) engine.completeLast(" quick reply");
    }
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_NE(ghostText(), " quick reply");
    EXPECT_EQ(hideReason(), "Overlay hidden because this suggestion was explicitly dismissed.");
}

TEST_F(SuggestionFlowScenario, AnEngineErrorFailsVisiblyAndTypingRecovers) {
    typeAndWaitForRequest("Our plan for");
    engine.fail(engine.requests.size() - 1, SuggestionClientError::generationFailed("decoder exploded"));
    advance(100);
    EXPECT_EQ(phase().kind, SuggestionPipelinePhase::Kind::failed);
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_EQ(hideReason(), "Overlay hidden because generation failed.");

    typeAndWaitForRequest(" next");
    engine.completeLast(" year is simple");
    advance(300);
    EXPECT_EQ(phase().kind, SuggestionPipelinePhase::Kind::ready);
    EXPECT_EQ(ghostText(), " year is simple");
}

// A quick second press once the last chunk is in, while the next suggestion
// is still coming: nothing is on screen, so the key is the host's, at once,
// and the suggestion that comes later takes nothing.
TEST_F(SuggestionFlowScenario, AnAcceptKeyPressedBeforeTheNextSuggestionShowsReachesTheHostAtOnce) {
    showSuggestion("See you at the", " station");
    keyboard.clearDelivered();
    EXPECT_FALSE(press(kTabKey)) << "the final chunk is accepted";
    EXPECT_EQ(fieldValue(), "See you at the station");
    EXPECT_FALSE(overlay().isVisible());

    keyboard.clearDelivered();
    keyboard.press(kTabKey);
    int tabs = 0;
    for (const auto& event : keyboard.deliveredKeyDowns())
        if (event.integerValueField(platform::EventField::keyboardEventKeycode) == kTabKey) ++tabs;
    EXPECT_EQ(tabs, 1) << "the Tab was held, lost or doubled";
    advance(1500);
    // The text area takes it as text, and nothing else comes.
    EXPECT_EQ(fieldValue(), "See you at the station\t");
}

TEST_F(SuggestionFlowScenario, AnAcceptKeyWithNothingShownReachesTheHost) {
    type("Dear team");
    keyboard.clearDelivered();
    EXPECT_TRUE(press(kTabKey));
    EXPECT_EQ(fieldValue(), "Dear team\t");
}

}  // namespace
