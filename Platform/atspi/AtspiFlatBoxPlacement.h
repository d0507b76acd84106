#pragma once

#include "Platform/accessibility/AXValue.h"
#include "Platform/atspi/AtspiCallGuard.h"
#include "Platform/foundation/Geometry.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>

typedef struct _AtspiAccessible AtspiAccessible;

namespace dravel::platform {

class AtspiTextView;

// A character's box as a toolkit answered it, before anything is made of
// it: a size may be negative.
struct AtspiToolkitBox {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const AtspiToolkitBox&, const AtspiToolkitBox&) = default;
};

// KDE Frameworks' text editor (KTextEditor: KWrite, Kate, KDevelop) answers
// for its characters boxes that Qt passes on as they come: flat, their size
// the step to the next character on the same line (no height), and counted
// from the left edge of the border beside the view (line numbers, marks,
// folding) instead of from the view. The box of a line's last character
// measures to a place past the line that does not exist, so its size is
// negative; its corner is right all the same. A character out of view
// comes as an empty box at the view's corner, which tells nothing.
//
// Where such a view draws a character: its box moved left by the width of
// the border that ends where the view begins, one line high. The line's
// height is the step between the character's line and a neighbouring line
// of the text; a text of one line shows none, and then it is the line of
// the desktop's fixed-width face (the editor's own unless its user chose
// another) at the size its characters advance by, as Qt rounds it.
//
// Main thread, like the requests it makes through the call guard.
class AtspiFlatBoxPlacement {
public:
    explicit AtspiFlatBoxPlacement(AtspiCallGuard& guard) : guard_(guard) {}
    ~AtspiFlatBoxPlacement();
    AtspiFlatBoxPlacement(const AtspiFlatBoxPlacement&) = delete;
    AtspiFlatBoxPlacement& operator=(const AtspiFlatBoxPlacement&) = delete;

    // A box with a corner but no height: flat, or of a negative size. An
    // empty box tells nothing.
    static bool isFlat(const AtspiToolkitBox& box);
    // Where the character of a flat box stands.
    static Rect placed(const AtspiToolkitBox& box, double borderWidth, double lineHeight);
    // The least step down or up from a line at `y` to the lines at `others`
    // (each a whole number of lines away); none when all stand at `y`.
    static std::optional<double> lineStep(double y, std::span<const double> others);
    // The height of a line of the fixed-width face at the size whose
    // characters advance by `advance` pixels: its ascent and descent each
    // rounded up, as Qt measures a line.
    static std::optional<double> fixedWidthLineHeight(double advance);

    // Another character's box as the toolkit gives it, in the same space.
    using ToolkitBoxes = std::function<std::optional<AtspiToolkitBox>(long offset)>;
    // Where the view draws the character at `offset`, whose flat box is
    // `given` (in the toolkit's screen space); none when that cannot be told.
    std::optional<Rect> place(AtspiAccessible* object, const AtspiTextView& view, long offset,
                              const AtspiToolkitBox& given, float timeout, const ToolkitBoxes& boxes);

private:
    // The border beside the view whose frame is `frame`: its width, 0 when
    // none stands there.
    std::expected<double, AXError> borderWidth(AtspiAccessible* object, const Rect& frame, float timeout);
    std::optional<double> lineHeight(const AtspiTextView& view, long offset, const AtspiToolkitBox& given,
                                     const ToolkitBoxes& boxes);

    AtspiCallGuard& guard_;
    // What was found for the view last asked about, while its frame stays:
    // the border grows with the number of lines and with the editor's zoom,
    // either of which moves the view's frame.
    std::uint64_t viewIdentity_ = 0;
    Rect viewFrame_;
    double border_ = 0;
    // Measured between two lines (an estimate is not kept).
    std::optional<double> measuredLineHeight_;
};

}  // namespace dravel::platform
