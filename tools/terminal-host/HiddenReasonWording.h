#pragma once

#include <string>
#include <string_view>

namespace dravel::terminal {

// The overlay's reason for hiding the ghost text, in the status line's plain
// words: without the "Overlay hidden because" that the status line's own
// label already says, and without the suggestion pipeline's terms.
class HiddenReasonWording {
public:
    HiddenReasonWording() = delete;
    static std::string plain(std::string_view reason);
};

}  // namespace dravel::terminal
