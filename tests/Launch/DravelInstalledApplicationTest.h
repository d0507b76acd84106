#pragma once

// The program on a real desktop with an application of the distribution's
// (Geany, KWrite, a terminal) instead of a test application of ours, under
// Openbox, as a person uses them: the application runs with a home folder of
// its own and shows its window; what it publishes of its focused text is
// read over AT-SPI, and its caret is found on the screen where it blinks.
// A suite whose application is not installed is skipped.

#include "tests/Launch/DravelDesktopTest.h"

#include "Platform/atspi/AtspiAccessibility.h"
#include "Platform/process/ProcessLauncher.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel::testing {

class DravelInstalledApplicationTest : public DravelDesktopTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;
    bool startsTestApplication() const override { return false; }

    // The installed program's path, when it is installed.
    static std::optional<std::filesystem::path> installed(const std::string& program);

    // Starts `program` with `arguments` in a home folder of its own (set
    // apart from the program's) and waits until its window shows and has
    // the keyboard focus and a text element of it the accessibility focus.
    // `environment` adds to the application's environment.
    void launchApplication(const std::filesystem::path& program, std::vector<std::string> arguments,
                           std::vector<std::pair<std::string, std::string>> environment = {},
                           std::optional<std::filesystem::path> workingDirectory = std::nullopt);
    // The application's home folder.
    std::filesystem::path applicationHome() const { return home / "application"; }

    // The text of the element that has the accessibility focus now, and
    // its frame (root pixels).
    std::optional<std::string> focusedText();
    std::optional<platform::Rect> focusedFrame();
    // Whether the focused element reads `expected` (or, for `containing`,
    // holds it) within a few seconds.
    bool focusedTextReads(const std::string& expected);
    bool focusedTextContains(const std::string& expected);

    // The caret as the application draws it: the column of `area` (root
    // pixels) that blinks, with the rows it spans; none when nothing blinks.
    std::optional<CaretRect> blinkingCaret(const platform::Rect& area);

    std::shared_ptr<platform::RunningProcess> application;
    std::unique_ptr<platform::AtspiAccessibility> ax;

private:
    static std::shared_ptr<platform::RunningProcess>& windowManager();
    std::optional<platform::AXElement> focusedElementOfApplication();
};

}  // namespace dravel::testing
