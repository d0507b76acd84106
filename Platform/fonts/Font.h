#pragma once

// A font: one face at one point size, optionally slanted. Fonts come from
// FontCatalog (by PostScript name, by family and traits, the system faces,
// descriptors of font files). Metrics are in points at the font's size, y
// up from the baseline: the descender is negative.
//
// A Font is a small immutable value (a shared reference to its face, a
// size and a slant); copies are cheap and may be used from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/fonts/FontDescriptor.h"
#include "Platform/fonts/FontTypes.h"
#include "Platform/foundation/Geometry.h"

namespace dravel::platform {

struct FontFace;
class FaceData;

class Font {
public:
    // Names.
    const std::string& fontName() const;     // the PostScript name
    const std::string& familyName() const;
    const std::string& displayName() const;
    const std::string& styleName() const;
    // True for the system faces, whose names begin with ".".
    bool isSystemFace() const;

    double pointSize() const { return pointSize_; }
    // Horizontal shear of a synthetic oblique: x moves by slant x height.
    double slant() const { return slant_; }
    FontTraits traits() const;
    // The face's descriptor (names, file, traits of the face itself).
    const FontDescriptor& descriptor() const;

    // Metrics in points.
    double ascender() const;
    double descender() const;
    double leading() const;
    double capHeight() const;
    double xHeight() const;
    int unitsPerEm() const;
    double lineHeight() const { return ascender() - descender() + leading(); }
    Rect boundingBox() const;  // y up from the baseline

    // The text system's line box for the font, as field and label layout
    // use it: ascent and descent each rounded up to whole points, plus the
    // leading rounded up; the baseline sits the rounded ascent below the
    // top of the box.
    double defaultLineHeight() const;
    double defaultBaselineOffset() const;

    // The same face at another size; nothing for a size that is not a
    // finite number greater than 0.
    std::optional<Font> withSize(double pointSize) const;
    // The same face and size drawn with a shear (0.21 gives the usual
    // synthetic italic). Non-finite values give no shear.
    Font withSlant(double slant) const;

    // Glyph of a character without shaping; 0 when the face lacks it.
    std::uint32_t glyph(char32_t character) const;
    // The advance of a character's glyph, in points, without shaping or
    // kerning (0 when the face lacks it).
    double advance(char32_t character) const;

    // Same face (the same identity and data), same size and same slant.
    friend bool operator==(const Font& a, const Font& b);

    // Internal to the facility.
    const FaceData& data() const;
    const std::shared_ptr<const FontFace>& face() const { return face_; }
    double unitsToPoints() const { return unitsToPoints_; }
    Font(std::shared_ptr<const FontFace> face, double pointSize, double slant = 0);

private:
    std::shared_ptr<const FontFace> face_;
    double pointSize_ = 12;
    double slant_ = 0;
    double unitsToPoints_ = 0;
};

}  // namespace dravel::platform
