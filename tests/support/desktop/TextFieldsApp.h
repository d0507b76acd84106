#pragma once

// Drives a test application of our own (tests/support/gtk-app, gtk4-app,
// qt-app: one set of commands in every toolkit): starts it on the current
// display and session bus, sends it commands and reads its answers, each
// with a bounded wait.

#include "Platform/process/ProcessLauncher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace dravel::testing {

struct CaretRect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct FontReport {
    double pointSize = 0;
    int weight = 0;
    std::string family;
};

class TextFieldsApp {
public:
    static constexpr auto answerLimit = std::chrono::seconds(10);

    // The toolkits, each an application with the fields "entry" (one line),
    // "password" and "view" (several lines, word-wrapped); GTK 4 and Qt add
    // "mono" (a monospace view), GTK 4 "titled" (a view in a second window
    // that titles itself after the view's first words on every change); each
    // has a "document" (a view that scrolls, in a window of its own that
    // `openDocument` shows, as an editor shows a file).
    enum class Toolkit { gtk3, gtk4, qt5 };
    static const char* name(Toolkit toolkit);
    // The toolkit as a parameterised test's name ("Gtk3", "Gtk4", "Qt5").
    static std::string testName(const ::testing::TestParamInfo<Toolkit>& toolkit);

    // When the main window's "view" is published: with the window, or
    // (GTK 4) only when `publishView` asks, the view focused from the start
    // (as editors publish a document's page late, after the window's
    // activation); the application is ready then once its window is active.
    enum class ViewCreation { withWindow, afterActivation };

    // Started and shown at (x, y); null when it did not come up in time.
    static std::unique_ptr<TextFieldsApp> launch(platform::ProcessLaunching& launcher, int x = 40, int y = 30) {
        return launch(launcher, Toolkit::gtk3, x, y);
    }
    static std::unique_ptr<TextFieldsApp> launch(platform::ProcessLaunching& launcher, Toolkit toolkit, int x = 40,
                                                 int y = 30, ViewCreation view = ViewCreation::withWindow);
    ~TextFieldsApp();

    Toolkit toolkit() const { return toolkit_; }
    std::int32_t processIdentifier() const { return process_->processIdentifier(); }

    // One command and its answer (empty when none came in time).
    std::string send(std::string_view command);
    bool focus(std::string_view widget);
    bool setText(std::string_view widget, std::string_view text);
    bool type(std::string_view widget, std::string_view text);
    bool select(std::string_view widget, int start, int end);
    std::optional<std::string> text(std::string_view widget);
    std::optional<CaretRect> caret(std::string_view widget);
    std::optional<FontReport> font(std::string_view widget);
    // The title of the widget's window (GTK 4 and Qt).
    std::optional<std::string> title(std::string_view widget);
    // Draws the widget's text in `family` (as CSS names it) at `points`.
    bool setFont(std::string_view widget, double points, std::string_view family);
    // Character offsets of the starts of the display lines.
    std::vector<long> lineStarts(std::string_view widget);
    // Stops answering anything (the accessibility bus included) for a while.
    bool hang(std::chrono::milliseconds duration);
    // Shows `text` in large print between the password entry and the view
    // (nothing shows there until then).
    bool showNote(std::string_view text);
    // Publishes the "view" of an application launched with it kept back.
    bool publishView();
    // Shows the window of the "document", which then holds the keyboard
    // focus; selecting there scrolls the caret into view.
    bool openDocument();

private:
    TextFieldsApp() = default;
    void received(std::string_view chunk);
    std::optional<std::string> nextLine(std::chrono::steady_clock::time_point deadline);

    Toolkit toolkit_ = Toolkit::gtk3;
    std::filesystem::path folder_;
    int commands_ = -1;
    std::shared_ptr<platform::RunningProcess> process_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string partial_;
    std::deque<std::string> lines_;
};

}  // namespace dravel::testing
