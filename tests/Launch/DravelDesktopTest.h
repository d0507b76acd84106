#pragma once

// The program on a real desktop: a private X server with the accessibility
// bus, a test application (GTK 3 unless a suite picks another toolkit) whose
// fields a person focuses and types into, and a home folder of the test's
// own for the program (its settings file written before it starts). The
// program's debug event log tells what it saw and did.

#include "tests/Launch/DravelProgram.h"
#include "tests/Platform/x11/XProbe.h"
#include "tests/support/desktop/AccessibleDesktop.h"
#include "tests/support/desktop/ProcessorHog.h"
#include "tests/support/desktop/TextFieldsApp.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel::testing {

// What the debug engine answers to every request, where a test forces it.
inline constexpr const char* kForcedSuggestion = "sunny and warm today";

// Ink on a line of text, read from the screen: where the glyphs left and
// right of the caret sit.
struct LineInk {
    // The lowest row of ink of the typed text before the caret, and of the
    // ghost text's first glyphs after it (root pixels): the baselines, for
    // letters without descenders.
    std::optional<int> typedBottom, ghostBottom;
    // The leftmost column of ghost ink right of the caret.
    std::optional<int> ghostLeft;
};

class DravelDesktopTest : public AccessibleDesktopTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The toolkit of the test application the suite types into.
    virtual TextFieldsApp::Toolkit toolkit() const { return TextFieldsApp::Toolkit::gtk3; }
    // Whether the suite types into a test application of ours (`app`), or
    // starts an application of its own.
    virtual bool startsTestApplication() const { return true; }

    // Settings written to the program's settings file before it starts.
    void writeSettings(const nlohmann::json& settings) const;
    // Everything the program wrote to its event log so far.
    std::string eventLog() const;
    // How often the event log holds `text` so far.
    std::size_t occurrences(const std::string& text) const;
    // The event log's records with this message, oldest first.
    std::vector<nlohmann::json> records(const std::string& message) const;
    // Starts the program and waits until its services run. On this desktop
    // no status area shows the program's icon, so it opens its menu at the
    // pointer once started; that menu is closed (as starting the program
    // again with --menu closes it) before the suite goes on to type
    // elsewhere.
    std::unique_ptr<DravelProgram> startDravel(const std::vector<std::string>& arguments = {"-dravel-debug"},
                                               const DravelProgram::Environment& environment = {});
    // The program's menu-bar window while it shows (340 points wide; the
    // field's activation indicator, also untitled, is a few pixels); 0
    // otherwise.
    xcb_window_t shownMenu(const DravelProgram& dravel) const;
    // Waits until `done`, as the probe waits (what the program writes to its
    // log comes with no event of the display); false when `limit` passed first.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    // Waits until the program has read the focused field after now: what the
    // application holds now is what the program holds then, as a person's
    // pause after typing would leave it.
    bool waitForFreshRead();
    // Waits until `shown` holds for the text the application holds now (the
    // caller waits for the application to hold it first). Keys typed faster
    // than the application publishes its text can leave a suggestion for an
    // earlier part of it on screen for a moment, until the program reads the
    // rest: `shown` must still hold after two further reads of the field.
    bool waitForSettledSuggestion(const std::function<bool()>& shown, std::chrono::milliseconds limit);
    // Focuses a field of the application and waits until the program has
    // seen the focus move there: what is typed next is typed into a field
    // it follows.
    void focus(const std::string& widget) { focus(*app, widget); }
    void focus(TextFieldsApp& host, const std::string& widget);
    // How often the program has seen the focus move so far.
    std::size_t focusChangesSeen() const { return occurrences("Focus snapshot changed"); }
    // Asks the program to quit; it ends with status 0.
    static void quit(DravelProgram& dravel);
    // Whether a panel holds the caret's line from the caret on, as the ghost
    // text's does (it starts there; a long one wraps to the next lines).
    static bool holdsCaretLine(const platform::Rect& panel, const CaretRect& caret);
    // The program's shown panel that holds the caret's line from the caret on.
    std::optional<platform::Rect> ghostPanelAt(const DravelProgram& dravel, const CaretRect& caret) const;
    // Whether a shown panel of the program stands at the caret of `host`'s
    // `widget` (the ghost text).
    bool ghostPanelShown(const DravelProgram& dravel, TextFieldsApp& host, std::string_view widget = "view") const;
    // Whether any panel of the program shows.
    bool anyPanelShown(const DravelProgram& dravel) const;
    // Whether some client holds Tab on the focused window (the program, as
    // it does while a suggestion shows).
    bool tabHeld() const;
    // Types the start of a sentence into `host`'s view and waits until the
    // ghost text shows there with the accept keys taken.
    void showSuggestion(const DravelProgram& dravel, TextFieldsApp& host, const std::string& typed);
    // Whether `host`'s view reads `expected` within a few seconds.
    bool reads(TextFieldsApp& host, const std::string& expected);
    // The typed text's and the ghost's ink around the caret. Ink is what
    // stands out from the field's background by a quarter of the way to
    // black; the caret's own column is left out (it blinks). Rows up to
    // `rowsAround` above and below the caret's box are read (none: a
    // field's focus ring close around the line is not taken for text).
    LineInk inkAround(const CaretRect& caret, int rowsAround = 4) const;
    // The event log's last records but the focus reads' timings, for a
    // failure's message.
    std::string recentLog(std::size_t count = 60) const;
    // A busy machine: two of the test's processors kept busy, and the
    // program, the test application and the desktop's servers on those
    // alone, until the hog goes.
    std::unique_ptr<ProcessorHog> busyMachine(const DravelProgram& dravel) const;

    std::filesystem::path home;
    std::unique_ptr<TextFieldsApp> app;
    std::unique_ptr<XProbe> probe;  // the test's own connection, once the desktop runs
};

}  // namespace dravel::testing
