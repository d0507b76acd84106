#pragma once

#include "Dravel/input/ApplicationActivation.h"
#include "Platform/power/Power.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/Lifetime.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// The names of the system's Keyboard controls that the instruction names.
struct KeyboardSettingNames {
    std::string sectionName = "Text Input";
    std::string buttonName = "Edit…";
    std::string settingName = "Show inline predictive text";
    friend bool operator==(const KeyboardSettingNames&, const KeyboardSettingNames&) = default;
};

// Looks a key up in the Keyboard settings' own translations for the user's
// languages; none when there is no entry (or no such bundle).
using KeyboardSettingsLookup = std::function<std::optional<std::string>(std::string_view key)>;

// Whether the system's own inline predictions are on, re-read on each
// activation and on demand.
class SystemInlinePredictionMonitor {
public:
    static constexpr std::string_view keyboardSettingsURL =
        "x-apple.systempreferences:com.apple.Keyboard-Settings.extension";

    SystemInlinePredictionMonitor(std::function<bool()> readIsEnabled,
                                  const ObserveApplicationActivation& observeActivation);
    // Reads the spell checker's switch.
    SystemInlinePredictionMonitor(const platform::InlinePredictionSetting& setting,
                                  const ObserveApplicationActivation& observeActivation);
    ~SystemInlinePredictionMonitor();

    bool isEnabled() const { return enabled_.get(); }
    platform::Published<bool>& isEnabledPublisher() { return enabled_; }
    void refresh();

    // The names resolved through the lookup: a non-empty translation, else
    // the English key.
    static KeyboardSettingNames resolveSettingNames(const KeyboardSettingsLookup& lookup);
    // Resolved once, on first use, with the lookup installed before then
    // (none: the English names).
    static const KeyboardSettingNames& settingNames();
    static void setSettingsLookup(KeyboardSettingsLookup lookup);
    static std::string disableInstructions(const KeyboardSettingNames& names);

private:
    std::function<bool()> readIsEnabled_;
    platform::Published<bool> enabled_;
    platform::Subscription activationObserver_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
