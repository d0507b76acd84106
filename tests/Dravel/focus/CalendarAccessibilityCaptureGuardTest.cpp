#include "Dravel/focus/CalendarAccessibilityCaptureGuard.h"
#include "Platform/runloop/Clock.h"
#include "Platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using platform::AXError;
using platform::Point;
using platform::Rect;

TEST(CalendarAccessibilityCaptureGuardTest, DecisionTable) {
    using G = CalendarAccessibilityCaptureGuard;
    const std::optional<std::string> none;
    const std::optional<std::string> ical = "com.apple.iCal";
    struct Case {
        bool current;
        std::optional<std::string> bundle, role, identifier;
        bool expected;
    } cases[] = {
        {true, "com.apple.Notes", "AXDateTimeArea", "start-datepicker", false},  // rule 1 beats all
        {false, ical, "AXDateTimeArea", none, true},
        {false, none, "AXDateTimeArea", none, true},
        {false, ical, "AXButton", "end-timepicker", true},
        {false, ical, none, "date-time-button", true},
        {false, ical, "AXTextField", "start-timepicker", true},  // identifier before text role
        {true, ical, none, none, true},
        {false, ical, none, "other", false},
        {true, ical, "AXTextField", none, false},
        {true, none, "AXComboBox", none, false},
        {true, ical, "AXSearchField", "x", false},
        {true, ical, "AXStaticText", none, true},
        {false, ical, "AXStaticText", none, false},
        {true, ical, "AXButton", "Start-Datepicker", true},  // identifiers match exactly
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(G::isDateTimeEditor(c.current, c.bundle, c.role, c.identifier), c.expected) << "case " << i;
    }
}

// Calendar frontmost with its date/time controls, a text field and a label;
// a second application with a window beside Calendar's.
class CalendarCaptureGuardScenario : public ::testing::Test {
protected:
    CalendarCaptureGuardScenario()
        : desktop(clock),
          logs(std::make_shared<platform::CapturingLogHandler>()),
          guard(desktop.accessibility(), desktop.workspace(), platform::Logger("com.dravel.focus", logs)) {
        desktop.useDefaultScreen();
        calendar = &desktop.launch({"com.apple.iCal", "Calendar", {}});
        notes = &desktop.launch({"com.apple.Notes", "Notes", {}});
        auto& window = calendar->addWindow("Event", Rect(0, 0, 600, 400));
        auto& picker = window.addChild("AXButton", Rect(10, 10, 100, 20));
        picker.attributes["AXIdentifier"] = "start-datepicker";
        window.addChild("AXDateTimeArea", Rect(10, 40, 100, 20));
        window.addChild("AXTextField", Rect(10, 70, 200, 20));
        window.addChild("AXStaticText", Rect(10, 100, 200, 20));
        notes->addWindow("Note", Rect(700, 0, 400, 400)).addChild("AXTextArea", Rect(710, 10, 300, 300));
        desktop.activate(calendar->processIdentifier());
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& r : logs->records()) out.push_back(r.message);
        return out;
    }

    static constexpr Point datePicker{20, 15};
    static constexpr Point dateTimeArea{20, 45};
    static constexpr Point textField{20, 75};
    static constexpr Point label{20, 105};
    static constexpr Point notesText{720, 20};
    static constexpr Point nowhere{1300, 800};

    platform::ManualClock clock;
    sim::SimDesktop desktop;
    std::shared_ptr<platform::CapturingLogHandler> logs;
    CalendarAccessibilityCaptureGuard guard;
    sim::SimApplication* calendar = nullptr;
    sim::SimApplication* notes = nullptr;
};

constexpr const char* kPaused = "Paused Calendar AX capture for date/time editing";
constexpr const char* kResumed = "Resumed Calendar AX capture after date/time editing";

TEST_F(CalendarCaptureGuardScenario, PickerPausesOnceAndTextFieldResumes) {
    guard.noteMouseDown(datePicker);
    EXPECT_TRUE(guard.isDateTimeInteractionActive());
    guard.noteMouseDown(datePicker);
    EXPECT_EQ(messages(), std::vector<std::string>{kPaused});
    EXPECT_EQ(logs->records().front().level, platform::LogLevel::info);

    guard.noteMouseDown(label);
    EXPECT_TRUE(guard.isDateTimeInteractionActive());
    guard.noteMouseDown(nowhere);  // the hit test finds nothing
    EXPECT_TRUE(guard.isDateTimeInteractionActive());
    desktop.injectFailure({std::nullopt, std::nullopt, "copyElementAtPosition"}, AXError::cannotComplete, 1);
    guard.noteMouseDown(textField);  // the hit test fails
    EXPECT_TRUE(guard.isDateTimeInteractionActive());

    guard.noteMouseDown(textField);
    EXPECT_FALSE(guard.isDateTimeInteractionActive());
    EXPECT_EQ(messages(), (std::vector<std::string>{kPaused, kResumed}));
}

TEST_F(CalendarCaptureGuardScenario, DateTimeAreaPausesWithoutIdentifier) {
    guard.noteMouseDown(dateTimeArea);
    EXPECT_TRUE(guard.isDateTimeInteractionActive());
}

TEST_F(CalendarCaptureGuardScenario, ClickOnAnotherProcessResumes) {
    guard.noteMouseDown(datePicker);
    guard.noteMouseDown(notesText);  // Calendar still frontmost, element owned by Notes
    EXPECT_FALSE(guard.isDateTimeInteractionActive());
    EXPECT_EQ(messages(), (std::vector<std::string>{kPaused, kResumed}));
}

TEST_F(CalendarCaptureGuardScenario, ClickWhileAnotherApplicationIsFrontmostResumes) {
    guard.noteMouseDown(datePicker);
    desktop.activate(notes->processIdentifier());
    desktop.resetCallCounts();
    guard.noteMouseDown(notesText);
    EXPECT_FALSE(guard.isDateTimeInteractionActive());
    EXPECT_EQ(desktop.callCount("copyElementAtPosition"), 0u);
}

TEST_F(CalendarCaptureGuardScenario, ResetFromWiringIsSilentWhenUnchanged) {
    guard.updateSuppression(false);
    EXPECT_TRUE(messages().empty());
    guard.updateSuppression(true);
    guard.updateSuppression(true);
    guard.updateSuppression(false);
    EXPECT_EQ(messages(), (std::vector<std::string>{kPaused, kResumed}));
}

}  // namespace
}  // namespace dravel
