#include "AppScenarioFixture.h"

#include "Platform/accessibility/Accessibility.h"
#include "Platform/sim/SimHosts.h"

#include <vector>

using namespace dravel;
using namespace dravel::scenario;

namespace {

class GatingScenario : public AppScenario {
protected:
    // Types and lets a generous debounce pass; returns how many requests the
    // engine received meanwhile.
    std::size_t requestsAfterTyping(std::string_view text) {
        const auto before = engine.requests.size();
        type(text);
        advance(1500);
        return engine.requests.size() - before;
    }

    void showSuggestion(std::string_view text, const std::string& suggestion) {
        typeAndWaitForRequest(text);
        engine.completeLast(suggestion);
        advance(300);
        ASSERT_EQ(ghostText(), suggestion) << hideReason();
    }
};

TEST_F(GatingScenario, AnotherFieldOrAnotherApplicationHidesTheSuggestionAndStartsFresh) {
    launchWriter();
    auto& window = *field->window();
    auto& subject = window.addText("AXTextField", Rect(120, 560, 760, 24), "Weekly notes", TextRange{12, 0});
    launch();

    showSuggestion("Minutes of the", " board meeting");
    focus(*writer, subject);
    EXPECT_FALSE(overlay().isVisible()) << ghostText() << " focused "
                                        << (environment().focusModel().snapshot().context
                                                ? environment().focusModel().snapshot().context->precedingText
                                                : std::string("none"));
    EXPECT_EQ(hideReason(), "Overlay hidden because the focused field changed.");
    // The old request's answer never shows in the new field.
    const auto inNewField = requestsAfterTyping(" for");
    ASSERT_GE(inNewField, 1u);
    EXPECT_EQ(engine.last()->request.context.precedingText, "Weekly notes for");
    engine.completeLast(" the quarter");
    advance(300);
    EXPECT_EQ(ghostText(), " the quarter");

    auto& other = desktop.launch({"com.example.mail", "Mail", sim::HostProfile::standard()});
    auto& mailWindow = other.addWindow("New Message", Rect(300, 200, 700, 500));
    auto& body = mailWindow.addText("AXTextArea", Rect(310, 260, 680, 400), "Hi Sam,", TextRange{7, 0});
    focus(other, body);
    // Activation reaches the tracker on its next poll round.
    for (int i = 0; i < 100 && environment().focusModel().snapshot().applicationName != "Mail"; ++i) advance(50);
    EXPECT_FALSE(overlay().isVisible()) << ghostText() << " | " << environment().focusModel().snapshot().applicationName
                                        << " | " << (environment().focusModel().snapshot().context
                                                ? environment().focusModel().snapshot().context->precedingText
                                                : std::string("none"));
    ASSERT_GE(requestsAfterTyping(" the"), 1u);
    EXPECT_EQ(engine.last()->request.context.precedingText, "Hi Sam, the");
    EXPECT_EQ(engine.last()->request.context.bundleIdentifier, "com.example.mail");
    EXPECT_EQ(field->valueUTF8(), "Minutes of the");
    EXPECT_EQ(subject.valueUTF8(), "Weekly notes for");
}

TEST_F(GatingScenario, PausingStopsRequestsAndResumingBringsThemBack) {
    launchWriter();
    launch();
    showSuggestion("Please find the", " attached file");

    settings().pause(SuggestionPauseDuration::oneHour);
    advance(100);
    EXPECT_TRUE(settings().isTemporarilyPaused());
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_EQ(hideReason(), "Overlay hidden because autocomplete settings changed.");
    EXPECT_EQ(requestsAfterTyping(" and"), 0u);
    EXPECT_EQ(phase(), SuggestionPipelinePhase::disabled("Dravel is temporarily paused."));

    settings().clearPauseState();
    advance(100);
    EXPECT_FALSE(settings().isTemporarilyPaused());
    EXPECT_GE(requestsAfterTyping(" the"), 1u);
    EXPECT_EQ(engine.last()->request.context.precedingText, "Please find the and the");
}

TEST_F(GatingScenario, ADisabledApplicationGetsNoRequests) {
    launchWriter();
    launch();
    settings().addDisabledApplication("com.example.writer", "Writer");
    advance(100);
    EXPECT_EQ(requestsAfterTyping("Nothing to see here"), 0u);
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_EQ(phase(), SuggestionPipelinePhase::disabled("Dravel is disabled in Writer."));

    settings().removeDisabledApplication(std::string("com.example.writer"));
    advance(100);
    EXPECT_GE(requestsAfterTyping(" now"), 1u);
}

// Terminals get no request and keep their keys: a terminal application,
// a Mac's or a Linux desktop's under the name its workspace gives it, and a
// pane that the desktop calls a terminal in an editor (a VTE pane, as
// Geany's). A "/" or ":" typed there opens no macro or emoji picker, whose
// Tab would be the shell's completion, and the icon that tells a field has
// suggestions does not show.
TEST_F(GatingScenario, TerminalsGetNoRequestsAndKeepTheirKeys) {
    struct Case {
        sim::SimApplication* app;
        sim::SimElement* field;
        const char* reason;
    };
    std::vector<Case> cases;
    for (const char* bundle : {"com.apple.Terminal", "xfce4-terminal", "org.gnome.Terminal", "org.kde.konsole"}) {
        auto terminal = sim::launchTerminal(desktop, bundle, bundle);
        cases.push_back({terminal.app, terminal.session, "Dravel is not available in terminal apps."});
    }
    auto& editor = desktop.launch({"geany", "Geany", sim::HostProfile::standard()});
    auto& window = editor.addWindow("notes.txt - Geany", Rect(100, 100, 800, 600));
    auto& pane = window.addText("AXTextArea", Rect(110, 500, 780, 180), "$ ", TextRange{2, 0});
    pane.subrole = std::string(platform::kAXTerminalSubrole);
    cases.push_back({&editor, &pane, "Dravel is not available in the integrated terminal."});
    auto& notes = launchWriter();
    launch();
    // The field-edge icon tells where suggestions are active: in the writer.
    focus(*writer, notes);
    auto indicatorShown = [&] {
        const auto* panel = environment().activationIndicatorController().panel();
        return panel && panel->isVisible();
    };
    EXPECT_TRUE(indicatorShown());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.app->name());
        focus(*c.app, *c.field);
        EXPECT_EQ(requestsAfterTyping("git status "), 0u);
        EXPECT_FALSE(overlay().isVisible());
        EXPECT_FALSE(indicatorShown());
        EXPECT_EQ(phase(), SuggestionPipelinePhase::disabled(c.reason));
        type("ls /2+2 :smi");
        advance(500);
        EXPECT_FALSE(environment().macroController().isCapturing());
        EXPECT_FALSE(environment().emojiPickerController().isCapturing());
        EXPECT_TRUE(press(kTabKey)) << "the shell's Tab was taken";
    }
}

TEST_F(GatingScenario, ASecureFieldIsNeverAskedAboutPrewarmedOrShown) {
    auto& app = desktop.launch({"com.example.bank", "Bank", sim::HostProfile::standard()});
    auto& window = app.addWindow("Sign in", Rect(300, 200, 500, 300));
    auto& password = window.addText("AXTextField", Rect(320, 300, 300, 24), "", TextRange{0, 0});
    password.subrole = "AXSecureTextField";
    password.text->secure = true;
    focus(app, password);
    launch();

    type("hunter2 is my password");
    advance(2000);
    EXPECT_EQ(engine.requests.size(), 0u);
    EXPECT_TRUE(engine.prewarmedGenerations.empty());
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_FALSE(environment().overlayController().state().isVisible());
}

}  // namespace
