#pragma once

// The open panel: a choice of files or folders that the user makes in a
// dialog of the desktop's, while the program goes on. The panel is begun
// with its configuration and tells what the user chose once the dialog
// closes, on the main thread. Until then the caller changes nothing, as
// with a modal panel; unlike one, the main thread is never held.
//
// This base panel has no dialog: it answers at once from a responder that
// a test or a developer tool installs (without one, every run is
// cancelled). The real desktop's panel shows the desktop's own dialog.

#include "Platform/runloop/OnceCallback.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravel::platform::ui {

struct OpenPanelConfiguration {
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    // File name extensions without the dot; empty allows any file. "app"
    // stands for the platform's applications.
    std::vector<std::string> allowedExtensions;
    std::string title;    // the panel's title
    std::string prompt;   // the confirming button's title
    std::string message;  // the text above the file list
    std::filesystem::path directory;  // where the panel starts; empty: where it last was
};

struct OpenPanelResult {
    bool confirmed = false;  // the OK response
    std::vector<std::filesystem::path> urls;
};

class OpenPanel {
public:
    using Responder = std::function<OpenPanelResult(const OpenPanelConfiguration&)>;
    using Completion = OnceCallback<void(OpenPanelResult)>;

    virtual ~OpenPanel() = default;

    // Shows the panel; `completion` runs on the main thread once it has
    // closed, with the user's choice (here: at once, with the responder's
    // answer, else cancelled). A panel begun while another of this program's
    // is open is cancelled at once.
    virtual void begin(const OpenPanelConfiguration& configuration, Completion completion);

    void setResponder(Responder responder) { responder_ = std::move(responder); }
    // How the panel was last configured, for tests.
    const std::optional<OpenPanelConfiguration>& lastConfiguration() const { return lastConfiguration_; }

protected:
    void noteConfiguration(const OpenPanelConfiguration& configuration) { lastConfiguration_ = configuration; }

private:
    Responder responder_;
    std::optional<OpenPanelConfiguration> lastConfiguration_;
};

}  // namespace dravel::platform::ui
