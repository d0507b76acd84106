#pragma once

// Conversions between colours and six hexadecimal digits (red, green, blue;
// no "#"), as the appearance settings, the overlay and focus tracking store
// them.

#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// A colour given by sRGB components in 0...1.
struct SRGBColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const SRGBColor&, const SRGBColor&) = default;
};

// Six upper-case hexadecimal digits; each component times 255, rounded half
// away from zero. Absent when the colour cannot be expressed in sRGB
// (a component that is not a finite number in 0...1).
std::optional<std::string> hexString(const SRGBColor& color);

// An opaque colour from six hexadecimal digits (white space and line breaks
// around them allowed); absent for anything else.
std::optional<SRGBColor> colorFromHexString(const std::optional<std::string>& text);

}  // namespace dravel
