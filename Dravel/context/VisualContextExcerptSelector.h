#pragma once

// From the recognised lines of a whole window: the lines nearest the
// focused field, without the field and its composer area, without repeats,
// fitted into a character budget and kept in reading order. Pure; any
// thread.

#include "Dravel/context/OCRLine.h"
#include "Platform/foundation/Geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

class VisualContextExcerptSelector {
public:
    VisualContextExcerptSelector() = delete;

    // The chosen lines joined by "\n", at most `maxCharacters` characters,
    // separators included. Rectangles are in the image's unit square with
    // the origin at the bottom left.
    static std::string excerpt(const std::vector<OCRLine>& lines, std::string_view fieldText,
                               const std::optional<platform::Rect>& focusBounds,
                               const std::optional<platform::Rect>& composerBounds, int maxCharacters);
};

}  // namespace dravel
