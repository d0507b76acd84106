#pragma once

// The screen-context records one session shares: the finished excerpt and
// the session for one focused field with the editing surface around it.

#include "Dravel/focus/FocusRecords.h"
#include "Platform/foundation/Uuid.h"

#include <string>

namespace dravel {

// The prompt-ready excerpt of on-screen text.
struct VisualContextExcerpt {
    std::string text;
    friend bool operator==(const VisualContextExcerpt&, const VisualContextExcerpt&) = default;
};

struct VisualContextSession {
    platform::Uuid id;  // a new random id for every session
    FocusedInputIdentity field;
    // The surface as last known; later captures may fill in what was missing.
    FocusedInputSessionIdentity surface;
    friend bool operator==(const VisualContextSession&, const VisualContextSession&) = default;
};

// Same process, bundle and focus change; page address and window title
// equal wherever both sides have one (a missing one never conflicts).
bool surfacesAreCompatible(const FocusedInputSessionIdentity& a, const FocusedInputSessionIdentity& b);

}  // namespace dravel
