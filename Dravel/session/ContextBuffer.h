#pragma once

#include "Dravel/focus/FocusedInputContext.h"

#include <cstdint>
#include <optional>

namespace dravel {

// Two session identities match when process, bundle and focus episode are
// equal, and page address and window title are equal where both sides have
// one (a missing one matches any).
bool identitiesMatch(const FocusedInputSessionIdentity& a, const FocusedInputSessionIdentity& b);

// Turns focus snapshots into contexts stamped with a generation number that
// moves forward whenever the field's session or the text around the caret
// changes. Main thread.
class ContextBuffer {
public:
    ContextBuffer() = default;
    ContextBuffer(const ContextBuffer&) = delete;
    ContextBuffer& operator=(const ContextBuffer&) = delete;

    FocusedInputContext update(const FocusedInputSnapshot& snapshot);
    // The same for a snapshot the caller no longer needs.
    FocusedInputContext update(FocusedInputSnapshot&& snapshot);
    // Forgets the last field state and makes every earlier generation stale.
    void reset();

    const std::optional<FocusedInputContext>& currentContext() const { return currentContext_; }
    const std::optional<FocusedInputSessionIdentity>& lastSessionIdentity() const { return lastSessionIdentity_; }
    std::uint64_t nextGeneration() const { return nextGeneration_; }

private:
    // Moves the generation on when the session or the text state differs
    // from the current context's.
    void advanceGeneration(const FocusedInputSnapshot& snapshot);

    std::optional<FocusedInputContext> currentContext_;
    std::optional<FocusedInputSessionIdentity> lastSessionIdentity_;
    std::uint64_t nextGeneration_ = 0;
};

}  // namespace dravel
