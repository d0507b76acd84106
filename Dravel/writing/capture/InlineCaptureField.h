#pragma once

#include "Dravel/focus/FocusRecords.h"

namespace dravel {

// A macro or emoji capture opens only in a supported field that is not
// secure.
inline bool acceptsInlineCapture(const FocusSnapshot& snapshot) {
    return snapshot.capability.kind == FocusCapability::Kind::supported && snapshot.context &&
           !snapshot.context->isSecure;
}

}  // namespace dravel
