#pragma once

// Lays the untyped part of a suggestion out as rows of glyphs that continue
// the host's line at the caret, optionally wrapping into a band under it,
// with the accept-key keycap after the last row. Pure; coordinates are
// global screen coordinates (y up); text positions are UTF-16 offsets.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/fonts/Font.h"
#include "Platform/foundation/Geometry.h"

namespace dravel {

using platform::Point;
using platform::Rect;
using platform::TextRange;

// A closed range lower...upper of x values.
struct HorizontalBand {
    double lower = 0;
    double upper = 0;
    friend bool operator==(const HorizontalBand&, const HorizontalBand&) = default;
};

struct GhostTextLayout {
    struct Input {
        std::string fullText;
        long consumedUTF16 = 0;
        platform::Font font;
        std::optional<platform::Font> measuringFont;
        Point anchorTopLeft;
        double boxHeight = 0;
        double baselineOffsetFromTop = 0;
        std::optional<double> linePitch;
        std::optional<HorizontalBand> wrapBand;
        bool isRightToLeft = false;
        bool allowsMultipleRows = false;
        double keycapWidth = 0;
    };

    struct Row {
        TextRange utf16Range;
        std::string text;
        double penX = 0;
        double baselineY = 0;
        double width = 0;
        friend bool operator==(const Row&, const Row&) = default;
    };

    std::vector<Row> rows;
    platform::Font font;
    double boxHeight = 0;
    double baselineOffsetFromTop = 0;
    std::optional<Rect> keycapFrame;
    bool isTruncated = false;
    Rect contentBounds;

    // Absent when the text cannot be shown inline.
    static std::optional<GhostTextLayout> make(const Input& input);
    std::string renderedText() const;

    // Building blocks on UTF-16 units.
    static long wordStart(const std::u16string& text, long lowerBound, long proposedBreak);
    static long trimmingTrailingWhitespace(const std::u16string& text, long lowerBound, long end);

    friend bool operator==(const GhostTextLayout& a, const GhostTextLayout& b);
};

struct GhostTextHorizontalRangeInput {
    Rect caretRect;
    std::optional<Rect> elementFrame;
    std::optional<Rect> inputFrame;
    std::optional<double> lineStartX;
    Rect screenVisibleFrame;
};

// Always at least 1 pt wide.
HorizontalBand ghostTextHorizontalRange(const GhostTextHorizontalRangeInput& input);

}  // namespace dravel
