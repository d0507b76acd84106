#include "Dravel/session/DoubleTapAcceptanceState.h"

#include "Dravel/session/SuggestionTextSupport.h"

namespace dravel {

bool DoubleTapAcceptanceState::completesDoubleTap(const SessionToken& session, double uptime) {
    const std::optional<PendingPress> pending = std::move(pendingPress);
    pendingPress.reset();
    if (!pending) return false;
    if (pending->session.generation != session.generation ||
        !suggestion_text::textsEqual(pending->session.fullText, session.fullText)) {
        return false;
    }
    const double elapsed = uptime - pending->uptime;
    return elapsed >= 0 && elapsed <= kWindowSeconds;
}

}  // namespace dravel
