#pragma once

// Where the focused field lies in a captured image: a rectangle in the
// image's unit square (origin at the bottom left, y upwards) that lies
// inside the square and is not empty. Used to leave the user's own text out
// of the screen text and out of the image fingerprint.

#include "Dravel/context/OCRLine.h"
#include "Platform/foundation/Geometry.h"

#include <optional>
#include <vector>

namespace dravel {

class FocusedFieldScreenRegion {
public:
    // Both frames in display space (origin at the top left, y down). None
    // when the capture frame is empty, the field frame is null, infinite or
    // empty, or the field lies outside the capture.
    static std::optional<FocusedFieldScreenRegion> make(const platform::Rect& fieldFrame,
                                                        const platform::Rect& captureFrame);

    const platform::Rect& bounds() const { return bounds_; }

    // Half-open pixel ranges of the region in a width x height image, rows
    // counted from the image's top.
    struct PixelRanges {
        int rowStart = 0;
        int rowEnd = 0;
        int columnStart = 0;
        int columnEnd = 0;
        friend bool operator==(const PixelRanges&, const PixelRanges&) = default;
    };
    PixelRanges pixelRanges(int width, int height) const;

    // The lines without a box and those whose box centre is not inside the
    // region (minimum edges inside, maximum edges outside), in order.
    std::vector<OCRLine> linesOutside(const std::vector<OCRLine>& lines) const;

    friend bool operator==(const FocusedFieldScreenRegion&, const FocusedFieldScreenRegion&) = default;

private:
    explicit FocusedFieldScreenRegion(platform::Rect bounds) : bounds_(bounds) {}
    platform::Rect bounds_;
};

}  // namespace dravel
