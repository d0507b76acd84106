#pragma once

// Whether work ahead of the host may run: the settings in force, the
// development switches kept in the user defaults, and the field.

#include "Dravel/focus/FocusTrackingModel.h"
#include "Dravel/settings/SuggestionSettingsSnapshot.h"
#include "Platform/defaults/UserDefaults.h"

namespace dravel {

class WorkAheadPolicy {
public:
    explicit WorkAheadPolicy(platform::UserDefaults& userDefaults) : userDefaults_(userDefaults) {}

    void useSettings(const SuggestionSettingsSnapshot& settings) { settings_ = settings; }
    const SuggestionSettingsSnapshot& settings() const { return settings_; }

    // A remote endpoint gets no request the user did not wait for.
    bool engineWorksAhead() const { return settings_.selectedEngine != SuggestionEngineKind::openAICompatible; }
    // The development switch of all speculative requests.
    bool speculativePrefetchDisabled() const;
    // The development switch of the anchor prefetch.
    bool continuationPrefetchDisabled() const;
    // Whether a running generation may outlive the characters typed after it.
    bool predictsWhileTyping() const;
    // A secure field (the one the work is for or the one focused now) or a
    // focus whose read is not supported: nothing may reach the engine.
    static bool fieldForbids(const FocusedInputSnapshot& field, const FocusSnapshot& current);

private:
    platform::UserDefaults& userDefaults_;
    SuggestionSettingsSnapshot settings_;
};

}  // namespace dravel
