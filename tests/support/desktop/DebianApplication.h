#pragma once

// A real application from Debian that the desktop tests type into where our
// own test applications cannot show a fault: Firefox showing a page of
// fields (a one-line input, a text area and a `contenteditable` element,
// each named by its `aria-label`), LibreOffice Writer with a new document.
// Each starts on the accessible desktop with a profile of its own, and its
// focused text is read through AT-SPI as any assistive technology reads it.

#include "Platform/foundation/Geometry.h"
#include "Platform/process/ProcessLauncher.h"
#include "tests/support/desktop/TextFieldsApp.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;

namespace dravel::testing {

class DebianApplication {
public:
    // Whether the application's package is installed.
    static bool firefoxInstalled();
    static bool writerInstalled();
    // Started and showing the page (an HTML document) or a new document;
    // null when it did not come up in time. A person clicks where they type.
    static std::unique_ptr<DebianApplication> firefox(platform::ProcessLaunching& launcher, const std::string& page);
    static std::unique_ptr<DebianApplication> writer(platform::ProcessLaunching& launcher);
    // Ends the application with every process it started, and removes its
    // profile.
    ~DebianApplication();

    std::int32_t processIdentifier() const { return process_->processIdentifier(); }
    // What the application wrote to its standard error so far.
    std::string errors() const;

    // The root-window pixels of the element whose name is `name`, when the
    // application publishes it.
    std::optional<platform::Rect> elementNamed(const std::string& name);
    // The root-window pixels of the application's first window.
    std::optional<platform::Rect> window();
    // The root-window pixels of the first element of the role (AT-SPI's
    // name of it, as "document text") shown, when the application publishes
    // one.
    std::optional<platform::Rect> elementOfRole(const std::string& role);
    // The focused text element's text, as the application publishes it.
    std::optional<std::string> focusedText();
    // The caret of the focused text element in root-window pixels: the right
    // edge of the character before it (the left edge of the first one at the
    // start), as the application places its characters on the display.
    std::optional<CaretRect> focusedCaret();

private:
    DebianApplication() = default;
    // Where the application's own screen coordinates stand off the display:
    // LibreOffice counts them from where its window was made.
    platform::Point displacement();
    // The extents of the first shown element that `matches`.
    std::optional<platform::Rect> shownElement(const std::function<bool(AtspiAccessible*)>& matches);
    // The focused editable text element, a new reference, or null.
    AtspiAccessible* focusedElement();
    // The processes of the application: the one that publishes its tree,
    // once known.
    std::vector<int> processes();

    // Launched with its standard error kept.
    bool launch(platform::ProcessLaunching& launcher, platform::ProcessRequest request);

    std::filesystem::path profile_;
    // Written on the launcher's reader thread, which may outlive this.
    struct Output {
        std::mutex mutex;
        std::string errors;
    };
    std::shared_ptr<Output> output_ = std::make_shared<Output>();
    std::shared_ptr<platform::RunningProcess> process_;
    bool placesItsWindowStale_ = false;
    std::vector<int> published_;
    AtspiAccessible* lastFocused_ = nullptr;
};

}  // namespace dravel::testing
