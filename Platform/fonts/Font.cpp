#include "Platform/fonts/Font.h"

#include <hb.h>

#include <cmath>

#include "Platform/fonts/FaceData.h"

namespace dravel::platform {

Font::Font(std::shared_ptr<const FontFace> face, double pointSize, double slant)
    : face_(std::move(face)), pointSize_(pointSize), slant_(std::isfinite(slant) ? slant : 0) {
    unitsToPoints_ = pointSize_ / static_cast<double>(face_->data->unitsPerEm());
}

const FaceData& Font::data() const { return *face_->data; }
const FontDescriptor& Font::descriptor() const { return face_->descriptor; }
const std::string& Font::fontName() const { return face_->descriptor.postScriptName; }
const std::string& Font::familyName() const { return face_->descriptor.familyName; }
const std::string& Font::displayName() const { return face_->descriptor.displayName; }
const std::string& Font::styleName() const { return face_->descriptor.styleName; }
bool Font::isSystemFace() const { return fontName().starts_with("."); }

FontTraits Font::traits() const {
    FontTraits traits = face_->descriptor.traits;
    if (slant_ != 0) traits.italic = true;
    return traits;
}

double Font::ascender() const { return data().ascender() * unitsToPoints_; }
double Font::descender() const { return data().descender() * unitsToPoints_; }
double Font::leading() const { return data().lineGap() * unitsToPoints_; }
double Font::capHeight() const { return data().capHeight() * unitsToPoints_; }
double Font::xHeight() const { return data().xHeight() * unitsToPoints_; }
int Font::unitsPerEm() const { return data().unitsPerEm(); }

Rect Font::boundingBox() const {
    const Rect& box = data().boundingBox();
    return Rect(box.origin.x * unitsToPoints_, box.origin.y * unitsToPoints_, box.size.width * unitsToPoints_,
                box.size.height * unitsToPoints_);
}

double Font::defaultBaselineOffset() const { return std::ceil(ascender() - 1e-9); }

double Font::defaultLineHeight() const {
    return std::ceil(ascender() - 1e-9) + std::ceil(-descender() - 1e-9) + std::ceil(std::max(0.0, leading()) - 1e-9);
}

std::optional<Font> Font::withSize(double pointSize) const {
    if (!std::isfinite(pointSize) || pointSize <= 0) return std::nullopt;
    return Font(face_, pointSize, slant_);
}

Font Font::withSlant(double slant) const { return Font(face_, pointSize_, slant); }

std::uint32_t Font::glyph(char32_t character) const {
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(data().hbFont(), character, &glyph)) return 0;
    return glyph;
}

double Font::advance(char32_t character) const {
    const std::uint32_t g = glyph(character);
    if (g == 0) return 0;
    return hb_font_get_glyph_h_advance(data().hbFont(), g) * unitsToPoints_;
}

bool operator==(const Font& a, const Font& b) {
    if (a.pointSize_ != b.pointSize_ || a.slant_ != b.slant_) return false;
    return a.face_ == b.face_ ||
           (a.face_->data == b.face_->data && a.face_->descriptor == b.face_->descriptor);
}

}  // namespace dravel::platform
