#pragma once

#include "Dravel/writing/macros/MacroEvaluating.h"
#include "Platform/foundation/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dravel {

// The running macro capture.
struct MacroCaptureSession {
    std::uint64_t focusChangeSequence = 0;  // of the field the capture opened in
    platform::Rect caretRect;               // screen coordinates, bottom-left origin
    std::string query;                      // as typed
    std::optional<MacroResult> result;      // the latest evaluation
    friend bool operator==(const MacroCaptureSession&, const MacroCaptureSession&) = default;
};

}  // namespace dravel
