#pragma once

#include "Platform/ui/Node.h"

#include <filesystem>

namespace dravel::platform {
class Workspace;
namespace ui {
class OpenPanel;
}  // namespace ui
}  // namespace dravel::platform

namespace dravel {

class TypingHistoryStore;

// The "Typing History" section of the context pane: the use and record
// switches, the applications kept out of the recording, the status line with
// the store's message, and "Exclude an App…", "Import Cotypist Export…" and
// "Delete All…" (after a confirmation). Everything shown is read from the
// store on each evaluation; the only state of its own is whether the delete
// confirmation is open.
struct TypingHistorySectionView {
    static constexpr const char* excludePanelTitle = "Don't Record in an App";
    static constexpr const char* importPanelTitle = "Import Cotypist Export";
    static constexpr const char* importPanelMessage = "Choose user_inputs.json from your Cotypist export.";

    TypingHistoryStore& store;
    // Where excluded applications are found by bundle identifier (their
    // names), and the panel in which the user picks files; either may be
    // missing, and then names are bundle identifiers and nothing is picked.
    platform::Workspace* workspace = nullptr;
    platform::ui::OpenPanel* openPanel = nullptr;
    // Where the import panel starts (the home folder, where an export is
    // unpacked); empty: where the panel last was.
    std::filesystem::path importFolder;

    platform::ui::Node body() const;
};

}  // namespace dravel
