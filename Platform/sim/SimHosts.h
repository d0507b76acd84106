#pragma once

#include "Platform/sim/SimDesktop.h"

#include <string>

namespace dravel::sim {

// Ready-made host applications with the element trees they show, for
// scenarios that need a particular kind of host rather than a generic editor.
// Each launcher starts the application on the desktop (it does not activate
// it or focus anything) and returns the elements a scenario clicks or focuses.

// Calendar ("com.apple.iCal") with an event editor: the title field and the
// notes area (text inputs), the date/time button and the four date and time
// pickers that carry Calendar's own identifiers ("date-time-button",
// "start-datepicker", "start-timepicker", "end-datepicker",
// "end-timepicker"), a date/time area without identifier, and a static day
// label.
struct CalendarHost {
    SimApplication* app = nullptr;
    SimElement* window = nullptr;
    SimElement* titleField = nullptr;
    SimElement* notesArea = nullptr;
    SimElement* dateTimeButton = nullptr;
    SimElement* startDatePicker = nullptr;
    SimElement* startTimePicker = nullptr;
    SimElement* endDatePicker = nullptr;
    SimElement* endTimePicker = nullptr;
    SimElement* dateTimeArea = nullptr;
    SimElement* dayLabel = nullptr;
};
CalendarHost launchCalendar(SimDesktop& desktop, Rect windowFrame = Rect(100, 100, 640, 420));

// A terminal application (Terminal by default): one window whose session is a
// single text area holding the scroll-back and the prompt, with the caret at
// the end of the prompt line. Its text is plain, in a monospaced font.
struct TerminalHost {
    SimApplication* app = nullptr;
    SimElement* window = nullptr;
    SimElement* session = nullptr;
};
TerminalHost launchTerminal(SimDesktop& desktop, std::string bundleIdentifier = "com.apple.Terminal",
                            std::string name = "Terminal", Rect windowFrame = Rect(200, 150, 720, 460));

// An Electron editor (Visual Studio Code by default) with a terminal panel
// drawn by xterm.js: the panel's input is the small helper text area whose
// DOM class list starts with "xterm-helper-textarea", inside the window's web
// area, beside the editor's own text area. The tree is exposed already (as
// after the manual accessibility switch) unless `exposeTree` is false.
struct IntegratedTerminalHost {
    SimApplication* app = nullptr;
    SimElement* window = nullptr;
    SimElement* webArea = nullptr;
    SimElement* editor = nullptr;
    SimElement* terminalInput = nullptr;
};
IntegratedTerminalHost launchEditorWithIntegratedTerminal(SimDesktop& desktop,
                                                          std::string bundleIdentifier = "com.microsoft.VSCode",
                                                          std::string name = "Code", bool exposeTree = true,
                                                          Rect windowFrame = Rect(80, 60, 1100, 720));

}  // namespace dravel::sim
