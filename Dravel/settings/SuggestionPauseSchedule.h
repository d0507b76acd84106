#pragma once

#include "Dravel/settings/SettingValue.h"
#include "Dravel/settings/SettingsChanges.h"
#include "Dravel/settings/SuggestionPauseState.h"

#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"

#include <optional>
#include <string>

namespace dravel {

class SuggestionSettingsStore;

// The settings model's temporary pause: the stored pause state, and the
// timer that clears a pause until an instant when that instant comes.
// Owned by the settings model and changed through its batches; every
// operation follows the model's change rule and writes the same key.
class SuggestionPauseSchedule {
public:
    SuggestionPauseSchedule(SettingsChanges& changes, const SuggestionSettingsStore& store, platform::RunLoop& runLoop,
                            const SuggestionCalendar& calendar);
    ~SuggestionPauseSchedule();
    SuggestionPauseSchedule(const SuggestionPauseSchedule&) = delete;
    SuggestionPauseSchedule& operator=(const SuggestionPauseSchedule&) = delete;

    const SettingValue<std::optional<SuggestionPauseState>>& pauseState() const { return pauseState_; }
    // The loaded value (see `SettingsChanges::load`); the caller reschedules.
    void apply(std::optional<SuggestionPauseState> state, bool announced);

    void pause(SuggestionPauseDuration duration);
    void clearPauseState();
    // Arms the timer for a running pause until an instant; clears one that
    // has ended; an indefinite pause needs no timer.
    void reschedulePauseExpiration();
    // In force now, whether or not its timer has cleared it yet.
    bool isTemporarilyPaused() const;
    std::optional<std::string> pauseStatusText() const;
    bool hasPauseExpirationTimer() const { return pauseExpirationTimer_.isActive(); }

private:
    using Batch = SettingsChanges::Batch;

    platform::WallTime now() const { return runLoop_.clock().wallNow(); }

    SettingValue<std::optional<SuggestionPauseState>> pauseState_;
    SettingsChanges& changes_;
    const SuggestionSettingsStore& store_;
    platform::RunLoop& runLoop_;
    const SuggestionCalendar& calendar_;
    platform::TimerHandle pauseExpirationTimer_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
