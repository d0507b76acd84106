#pragma once

#include "Dravel/writing/emoji/EmojiEntry.h"
#include "Platform/foundation/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dravel {

// The open emoji capture.
struct EmojiCaptureSession {
    std::uint64_t focusChangeSequence = 0;  // of the field the capture opened in
    platform::Rect caretRect;               // screen coordinates, bottom-left origin
    std::string query;                      // without the leading ":"
    std::vector<EmojiMatch> matches;        // the list shown
    int selectedIndex = 0;                  // 0 after every change of the query
    friend bool operator==(const EmojiCaptureSession&, const EmojiCaptureSession&) = default;
};

}  // namespace dravel
