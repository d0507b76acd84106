#pragma once

#include "Dravel/settings/PerAppRules.h"
#include "Dravel/settings/SettingValue.h"
#include "Dravel/settings/SettingsChanges.h"
#include "Dravel/settings/ShortcutBinding.h"
#include "Dravel/settings/SuggestionSettingsData.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

class SuggestionSettingsStore;

// The three shortcut actions, in order.
enum class ShortcutAction { acceptWord, acceptEntireSuggestion, toggleGlimbo };
inline constexpr std::array kAllShortcutActions{ShortcutAction::acceptWord, ShortcutAction::acceptEntireSuggestion,
                                                ShortcutAction::toggleGlimbo};
std::string_view title(ShortcutAction action);  // "Accept Word", "Accept Entire Suggestion", "Toggle Dravel"

// The settings model's keyboard shortcuts: the accept-word key, what accepts
// the entire suggestion, the global toggle key, the per-application
// overrides of the accept keys, and whether Tab leaves one-line fields.
// Owned by the settings model and changed through its batches; every
// operation follows the model's change rule and writes the same keys.
class SuggestionShortcutSettingsModel {
public:
    SuggestionShortcutSettingsModel(SettingsChanges& changes, const SuggestionSettingsStore& store);
    SuggestionShortcutSettingsModel(const SuggestionShortcutSettingsModel&) = delete;
    SuggestionShortcutSettingsModel& operator=(const SuggestionShortcutSettingsModel&) = delete;

    const SettingValue<SuggestionShortcutBindingSettings>& acceptanceBinding() const { return acceptanceBinding_; }
    const SettingValue<FullAcceptanceShortcut>& fullAcceptanceShortcut() const { return fullAcceptanceShortcut_; }
    const SettingValue<SuggestionShortcutBindingSettings>& globalToggleBinding() const { return globalToggleBinding_; }
    const SettingValue<std::vector<PerAppShortcutOverride>>& perAppShortcutOverrides() const {
        return perAppShortcutOverrides_;
    }
    const SettingValue<bool>& tabLeavesSingleLineFields() const { return tabLeavesSingleLineFields_; }

    // The loaded section, stored in declaration order (see `SettingsChanges::load`).
    void apply(const SuggestionShortcutSettings& shortcuts, bool announced);
    SuggestionShortcutSettings settingsData() const;

    // ---- Global bindings: the accept pair never shares a key combination ----
    void setAcceptanceBinding(const SuggestionShortcutBindingSettings& binding);
    void resetAcceptanceBinding();
    void clearAcceptanceBinding();
    void setFullAcceptanceBinding(const SuggestionShortcutBindingSettings& binding);
    void resetFullAcceptanceShortcut();
    void clearFullAcceptanceShortcut();
    void useDoubleTapForFullAcceptance();
    void setGlobalToggleBinding(const SuggestionShortcutBindingSettings& binding);
    void setTabLeavesSingleLineFields(bool value);

    bool isAcceptanceBindingDefault() const;
    bool isFullAcceptanceShortcutDefault() const;
    std::optional<SuggestionShortcutBindingSettings> assignedAcceptanceBinding() const;

    // ---- Effective bindings in one application (its override, else the global one) ----
    SuggestionShortcutBindingSettings acceptanceBinding(const std::optional<std::string>& bundleIdentifier) const;
    SuggestionShortcutBindingSettings fullAcceptanceBinding(const std::optional<std::string>& bundleIdentifier) const;
    std::string fullAcceptanceLabel(const std::optional<std::string>& bundleIdentifier) const;
    // The label of the key that accepts there: the accept-word key's, else
    // the full-acceptance key's; absent when neither is assigned.
    std::optional<std::string> acceptanceKeyLabel(const std::optional<std::string>& bundleIdentifier) const;
    std::optional<std::string> conflictingShortcutTitle(std::uint16_t keyCode, ShortcutModifierMask modifiers,
                                                        ShortcutAction action) const;

    // ---- Per-application overrides --------------------------------------------
    std::optional<PerAppShortcutOverride> perAppShortcutOverride(const std::string& bundleIdentifier) const;
    std::optional<PerAppShortcutOverride> makePerAppShortcutOverride(const std::string& bundleIdentifier,
                                                                     const std::string& displayName) const;
    void upsertPerAppShortcutOverride(const PerAppShortcutOverride& entry);
    void clearPerAppShortcutBinding(const std::string& bundleIdentifier, PerAppShortcutKeyPath keyPath);
    void removePerAppShortcutOverride(const std::optional<std::string>& bundleIdentifier);

private:
    using Batch = SettingsChanges::Batch;

    void applyAcceptPair(SuggestionShortcutBindingSettings acceptance, FullAcceptanceShortcut full);
    void setPerAppShortcutOverrides(std::vector<PerAppShortcutOverride> overrides);

    SettingValue<SuggestionShortcutBindingSettings> acceptanceBinding_;
    SettingValue<FullAcceptanceShortcut> fullAcceptanceShortcut_;
    SettingValue<SuggestionShortcutBindingSettings> globalToggleBinding_;
    SettingValue<std::vector<PerAppShortcutOverride>> perAppShortcutOverrides_;
    SettingValue<bool> tabLeavesSingleLineFields_;

    SettingsChanges& changes_;
    const SuggestionSettingsStore& store_;
};

}  // namespace dravel
