#pragma once

#include "Platform/foundation/Geometry.h"

#include <string>
#include <vector>

namespace dravel::sim {

struct SimFont;

// Lays out a simulated field's text in lines. The fields of the simulated
// desktop ask it for line breaks and advances, for what Accessibility
// reports and for what the screen draws alike; a layout on real fonts
// (`FontTextLayout`) can replace the fixed-advance one without touching the
// fields.
class TextLayout {
public:
    struct Line {
        long start = 0;   // UTF-16 offset of the first unit
        long length = 0;  // units, a trailing line break included
        bool endsWithBreak = false;
    };

    virtual ~TextLayout() = default;

    // Lines of `text` wrapped at `width` points (no wrapping when width <= 0).
    // Always at least one line; a text that ends with a line break gets an
    // empty last line.
    virtual std::vector<Line> lines(const std::u16string& text, double width, const SimFont& font) const = 0;
    // Horizontal advance of the units [from, to) of one line.
    virtual double advance(const std::u16string& text, long from, long to, const SimFont& font) const = 0;
    virtual double lineHeight(const SimFont& font) const = 0;
};

// Every unit advances by the same width (0.6 of the point size); line breaks
// take no width; lines are 1.25 of the point size high, rounded up.
class FixedAdvanceTextLayout final : public TextLayout {
public:
    std::vector<Line> lines(const std::u16string& text, double width, const SimFont& font) const override;
    double advance(const std::u16string& text, long from, long to, const SimFont& font) const override;
    double lineHeight(const SimFont& font) const override;
    static double unitAdvance(double pointSize) { return pointSize * 0.6; }
};

bool isLayoutLineBreak(char16_t unit);

}  // namespace dravel::sim
