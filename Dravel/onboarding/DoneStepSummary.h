#pragma once

#include "Dravel/models/ModelDownloadState.h"
#include "Dravel/settings/ShortcutBinding.h"

#include <optional>
#include <string>

namespace dravel {

// What the last step of the welcome flow says: which keys accept a
// suggestion, and how the planned model's download stands.
struct DoneStepSummary {
    // The line under the title, with the accept-word key W and the
    // full-acceptance shortcut F: both keys when both accept, the one that
    // accepts when only one does, and a pointer to Settings when none does.
    static std::string acceptKeySentence(const SuggestionShortcutBindingSettings& acceptWord,
                                         const FullAcceptanceShortcut& fullAcceptance);

    struct ModelStatus {
        enum class Kind { downloading, paused, ready, failed, notDownloaded };
        Kind kind = Kind::downloading;
        std::string text;
        bool showsSpinner = false;
        friend bool operator==(const ModelStatus&, const ModelStatus&) = default;
    };
    // The status line under the showcase; none when there is nothing to say.
    // A failed download is shown with its message, so it can be retried; a
    // planned model nobody asked to fetch yet is said to be missing, so it
    // can be fetched from here.
    static std::optional<ModelStatus> modelStatus(const std::optional<ModelDownloadState>& state);
    // The title: "You're all set", unless the planned model failed to download.
    static std::string title(const std::optional<ModelDownloadState>& state);
};

}  // namespace dravel
