#pragma once

// The coordinator's single door to the overlay: hides blank suggestions,
// leaves an identical visible presentation alone and otherwise asks the
// overlay to show; also tells whether the caret drifted away from a
// visible suggestion. Main thread.

#include <optional>
#include <string>

#include "Dravel/overlay/OverlayGeometry.h"

namespace dravel {

struct SuggestionOverlayPresenter {
    SuggestionOverlayControlling* overlayController = nullptr;

    // False when an identical visible presentation was left alone; true when
    // the overlay was asked to hide or to show.
    bool present(const std::string& text, const SuggestionOverlayGeometry& geometry,
                 const OverlayState& currentState) const;

    struct Drift {
        bool moved = false;
        double dx = 0;
    };
    static Drift caretDrift(const SuggestionOverlayGeometry& geometry, double x, double y,
                            std::optional<double> millisecondsSinceInput);
};

}  // namespace dravel
