#include "Dravel/context/FocusedFieldScreenRegion.h"

#include <algorithm>
#include <cmath>

namespace dravel {

using platform::Point;
using platform::Rect;

std::optional<FocusedFieldScreenRegion> FocusedFieldScreenRegion::make(const Rect& fieldFrame,
                                                                        const Rect& captureFrame) {
    if (!(captureFrame.width() > 0) || !(captureFrame.height() > 0)) return std::nullopt;
    if (fieldFrame.isNull() || !fieldFrame.isFinite()) return std::nullopt;
    if (!(fieldFrame.width() > 0) || !(fieldFrame.height() > 0)) return std::nullopt;
    const Rect normalized((fieldFrame.minX() - captureFrame.minX()) / captureFrame.width(),
                          (captureFrame.maxY() - fieldFrame.maxY()) / captureFrame.height(),
                          fieldFrame.width() / captureFrame.width(), fieldFrame.height() / captureFrame.height());
    const Rect clipped = normalized.standardized().intersection(Rect(0, 0, 1, 1));
    if (clipped.isNull() || !(clipped.width() > 0) || !(clipped.height() > 0)) return std::nullopt;
    return FocusedFieldScreenRegion(clipped);
}

FocusedFieldScreenRegion::PixelRanges FocusedFieldScreenRegion::pixelRanges(int width, int height) const {
    const double w = width > 0 ? width : 0;
    const double h = height > 0 ? height : 0;
    const int maxColumn = std::max(width, 0);
    const int maxRow = std::max(height, 0);
    const auto clampTo = [](double value, int upper) {
        return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(upper)));
    };
    PixelRanges r;
    r.columnStart = clampTo(std::floor(bounds_.minX() * w), maxColumn);
    r.columnEnd = std::max(r.columnStart, clampTo(std::ceil(bounds_.maxX() * w), maxColumn));
    r.rowStart = clampTo(std::floor((1 - bounds_.maxY()) * h), maxRow);
    r.rowEnd = std::max(r.rowStart, clampTo(std::ceil((1 - bounds_.minY()) * h), maxRow));
    return r;
}

std::vector<OCRLine> FocusedFieldScreenRegion::linesOutside(const std::vector<OCRLine>& lines) const {
    std::vector<OCRLine> out;
    for (const OCRLine& line : lines) {
        if (!line.boundingBox || !bounds_.contains(Point{line.boundingBox->midX(), line.boundingBox->midY()}))
            out.push_back(line);
    }
    return out;
}

}  // namespace dravel
