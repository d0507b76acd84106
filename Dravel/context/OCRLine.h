#pragma once

// One line of text recognised in a screenshot: its text, the recogniser's
// confidence and where it lies in the image (the unit square, origin at the
// bottom left, y upwards).

#include "Platform/foundation/Geometry.h"

#include <optional>
#include <string>

namespace dravel {

struct OCRLine {
    std::string text;
    float confidence = 0;  // 0 to 1
    std::optional<platform::Rect> boundingBox;

    // A NaN confidence is never equal.
    friend bool operator==(const OCRLine&, const OCRLine&) = default;
};

}  // namespace dravel
