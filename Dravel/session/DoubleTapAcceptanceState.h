#pragma once

#include "Dravel/session/ActiveSuggestionSession.h"
#include "Platform/runloop/Clock.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace dravel {

// A second press of the accept key within 0.3 seconds of a press that took
// only the next chunk accepts the rest of the suggestion.
struct DoubleTapAcceptanceState {
    static constexpr platform::Duration kWindow = std::chrono::milliseconds(300);

    // Which suggestion a press belonged to.
    struct SessionToken {
        std::uint64_t generation = 0;
        std::string fullText;
        static SessionToken of(const ActiveSuggestionSession& session) {
            return {session.baseContext.generation, session.fullText};
        }
        friend bool operator==(const SessionToken&, const SessionToken&) = default;
    };

    struct PendingPress {
        SessionToken session;
        platform::MonotonicTime at;
        friend bool operator==(const PendingPress&, const PendingPress&) = default;
    };

    std::optional<PendingPress> pendingPress;

    // True when a pending press of the same suggestion lies 0 to 0.3 seconds
    // back. Always clears the pending press.
    bool completesDoubleTap(const SessionToken& session, platform::MonotonicTime now);
    void recordPress(SessionToken session, platform::MonotonicTime at) {
        pendingPress = PendingPress{std::move(session), at};
    }
    void clear() { pendingPress.reset(); }

    friend bool operator==(const DoubleTapAcceptanceState&, const DoubleTapAcceptanceState&) = default;
};

}  // namespace dravel
