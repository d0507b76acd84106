#include "Dravel/session/DoubleTapAcceptanceState.h"

#include "Platform/foundation/Text.h"

namespace dravel {

namespace text = platform::text;

bool DoubleTapAcceptanceState::completesDoubleTap(const SessionToken& session, platform::MonotonicTime now) {
    const std::optional<PendingPress> pending = std::move(pendingPress);
    pendingPress.reset();
    if (!pending) return false;
    if (pending->session.generation != session.generation ||
        !text::canonicallyEquivalent(pending->session.fullText, session.fullText)) {
        return false;
    }
    const platform::Duration elapsed = now - pending->at;
    return elapsed >= platform::Duration::zero() && elapsed <= kWindow;
}

}  // namespace dravel
