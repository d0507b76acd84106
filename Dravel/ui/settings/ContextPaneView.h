#pragma once

#include "Dravel/settings/SuggestionEnumerations.h"
#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/ui/Node.h"

#include <cstddef>
#include <string>

namespace dravel {

// The Context pane: a live field in which completions appear as in any
// other application's field (it is the one element of the program's own
// windows that focus tracking follows), the extended-context notes with
// their counter and "Clear", how the notes are used, and the typing-history
// section. It runs no completion code and keeps no state of its own.
struct ContextPaneView {
    static constexpr std::size_t notesLimit = 1200;
    static constexpr std::size_t notesWarningCount = 1080;
    static constexpr const char* livePreviewIdentifier = "com.dravel.settings.context.live-preview";

    SettingsWindowServices& services;

    platform::ui::Node body() const;

    // "<n> / 1200 characters", counted in user-perceived characters.
    static std::string counterText(std::size_t characters);
    // The engine's name under the live field, and the privacy note below it.
    static std::string engineName(SuggestionEngineKind engine);
    static std::string privacyNote(SuggestionEngineKind engine);
};

}  // namespace dravel
