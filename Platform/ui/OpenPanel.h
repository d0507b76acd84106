#pragma once

// The open panel: a modal choice of files. There is no file dialog here, so
// the panel answers from a responder that a test or a developer tool
// installs; without one, every run is cancelled.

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
    // File name extensions without the dot; empty allows any file.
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

    void setResponder(Responder responder) { responder_ = std::move(responder); }
    // Runs the panel modally: the responder's answer, else cancelled.
    OpenPanelResult runModal(const OpenPanelConfiguration& configuration);
    // How the panel was last configured, for tests.
    const std::optional<OpenPanelConfiguration>& lastConfiguration() const { return lastConfiguration_; }

private:
    Responder responder_;
    std::optional<OpenPanelConfiguration> lastConfiguration_;
};

}  // namespace dravel::platform::ui
