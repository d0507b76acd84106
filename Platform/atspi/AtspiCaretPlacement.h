#pragma once

#include "Platform/foundation/Geometry.h"

#include <optional>
#include <string_view>

namespace dravel::platform {

// Where the caret stands, from the extents a toolkit gives for the
// characters around it (root pixels, already out of the toolkit's coordinate
// space). AT-SPI has no caret rectangle of its own: the caret at offset k is
// the leading edge of the character at k. Toolkits differ at the edges:
// GTK answers a zero-width box at the end of the text, Qt 5 an empty one
// there (its character before the caret has exact extents), and a caret
// after a line break starts the next line, below the break's own box.
struct CaretNeighbourhood {
    // The toolkit's extents for the caret's offset (the character after the
    // caret, or the end of the text).
    std::optional<Rect> at;
    // The character before the caret, when there is one.
    std::optional<Rect> before;
    // That character is a line break: the caret starts a line.
    bool beforeIsLineBreak = false;
    // The first character of the line the line break ends, when it starts
    // a line break (where a new line starts horizontally).
    std::optional<Rect> lineStart;

    friend bool operator==(const CaretNeighbourhood&, const CaretNeighbourhood&) = default;
};

struct AtspiCaretPlacement {
    // A box a toolkit means: finite, with height (an unknown one comes as
    // zeros or as nothing).
    static bool usable(const std::optional<Rect>& extents);
    // The caret as a zero-width rectangle one line high, or none when no
    // character around it answers.
    static std::optional<Rect> caret(const CaretNeighbourhood& around);
    // Whether a caret stands inside the edit showing it (its frame), give or
    // take a line: a caret further off is not where the edit draws it.
    static bool standsIn(const Rect& caret, const Rect& frame);
    // Whether a character (as text) ends a line.
    static bool isLineBreak(std::string_view character);
};

}  // namespace dravel::platform
