#include "Platform/fonts/TextLine.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/fonts/Shaping.h"

namespace dravel::platform {

namespace {
thread_local std::vector<double> tlsCarets;

long clampIndex(long index, std::size_t length) {
    return std::clamp<long>(index, 0, static_cast<long>(length));
}
}  // namespace

TextLine::TextLine(std::string_view utf8, const Font& font) : font_(font) {
    shaping::toUTF16(utf8, text_);
    build();
}

TextLine::TextLine(std::u16string text, const Font& font) : font_(font), text_(std::move(text)) { build(); }

void TextLine::build() {
    hb_buffer_t* buffer = shaping::shape(font_, text_);
    const double scale = font_.unitsToPoints();
    rightToLeft_ = shaping::isRightToLeft(buffer);

    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    GlyphRun run;
    run.utf16Range = TextRange{0, static_cast<long>(text_.size())};
    run.isRightToLeft = rightToLeft_;
    run.glyphs.reserve(count);
    double pen = 0;
    for (unsigned int i = 0; i < count; ++i) {
        Glyph glyph;
        glyph.id = infos[i].codepoint;
        glyph.x = pen + positions[i].x_offset * scale;
        glyph.y = positions[i].y_offset * scale;
        glyph.advance = positions[i].x_advance * scale;
        glyph.cluster = static_cast<long>(infos[i].cluster);
        pen += glyph.advance;
        run.glyphs.push_back(glyph);
    }
    width_ = pen;
    if (!run.glyphs.empty()) runs_.push_back(std::move(run));

    shaping::logicalCarets(buffer, text_, scale, carets_, &stops_);
    if (rightToLeft_) {
        for (double& x : carets_) x = width_ - x;
    }
}

double TextLine::offsetForStringIndex(long index) const {
    return carets_[static_cast<std::size_t>(clampIndex(index, text_.size()))];
}

long TextLine::stringIndexForPosition(double x) const {
    if (std::isnan(x)) return 0;
    long best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t stop : stops_) {
        const double distance = std::abs(carets_[stop] - x);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<long>(stop);
        }
    }
    return best;
}

double TextLine::width(std::string_view utf8, const Font& font) {
    std::u16string& text = shaping::scratchUTF16();
    shaping::toUTF16(utf8, text);
    return width(std::u16string_view(text), font);
}

double TextLine::width(std::u16string_view text, const Font& font) {
    if (text.empty()) return 0;
    return shaping::width(shaping::shape(font, text), font.unitsToPoints());
}

double TextLine::offsetForStringIndex(std::string_view utf8, long index, const Font& font) {
    std::u16string& text = shaping::scratchUTF16();
    shaping::toUTF16(utf8, text);
    hb_buffer_t* buffer = shaping::shape(font, text);
    const double scale = font.unitsToPoints();
    shaping::logicalCarets(buffer, text, scale, tlsCarets, nullptr);
    const double logical = tlsCarets[static_cast<std::size_t>(clampIndex(index, text.size()))];
    if (!shaping::isRightToLeft(buffer)) return logical;
    return tlsCarets.back() - logical;
}

}  // namespace dravel::platform
