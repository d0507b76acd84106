#pragma once

#include "Dravel/settings/PerAppRules.h"
#include "Dravel/settings/SettingValue.h"
#include "Dravel/settings/SettingsChanges.h"

#include <optional>
#include <string>
#include <vector>

namespace dravel {

class SuggestionSettingsStore;

// The settings model's list of applications in which suggestions are off,
// kept trimmed, unique and in the application-list order. Owned by the
// settings model and changed through its batches; every operation follows
// the model's change rule and writes the same key.
class DisabledApplicationSettings {
public:
    DisabledApplicationSettings(SettingsChanges& changes, const SuggestionSettingsStore& store);
    DisabledApplicationSettings(const DisabledApplicationSettings&) = delete;
    DisabledApplicationSettings& operator=(const DisabledApplicationSettings&) = delete;

    const SettingValue<std::vector<DisabledApplicationRule>>& disabledAppRules() const { return disabledAppRules_; }
    // The loaded list (see `SettingsChanges::load`).
    void apply(std::vector<DisabledApplicationRule> rules, bool announced);

    // Listed under its trimmed identifier; never for an absent or blank one.
    bool isApplicationDisabled(const std::optional<std::string>& bundleIdentifier) const;
    void addDisabledApplication(const std::string& bundleIdentifier, const std::string& displayName);
    void removeDisabledApplication(const std::optional<std::string>& bundleIdentifier);

private:
    void setDisabledAppRules(std::vector<DisabledApplicationRule> rules);

    SettingValue<std::vector<DisabledApplicationRule>> disabledAppRules_;
    SettingsChanges& changes_;
    const SuggestionSettingsStore& store_;
};

}  // namespace dravel
