#include "Dravel/settings/SuggestionPauseSchedule.h"

#include "Dravel/settings/SuggestionSettingsStore.h"

#include <chrono>

namespace dravel {

SuggestionPauseSchedule::SuggestionPauseSchedule(SettingsChanges& changes, const SuggestionSettingsStore& store,
                                                 platform::RunLoop& runLoop, const SuggestionCalendar& calendar)
    : changes_(changes), store_(store), runLoop_(runLoop), calendar_(calendar) {}

SuggestionPauseSchedule::~SuggestionPauseSchedule() {
    lifetime_.invalidate();
    pauseExpirationTimer_.cancel();
}

void SuggestionPauseSchedule::apply(std::optional<SuggestionPauseState> state, bool announced) {
    changes_.load(pauseState_, std::move(state), announced);
}

void SuggestionPauseSchedule::pause(SuggestionPauseDuration duration) {
    Batch batch(changes_);
    const SuggestionPauseState state = dravel::pauseState(duration, now(), calendar_);
    if (!changes_.change(pauseState_, std::optional<SuggestionPauseState>(state),
                         [&] { store_.savePauseState(pauseState_.get()); })) {
        return;
    }
    reschedulePauseExpiration();
}

void SuggestionPauseSchedule::clearPauseState() {
    Batch batch(changes_);
    pauseExpirationTimer_.cancel();
    changes_.change(pauseState_, std::optional<SuggestionPauseState>(), [&] { store_.savePauseState(std::nullopt); });
}

void SuggestionPauseSchedule::reschedulePauseExpiration() {
    Batch batch(changes_);
    pauseExpirationTimer_.cancel();
    const auto& pause = pauseState_.get();
    if (!pause || pause->isIndefinite()) return;
    const double endSeconds = *pause->untilSeconds();
    const platform::WallTime current = now();
    if (!(endSeconds > secondsSinceReferenceDate(current))) {
        clearPauseState();
        return;
    }
    // Rounded up, so the timer never fires before the end.
    const auto remaining = std::chrono::duration<double>(endSeconds - secondsSinceReferenceDate(current));
    const auto delay = std::chrono::ceil<platform::Duration>(remaining);
    pauseExpirationTimer_ =
        runLoop_.postAfter(delay, lifetime_, [this] { runLoop_.post(lifetime_, [this] { clearPauseState(); }); });
}

bool SuggestionPauseSchedule::isTemporarilyPaused() const { return isPauseInForce(pauseState_.get(), now()); }

std::optional<std::string> SuggestionPauseSchedule::pauseStatusText() const {
    const auto& pause = pauseState_.get();
    if (!pause) return std::nullopt;
    return pause->statusText(now(), calendar_);
}

}  // namespace dravel
