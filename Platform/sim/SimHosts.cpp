#include "Platform/sim/SimHosts.h"

#include <utility>

namespace dravel::sim {

namespace {

SimElement& identified(SimElement& element, const char* identifier) {
    element.attributes["AXIdentifier"] = identifier;
    return element;
}

}  // namespace

CalendarHost launchCalendar(SimDesktop& desktop, Rect frame) {
    CalendarHost host;
    host.app = &desktop.launch({"com.apple.iCal", "Calendar", HostProfile::standard()});
    host.window = &host.app->addWindow("Calendar", frame);
    const double x = frame.minX(), y = frame.minY();

    auto& editor = host.window->addChild("AXGroup", Rect(x + 320, y + 40, 300, 360));
    host.titleField = &editor.addText("AXTextField", Rect(x + 330, y + 50, 280, 24), "New Event", TextRange{9, 0});
    host.titleField->attributes["AXTitle"] = "Title";
    host.dateTimeButton = &identified(editor.addChild("AXButton", Rect(x + 330, y + 84, 280, 20)), "date-time-button");
    host.dateTimeButton->attributes["AXTitle"] = "16 Dec 2026  10:00 to 11:00";
    host.startDatePicker = &identified(editor.addChild("AXDateTimeArea", Rect(x + 330, y + 112, 130, 22)), "start-datepicker");
    host.startTimePicker = &identified(editor.addChild("AXDateTimeArea", Rect(x + 470, y + 112, 140, 22)), "start-timepicker");
    host.endDatePicker = &identified(editor.addChild("AXDateTimeArea", Rect(x + 330, y + 140, 130, 22)), "end-datepicker");
    host.endTimePicker = &identified(editor.addChild("AXDateTimeArea", Rect(x + 470, y + 140, 140, 22)), "end-timepicker");
    host.dateTimeArea = &editor.addChild("AXDateTimeArea", Rect(x + 330, y + 168, 280, 22));
    host.notesArea = &editor.addText("AXTextArea", Rect(x + 330, y + 200, 280, 120), "", TextRange{0, 0});
    host.notesArea->text->placeholder = "Add Notes";

    auto& grid = host.window->addChild("AXGroup", Rect(x + 10, y + 40, 300, 360));
    host.dayLabel = &grid.addText("AXStaticText", Rect(x + 20, y + 50, 120, 18), "Wednesday 16", std::nullopt);
    host.dayLabel->text->editable = false;
    return host;
}

TerminalHost launchTerminal(SimDesktop& desktop, std::string bundleIdentifier, std::string name, Rect frame) {
    TerminalHost host;
    host.app = &desktop.launch({std::move(bundleIdentifier), name, HostProfile::standard()});
    host.window = &host.app->addWindow(name + " — zsh — 80×24", frame);
    auto& scroll = host.window->addChild("AXScrollArea", Rect(frame.minX(), frame.minY() + 28, frame.width(), frame.height() - 28));
    const std::string session = "Last login: Wed Dec 16 06:00:00 on ttys000\nuser@host ~ % ls\nnotes.txt\nuser@host ~ % ";
    host.session = &scroll.addText("AXTextArea", scroll.frame.value(), session,
                                   TextRange{static_cast<long>(toUTF16(session).size()), 0});
    host.session->attributes["AXDescription"] = "shell";
    SimFont font;
    font.name = "SFMono-Regular";
    font.family = "SF Mono";
    font.pointSize = 11;
    host.session->text->font = font;
    return host;
}

IntegratedTerminalHost launchEditorWithIntegratedTerminal(SimDesktop& desktop, std::string bundleIdentifier,
                                                          std::string name, bool exposeTree, Rect frame) {
    IntegratedTerminalHost host;
    host.app = &desktop.launch({std::move(bundleIdentifier), std::move(name), HostProfile::electron()});
    host.app->manualAccessibility = exposeTree;
    host.window = &host.app->addWindow("main.cpp — project", frame);
    const double x = frame.minX(), y = frame.minY();
    host.webArea = &host.window->addChild("AXWebArea", Rect(x, y + 28, frame.width(), frame.height() - 28));
    host.webArea->attributes["AXURL"] = platform::AXURL{"vscode-file://vscode-app/workbench.html"};

    auto& editorGroup = host.webArea->addChild("AXGroup", Rect(x + 240, y + 60, frame.width() - 250, 400));
    host.editor = &editorGroup.addText("AXTextArea", Rect(x + 240, y + 60, frame.width() - 250, 400),
                                       "int main() {\n    return 0;\n}\n", TextRange{0, 0});
    host.editor->attributes["AXDOMClassList"] = AXAttributeValue::strings({"inputarea", "monaco-mouse-cursor-text"});

    auto& panel = host.webArea->addChild("AXGroup", Rect(x + 240, y + 470, frame.width() - 250, 220));
    panel.attributes["AXDOMClassList"] = AXAttributeValue::strings({"terminal", "xterm"});
    auto& rows = panel.addChild("AXList", Rect(x + 240, y + 470, frame.width() - 250, 220));
    rows.addText("AXStaticText", Rect(x + 244, y + 474, 200, 16), "user@host project % ", std::nullopt)
        .text->editable = false;
    // xterm.js keeps a one-cell text area under the terminal's cursor.
    host.terminalInput = &panel.addText("AXTextArea", Rect(x + 404, y + 474, 8, 16), "", TextRange{0, 0});
    host.terminalInput->attributes["AXDOMClassList"] = AXAttributeValue::strings({"xterm-helper-textarea"});
    host.terminalInput->attributes["AXDescription"] = "Terminal 1, zsh";
    return host;
}

}  // namespace dravel::sim
