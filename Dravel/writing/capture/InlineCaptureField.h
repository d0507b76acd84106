#pragma once

#include "Dravel/focus/FocusRecords.h"

namespace dravel {

// A macro or emoji capture opens only in a supported field that is not
// secure and no terminal's: a shell's "/" begins a path and its ":" is its
// own, and its Tab and Escape keys are the shell's.
inline bool acceptsInlineCapture(const FocusSnapshot& snapshot) {
    return snapshot.capability.kind == FocusCapability::Kind::supported && snapshot.context &&
           !snapshot.context->isSecure && !snapshot.context->isIntegratedTerminal;
}

}  // namespace dravel
