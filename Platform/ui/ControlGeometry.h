#pragma once

// Where a control draws its parts within its frame: the switch or check box
// of a toggle, the box of a picker beside its title, the segments of a
// segmented picker and the rows of a radio group. Drawing and pointer input
// both ask here, so that a click lands on what the person sees.

#include "Platform/ui/Node.h"

#include <cstddef>
#include <vector>

namespace dravel::platform::ui {

class TextMeasurer;

namespace ControlGeometry {

// The switch or check box of a toggle; a button-style toggle is its whole frame.
Rect toggleControl(const Node& toggle);
// The part of a picker that shows its options: its frame less a shown title.
Rect pickerControl(const Node& picker, TextMeasurer& measurer);

// What a focus ring goes around: the drawn control, not the room around it.
Rect focusRing(const Node& control, TextMeasurer& measurer);

// One option of a segmented picker or a radio group: the child it shows and
// where.
struct OptionArea {
    std::size_t child = 0;
    Rect rect;
};
// The options as drawn, in order; empty for pickers that show a menu.
std::vector<OptionArea> pickerOptions(const Node& picker, TextMeasurer& measurer);

}  // namespace ControlGeometry
}  // namespace dravel::platform::ui
