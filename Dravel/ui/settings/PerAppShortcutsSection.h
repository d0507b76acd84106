#pragma once

#include "Dravel/base/ApplicationBundleMetadata.h"
#include "Dravel/settings/ShortcutBinding.h"

#include "Platform/ui/Node.h"
#include "Platform/workspace/Workspace.h"

#include <optional>
#include <functional>
#include <string>
#include <vector>

namespace dravel::platform::ui {
class OpenPanel;
}  // namespace dravel::platform::ui

namespace dravel {

class SuggestionShortcutSettingsModel;
struct SettingsWindowServices;

// The two accept actions an application can override.
enum class PerAppShortcutAction { acceptWord, acceptEntireSuggestion };

// The one per-app key row whose recorder is active.
struct RecordingTarget {
    std::string bundleIdentifier;
    PerAppShortcutAction action = PerAppShortcutAction::acceptWord;
    friend bool operator==(const RecordingTarget&, const RecordingTarget&) = default;
};

// The Apps pane's "Per-App Shortcuts" section: one card per application
// with its own accept keys, where each action inherits the global key,
// uses a key of its own or is disabled there; and "Add App…". At most one
// row of all cards records a key at a time (`recordingTarget`).
struct PerAppShortcutsSection {
    SettingsWindowServices& services;
    platform::ui::Binding<std::optional<RecordingTarget>> recordingTarget;

    platform::ui::Node body() const;

    static std::string title(PerAppShortcutAction action);
    // The action's title for the conflict among the other shortcuts, if
    // the key (K, M) may not be used for `action` in the application.
    static std::optional<std::string> conflictTitle(const SuggestionShortcutSettingsModel& model,
                                                    const std::string& bundleIdentifier, PerAppShortcutAction action,
                                                    std::uint16_t keyCode, ShortcutModifierMask modifiers);
    // Stores (K, M, L) as the application's key for `action` (an unassigned
    // key drops its modifiers); nothing for a blank identifier.
    static void storeKey(SuggestionShortcutSettingsModel& model, const std::string& bundleIdentifier,
                         const std::string& displayName, PerAppShortcutAction action,
                         const SuggestionShortcutBindingSettings& binding);

    // The icon of the installed application with this identifier, else the
    // generic application icon.
    static platform::ApplicationIcon applicationIcon(const platform::Workspace& workspace,
                                                     const std::string& bundleIdentifier);
    // Begins an open panel for application bundles (several at once,
    // starting in "/Applications") and hands `chosen` the chosen ones once it
    // closes, in the panel's order; a cancelled panel gives none, an
    // unreadable bundle is skipped.
    static void chooseApplications(platform::ui::OpenPanel* panel, const std::string& prompt,
                                   const std::string& message,
                                   std::function<void(const std::vector<ApplicationBundleMetadata>&)> chosen);
};

}  // namespace dravel
