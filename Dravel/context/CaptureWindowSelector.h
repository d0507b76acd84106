#pragma once

// Chooses the window to capture among a process's on-screen windows: the
// frontmost one that holds the focus point, else the frontmost active one,
// else the frontmost of all. "Frontmost" follows the window list's order;
// a window missing from the list loses to any listed one.

#include "Platform/foundation/Geometry.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace dravel {

class CaptureWindowSelector {
public:
    CaptureWindowSelector() = delete;

    struct Candidate {
        std::uint32_t id = 0;
        platform::Rect frame;  // display space
        bool isActive = false;
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    // `windowOrder`: window numbers, frontmost first. `focusPoint`: display
    // space.
    static std::optional<std::uint32_t> selectWindowID(const std::vector<Candidate>& candidates,
                                                       const std::vector<std::uint32_t>& windowOrder,
                                                       platform::Point focusPoint);

    static std::optional<Candidate> frontmost(const std::vector<Candidate>& candidates,
                                              const std::unordered_map<std::uint32_t, std::int64_t>& positions);
};

}  // namespace dravel
