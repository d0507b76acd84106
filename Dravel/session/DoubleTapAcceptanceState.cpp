#include "Dravel/session/DoubleTapAcceptanceState.h"

#include "Platform/foundation/Text.h"

namespace dravel {

namespace text = platform::text;

bool DoubleTapAcceptanceState::completesDoubleTap(const SessionToken& session, double uptime) {
    const std::optional<PendingPress> pending = std::move(pendingPress);
    pendingPress.reset();
    if (!pending) return false;
    if (pending->session.generation != session.generation ||
        !text::canonicallyEquivalent(pending->session.fullText, session.fullText)) {
        return false;
    }
    const double elapsed = uptime - pending->uptime;
    return elapsed >= 0 && elapsed <= kWindowSeconds;
}

}  // namespace dravel
