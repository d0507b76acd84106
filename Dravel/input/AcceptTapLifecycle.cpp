#include "Dravel/input/AcceptTapLifecycle.h"


namespace dravel {

using PhaseKind = AcceptTapLifecycle::Phase::Kind;

AcceptTapLifecycle::Effect AcceptTapLifecycle::setReason(Reasons reason, bool active, bool permissionGranted) {
    if (active)
        reasons.insert(reason);
    else
        reasons.remove(reason);
    const std::uint64_t g = ++generation;
    const Phase old = phase;
    if (!reasons.isEmpty() && permissionGranted) {
        phase = Phase::intercepting();
        const bool reenable = old.kind == PhaseKind::parked || (old.kind == PhaseKind::lingering && !old.tapEnabled);
        return Effect::intercept(reenable);
    }
    switch (old.kind) {
        case PhaseKind::absent:
            return Effect::nothing();
        case PhaseKind::intercepting:
            phase = Phase::lingering(g, true);
            break;
        case PhaseKind::lingering:
            phase = Phase::lingering(g, old.tapEnabled);
            break;
        case PhaseKind::parked:
            phase = Phase::lingering(g, false);
            break;
    }
    return Effect::lingerCheck(g, lingerDuration);
}

AcceptTapLifecycle::Effect AcceptTapLifecycle::lingerExpired(std::uint64_t g, bool permissionGranted,
                                                            std::optional<platform::MonotonicTime> lastKeyDown,
                                                            platform::MonotonicTime now) {
    if (phase.kind != PhaseKind::lingering || phase.generation != g) return Effect::nothing();
    if (permissionGranted && !reasons.isEmpty()) return Effect::nothing();
    const bool t = phase.tapEnabled;
    if (!lastKeyDown) {
        phase = Phase::parked(g);
        return Effect::park(t, g, parkDuration);
    }
    const platform::Duration elapsed = now - *lastKeyDown;
    if (elapsed < platform::Duration::zero()) return Effect::lingerCheck(g, lingerDuration);
    const platform::Duration remaining = lingerDuration - elapsed;
    if (remaining > platform::Duration::zero()) return Effect::lingerCheck(g, remaining);
    phase = Phase::parked(g);
    return Effect::park(t, g, parkDuration);
}

AcceptTapLifecycle::Effect AcceptTapLifecycle::parkExpired(std::uint64_t g, bool permissionGranted) {
    if (phase.kind == PhaseKind::parked && phase.generation == g && (!permissionGranted || reasons.isEmpty())) {
        phase = Phase::absent();
        return Effect::invalidate();
    }
    return Effect::nothing();
}

}  // namespace dravel
