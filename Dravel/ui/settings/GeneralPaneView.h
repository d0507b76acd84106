#pragma once

#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/ui/Node.h"

namespace dravel {

// The General pane: the master switch and Open at Login, the context
// sources, how eagerly suggestions come, inline macros, the welcome guide and
// the reset of every setting (confirmed first; the confirmation names the
// endpoint API key that the reset deletes, and a failed deletion is reported).
struct GeneralPaneView {
    static constexpr const char* resetTitle = "Reset all settings to their defaults?";
    static constexpr const char* resetMessage =
        "Every Dravel setting returns to its original default, and the endpoint API key saved in the Keychain is "
        "deleted. This can't be undone.";
    static constexpr const char* keyNotDeletedTitle = "Settings were reset, but the endpoint API key was not deleted";

    SettingsWindowServices& services;

    platform::ui::Node body() const;
};

}  // namespace dravel
