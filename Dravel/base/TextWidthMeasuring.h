#pragma once

// Text width in a host field's font. The fonts facility implements
// `TextWidthMeasuring` with real font metrics; `FallbackTextWidthMeasurer` is
// a deterministic stand-in (tests, and hosts without fonts).

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

class TextWidthMeasuring {
public:
    virtual ~TextWidthMeasuring() = default;
    // True when a font of this name exists.
    virtual bool fontExists(std::string_view fontName) const = 0;
    // The width in points of the text laid out on one line with the named
    // font (the system font when `fontName` is empty) at `pointSize` as its
    // only attribute; absent when it cannot be measured.
    virtual std::optional<double> singleLineWidth(std::string_view text, std::string_view fontName,
                                                  double pointSize) const = 0;
};

// Every character is as wide as its font's average advance (a fraction of the
// point size); East Asian wide characters are one em. Known fonts are given
// with their average advance; the system font has its own.
class FallbackTextWidthMeasurer final : public TextWidthMeasuring {
public:
    explicit FallbackTextWidthMeasurer(std::map<std::string, double, std::less<>> fontAverageAdvances = {},
                                       double systemAverageAdvance = 0.55);

    bool fontExists(std::string_view fontName) const override;
    std::optional<double> singleLineWidth(std::string_view text, std::string_view fontName,
                                          double pointSize) const override;

private:
    std::map<std::string, double, std::less<>> fontAverageAdvances_;
    double systemAverageAdvance_;
};

// The width of `text` in the style's font: the named font when the style names
// one that exists, else the system font of the style's point size. Absent for
// an empty text, no point size, a point size of 0 or less, or a width that is
// not a positive finite number.
std::optional<double> textWidth(std::string_view text, std::optional<std::string_view> fontName,
                                std::optional<double> fontPointSize, const TextWidthMeasuring& measurer);

// The same for a field style record with `fontName` and `fontPointSize`
// (optional members); an absent style gives absent.
template <class Style>
std::optional<double> textWidth(std::string_view text, const std::optional<Style>& style,
                                const TextWidthMeasuring& measurer) {
    if (!style) return std::nullopt;
    std::optional<std::string_view> name;
    if (style->fontName) name = std::string_view(*style->fontName);
    return textWidth(text, name, style->fontPointSize, measurer);
}

}  // namespace dravel
