#include "Dravel/input/AcceptTapLifecycle.h"

#include <cmath>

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
    return Effect::lingerCheck(g, lingerSeconds);
}

AcceptTapLifecycle::Effect AcceptTapLifecycle::lingerExpired(std::uint64_t g, bool permissionGranted,
                                                            std::optional<double> lastKeyDownUptime, double now) {
    if (phase.kind != PhaseKind::lingering || phase.generation != g) return Effect::nothing();
    if (permissionGranted && !reasons.isEmpty()) return Effect::nothing();
    const bool t = phase.tapEnabled;
    if (!lastKeyDownUptime) {
        phase = Phase::parked(g);
        return Effect::park(t, g, parkSeconds);
    }
    const double elapsed = now - *lastKeyDownUptime;
    if (std::isnan(elapsed) || elapsed < 0) return Effect::lingerCheck(g, lingerSeconds);
    const double remaining = lingerSeconds - elapsed;
    if (remaining > 0) return Effect::lingerCheck(g, remaining);
    phase = Phase::parked(g);
    return Effect::park(t, g, parkSeconds);
}

AcceptTapLifecycle::Effect AcceptTapLifecycle::parkExpired(std::uint64_t g, bool permissionGranted) {
    if (phase.kind == PhaseKind::parked && phase.generation == g && (!permissionGranted || reasons.isEmpty())) {
        phase = Phase::absent();
        return Effect::invalidate();
    }
    return Effect::nothing();
}

}  // namespace dravel
