#pragma once

#include <string_view>

namespace dravel {

// Measures single lines in the system font, as the caret estimates need.
// The fonts facility will answer this from real font metrics; until then the
// fixed-advance measure stands in.
class SystemFontMetrics {
public:
    virtual ~SystemFontMetrics() = default;
    // Width of one line of text in the system font at `pointSize`.
    virtual double lineWidth(std::string_view text, double pointSize) const = 0;
    // ascender − descender + leading of the system font at `pointSize`.
    virtual double lineHeight(double pointSize) const = 0;
};

// Every character (grapheme cluster) advances 0.55 of the point size; lines
// are 1.2 of the point size high.
class FixedAdvanceFontMetrics final : public SystemFontMetrics {
public:
    double lineWidth(std::string_view text, double pointSize) const override;
    double lineHeight(double pointSize) const override { return pointSize * 1.2; }
};

}  // namespace dravel
