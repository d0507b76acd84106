#pragma once

#include "Dravel/settings/ShortcutBinding.h"
#include "Dravel/settings/SuggestionEnumerations.h"
#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/ui/Node.h"

#include <string>

namespace dravel {

// The Shortcuts pane: what one press of the accept-word key takes, the
// accept-word key, what accepts the whole suggestion, whether Tab leaves
// one-line fields, and the global on/off key. Each key row records through
// the window's key recorder and stores through the settings model, which
// keeps the shortcuts free of conflicts. At most one row records at a time.
struct ShortcutsPaneView {
    SettingsWindowServices& services;

    platform::ui::Node body() const;

    // The description under "Accept Entire Suggestion".
    static std::string acceptEntireSuggestionDescription(const FullAcceptanceShortcut& full,
                                                         const SuggestionShortcutBindingSettings& acceptWord,
                                                         AcceptanceGranularity granularity);
    // The description under "Tab Moves to Next Field".
    static std::string tabMovesToNextFieldDescription(const FullAcceptanceShortcut& full,
                                                      const SuggestionShortcutBindingSettings& acceptWord);
};

}  // namespace dravel
