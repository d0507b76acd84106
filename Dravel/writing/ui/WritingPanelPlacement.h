#pragma once

#include "Dravel/overlay/NonActivatingPanel.h"
#include "Platform/foundation/Geometry.h"
#include "Platform/ui/UIRuntime.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace dravel {

// Where the writing aids' floating panels (the emoji ribbon and the macro
// preview) go: just below the caret, else just above it, kept inside the
// visible frame of the caret's screen. All rectangles in screen coordinates,
// y growing upward.
struct WritingPanelPlacement {
    static constexpr double caretGap = 6;
    static constexpr int windowLevel = 27;
    static constexpr unsigned collectionBehavior = 321;
    static constexpr double emojiRibbonHeight = 62;

    // The frame of a panel of `size` for the caret `caretRect`; the size is
    // never changed. A panel wider than the frame sticks out on the right.
    static Rect anchoredPanelFrame(const Rect& caretRect, platform::Size size, const Rect& visibleFrame);
    // The visible frame of the screen that holds the caret, else of the main
    // (first) screen, else 800 x 600 at the origin.
    static Rect visibleFrame(const std::vector<DisplayScreen>& screens, const Rect& caretRect);
    // The emoji ribbon's width for n matches: eight 30-point cells at most,
    // 2-point gaps, 8 points of padding each side, never below 132.
    static double emojiRibbonWidth(std::size_t matchCount);
    // The smallest rectangle with whole-number coordinates around `r`.
    static Rect integral(const Rect& r);

    // A borderless, see-through panel with a shadow at the writing panels'
    // level that takes clicks; `frame` is its first frame.
    static std::shared_ptr<NonActivatingPanel> makePanel(platform::ui::UIRuntime& runtime, const Rect& frame);
};

}  // namespace dravel
