#include "Dravel/base/AppSurfaceClass.h"
#include "Dravel/base/TerminalApplications.h"
#include "Dravel/focus/CalendarAccessibilityCaptureGuard.h"
#include "Dravel/focus/FocusTracker.h"
#include "Dravel/focus/FocusTrackingModel.h"
#include "Platform/accessibility/Accessibility.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/sim/SimHosts.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using platform::Point;
using platform::Rect;

Point centre(const sim::SimElement& e) { return {e.frame->midX(), e.frame->midY()}; }

// The tracker over the ready-made hosts, with the capture predicate the
// composition root installs for Calendar.
class ReadyMadeHostScenarioTest : public ::testing::Test {
protected:
    ReadyMadeHostScenarioTest()
        : desktop(clock),
          loop(clock),
          coordinates(desktop.screenList()),
          logs(std::make_shared<platform::CapturingLogHandler>()),
          guard(desktop.accessibility(), desktop.workspace(), platform::Logger("com.dravel.focus", logs)) {
        desktop.setScreens({{Rect(0, 0, 1440, 900), 1, 1}});
        desktop.setTrusted(true);
        FocusTracker::Configuration config;
        config.permissionProvider = [] { return true; };
        config.isCaptureSuppressedForBundle = [this](const std::optional<std::string>& bundle) {
            if (!bundle) return false;
            if (*bundle == CalendarAccessibilityCaptureGuard::calendarBundleIdentifier)
                return guard.isDateTimeInteractionActive();
            guard.updateSuppression(false);
            return false;
        };
        resolver = std::make_unique<FocusSnapshotResolver>(desktop.accessibility(), coordinates, fonts, clock);
        model = std::make_unique<FocusTrackingModel>(
            std::make_unique<FocusTracker>(config, *resolver, desktop.accessibility(), desktop.workspace(),
                                           coordinates, loop, clock),
            clock);
    }
    const FocusSnapshot& capture() {
        clock.advance(std::chrono::milliseconds(200));
        model->refreshNow();
        return model->snapshot();
    }

    platform::ManualClock clock;
    sim::SimDesktop desktop;
    platform::RunLoop loop;
    ScreenCoordinates coordinates;
    FixedAdvanceFontMetrics fonts;
    std::shared_ptr<platform::CapturingLogHandler> logs;
    CalendarAccessibilityCaptureGuard guard;
    std::unique_ptr<FocusSnapshotResolver> resolver;
    std::unique_ptr<FocusTrackingModel> model;
};

TEST_F(ReadyMadeHostScenarioTest, CalendarPickersPauseCaptureUntilATextInputIsClicked) {
    auto cal = sim::launchCalendar(desktop);
    desktop.activate(cal.app->processIdentifier());
    desktop.focus(*cal.titleField);

    const auto& before = capture();
    ASSERT_EQ(before.capability, FocusCapability::supported()) << before.capability.reason;
    EXPECT_EQ(before.bundleIdentifier, "com.apple.iCal");
    EXPECT_EQ(before.context->precedingText, "New Event");

    // Every date and time control pauses capture, with or without an identifier.
    for (sim::SimElement* control : {cal.dateTimeButton, cal.startDatePicker, cal.startTimePicker, cal.endDatePicker,
                                     cal.endTimePicker, cal.dateTimeArea}) {
        guard.updateSuppression(false);
        guard.noteMouseDown(centre(*control));
        EXPECT_TRUE(guard.isDateTimeInteractionActive()) << control->role;
        const auto& paused = capture();
        EXPECT_EQ(paused.capability, FocusCapability::blocked("Dravel is disabled for this app."));
        EXPECT_FALSE(paused.context);
    }

    // The static day label keeps the pause; the notes area ends it.
    guard.noteMouseDown(centre(*cal.dayLabel));
    EXPECT_TRUE(guard.isDateTimeInteractionActive());
    guard.noteMouseDown(centre(*cal.notesArea));
    EXPECT_FALSE(guard.isDateTimeInteractionActive());
    desktop.focus(*cal.notesArea);
    const auto& resumed = capture();
    EXPECT_EQ(resumed.capability, FocusCapability::supported()) << resumed.capability.reason;
    ASSERT_TRUE(resumed.context);
    EXPECT_EQ(resumed.context->fieldPlaceholder, "Add Notes");
}

TEST_F(ReadyMadeHostScenarioTest, LeavingCalendarWhilePausedResumesCapture) {
    auto cal = sim::launchCalendar(desktop);
    auto term = sim::launchTerminal(desktop);
    desktop.activate(cal.app->processIdentifier());
    guard.noteMouseDown(centre(*cal.startTimePicker));
    ASSERT_TRUE(guard.isDateTimeInteractionActive());

    desktop.activate(term.app->processIdentifier());
    desktop.focus(*term.session);
    const auto& s = capture();
    EXPECT_FALSE(guard.isDateTimeInteractionActive());
    EXPECT_EQ(s.bundleIdentifier, "com.apple.Terminal");
    std::vector<std::string> messages;
    for (const auto& r : logs->records()) messages.push_back(r.message);
    EXPECT_EQ(messages, (std::vector<std::string>{"Paused Calendar AX capture for date/time editing",
                                                  "Resumed Calendar AX capture after date/time editing"}));
}

TEST_F(ReadyMadeHostScenarioTest, TerminalApplicationsAreReadButAreNoIntegratedTerminal) {
    // Terminal applications are recognised by their bundle (the shell stops
    // there); focus tracking reads them like any text area.
    for (const char* bundle : {"com.apple.Terminal", "com.googlecode.iterm2"}) {
        auto term = sim::launchTerminal(desktop, bundle, "Term");
        desktop.activate(term.app->processIdentifier());
        desktop.focus(*term.session);
        const auto& s = capture();
        ASSERT_TRUE(s.context) << s.capability.reason;
        EXPECT_EQ(s.bundleIdentifier, bundle);
        EXPECT_TRUE(terminalApplicationBundleIdentifiers().contains(*s.bundleIdentifier));
        EXPECT_FALSE(s.context->isIntegratedTerminal);
        EXPECT_TRUE(s.context->precedingText.ends_with("user@host ~ % ")) << s.context->precedingText;
        EXPECT_TRUE(s.context->trailingText.empty());
    }
}

TEST_F(ReadyMadeHostScenarioTest, XtermPanelOfAnEditorIsAnIntegratedTerminalForTheEpisode) {
    auto code = sim::launchEditorWithIntegratedTerminal(desktop);
    desktop.activate(code.app->processIdentifier());
    EXPECT_FALSE(terminalApplicationBundleIdentifiers().contains("com.microsoft.VSCode"));

    desktop.focus(*code.editor);
    const auto& editor = capture();
    ASSERT_TRUE(editor.context) << editor.capability.reason;
    EXPECT_FALSE(editor.context->isIntegratedTerminal);

    desktop.focus(*code.terminalInput);
    const auto& terminal = capture();
    ASSERT_TRUE(terminal.context) << terminal.capability.reason;
    EXPECT_TRUE(terminal.context->isIntegratedTerminal);
    EXPECT_TRUE(terminal.context->isWebContentField);

    // The verdict holds for the focus episode even when the class list changes.
    code.terminalInput->attributes["AXDOMClassList"] = platform::AXAttributeValue::strings({"plain"});
    code.terminalInput->setValue("l");
    code.terminalInput->setSelection({1, 0});
    const auto& typed = capture();
    ASSERT_TRUE(typed.context);
    EXPECT_TRUE(typed.context->isIntegratedTerminal);
}

// A Linux desktop tells a terminal's screen by its role (AT-SPI's terminal,
// VTE's and Konsole's): such a pane in an editor, and the window of a
// terminal application, are integrated terminals; the editor's own text is
// not.
TEST_F(ReadyMadeHostScenarioTest, AFieldTheDesktopCallsATerminalIsAnIntegratedTerminal) {
    auto& editor = desktop.launch({"geany", "Geany", sim::HostProfile::standard()});
    auto& window = editor.addWindow("notes.txt - Geany", Rect(100, 100, 800, 600));
    auto& text = window.addText("AXTextArea", Rect(110, 130, 780, 360), "Notes", platform::TextRange{5, 0});
    auto& pane = window.addText("AXTextArea", Rect(110, 500, 780, 180), "$ ls\n$ ", platform::TextRange{7, 0});
    pane.subrole = std::string(platform::kAXTerminalSubrole);
    desktop.activate(editor.processIdentifier());

    desktop.focus(text);
    const auto& document = capture();
    ASSERT_TRUE(document.context) << document.capability.reason;
    EXPECT_FALSE(document.context->isIntegratedTerminal);

    desktop.focus(pane);
    const auto& terminal = capture();
    ASSERT_TRUE(terminal.context) << terminal.capability.reason;
    EXPECT_TRUE(terminal.context->isIntegratedTerminal);
    EXPECT_EQ(classify(terminal.bundleIdentifier, terminal.context->isIntegratedTerminal), AppSurfaceClass::terminal);
}

TEST_F(ReadyMadeHostScenarioTest, IntegratedTerminalHostHidesItsTreeUntilPrimed) {
    auto code = sim::launchEditorWithIntegratedTerminal(desktop, "com.microsoft.VSCode", "Code", false);
    desktop.activate(code.app->processIdentifier());
    desktop.focus(*code.terminalInput);
    const auto& hidden = capture();
    EXPECT_FALSE(hidden.context && hidden.context->isIntegratedTerminal);
    code.app->manualAccessibility = true;
    const auto& shown = capture();
    ASSERT_TRUE(shown.context) << shown.capability.reason;
    EXPECT_TRUE(shown.context->isIntegratedTerminal);
}

}  // namespace
}  // namespace dravel
