#pragma once

#include "Dravel/settings/ShortcutBinding.h"
#include "Dravel/settings/SuggestionSettingsModel.h"

#include "Platform/ui/Node.h"

#include <functional>
#include <memory>
#include <string>

namespace dravel::platform {
class RunLoop;
}

namespace dravel {

class LocalKeyEventMonitors;
class SuggestionSettingsModel;
class SystemInlinePredictionMonitor;

// The keybind step: the accept-word, accept-everything and on/off keys, each
// changeable (one row records at a time), resettable and clearable, with a
// warning while the system's own inline predictions (also taken by Tab) are
// on. Every change goes straight to the settings model.
struct WelcomeKeybindStepView {
    SuggestionSettingsModel& suggestionSettings;
    // The welcome window's key events, for the recorder.
    LocalKeyEventMonitors& keyMonitors;
    platform::RunLoop& runLoop;
    // A new monitor of the system's inline predictions each time the step shows.
    std::function<std::unique_ptr<SystemInlinePredictionMonitor>()> makeInlinePredictionMonitor;
    std::function<void()> openKeyboardSettings;

    static std::string rowIdentifier(ShortcutAction action);
    // The key-cap label of "Accept entire suggestion".
    static std::string fullAcceptanceLabel(const FullAcceptanceShortcut& full,
                                           const SuggestionShortcutBindingSettings& acceptWord);

    platform::ui::Node body() const;
};

}  // namespace dravel
