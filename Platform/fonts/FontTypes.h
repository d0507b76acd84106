#pragma once

// Small records shared by the fonts facility: weights and traits, colours,
// and the facility's errors.

#include <cstdint>
#include <string_view>

namespace dravel::platform {

// A font weight on the trait scale the rest of the program speaks: 0 is
// regular, negative is lighter, positive is bolder, -1 ... 1. The named
// weights are the usual steps of that scale.
struct FontWeight {
    double value = 0;

    static constexpr FontWeight ultraLight() { return {-0.8}; }
    static constexpr FontWeight thin() { return {-0.6}; }
    static constexpr FontWeight light() { return {-0.4}; }
    static constexpr FontWeight regular() { return {0}; }
    static constexpr FontWeight medium() { return {0.23}; }
    static constexpr FontWeight semibold() { return {0.3}; }
    static constexpr FontWeight bold() { return {0.4}; }
    static constexpr FontWeight heavy() { return {0.56}; }
    static constexpr FontWeight black() { return {0.62}; }

    // OpenType usWeightClass (100 ... 900) to the trait scale and back,
    // piecewise linear through the named steps above.
    static FontWeight fromOpenType(double weightClass);
    double openType() const;

    // The font manager's 0 ... 15 scale (5 is regular, 9 is bold).
    static FontWeight fromManagerWeight(int managerWeight);

    friend bool operator==(const FontWeight&, const FontWeight&) = default;
};

struct FontTraits {
    bool bold = false;        // a bold face (weight at or above bold)
    bool italic = false;      // an italic or oblique face, or a slanted font
    bool monospace = false;   // every glyph has one advance
    FontWeight weight;        // trait scale
    double width = 0;         // 0 is normal; negative condensed, positive expanded
    friend bool operator==(const FontTraits&, const FontTraits&) = default;
};

// A straight (not premultiplied) colour, components 0 ... 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color gray(double white, double alpha = 1) { return {white, white, white, alpha}; }
    friend bool operator==(const Color&, const Color&) = default;
};

enum class FontError {
    fileNotFound,        // no file at the path
    unreadableFile,      // the file exists but cannot be read
    notAFontFile,        // the file holds no face this facility can use
    registrationFailed,  // the font configuration refused the file
    notRegistered,       // unregistering a file that was never registered
};

std::string_view description(FontError error);

}  // namespace dravel::platform
