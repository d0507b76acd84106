#pragma once

// Drives the GTK test application (tests/support/gtk-app): starts it on the
// current display and session bus, sends it commands and reads its answers,
// each with a bounded wait.

#include "Platform/process/ProcessLauncher.h"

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

    // Started and shown at (x, y); null when it did not come up in time.
    static std::unique_ptr<TextFieldsApp> launch(platform::ProcessLaunching& launcher, int x = 40, int y = 30);
    ~TextFieldsApp();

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
    // Draws the widget's text in `family` (as CSS names it) at `points`.
    bool setFont(std::string_view widget, double points, std::string_view family);
    // Character offsets of the starts of the display lines.
    std::vector<long> lineStarts(std::string_view widget);
    // Stops answering anything (the accessibility bus included) for a while.
    bool hang(std::chrono::milliseconds duration);
    // Shows `text` in large print between the password entry and the view
    // (nothing shows there until then).
    bool showNote(std::string_view text);

private:
    TextFieldsApp() = default;
    void received(std::string_view chunk);
    std::optional<std::string> nextLine(std::chrono::steady_clock::time_point deadline);

    std::filesystem::path folder_;
    int commands_ = -1;
    std::shared_ptr<platform::RunningProcess> process_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string partial_;
    std::deque<std::string> lines_;
};

}  // namespace dravel::testing
