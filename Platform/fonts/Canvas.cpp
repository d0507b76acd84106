#include "Platform/fonts/Canvas.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/fonts/FaceData.h"

namespace dravel::platform {

namespace {

// RGBA bytes <-> cairo's native-endian premultiplied ARGB words.
void toCairo(Bitmap& bitmap) {
    for (int row = 0; row < bitmap.height; ++row) {
        std::uint8_t* p = bitmap.pixel(0, row);
        for (int column = 0; column < bitmap.width; ++column, p += 4) {
            const std::uint32_t word = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) |
                                       (std::uint32_t{p[1]} << 8) | std::uint32_t{p[2]};
            std::memcpy(p, &word, 4);
        }
    }
}

void fromCairo(Bitmap& bitmap) {
    for (int row = 0; row < bitmap.height; ++row) {
        std::uint8_t* p = bitmap.pixel(0, row);
        for (int column = 0; column < bitmap.width; ++column, p += 4) {
            std::uint32_t word = 0;
            std::memcpy(&word, p, 4);
            p[0] = static_cast<std::uint8_t>(word >> 16);
            p[1] = static_cast<std::uint8_t>(word >> 8);
            p[2] = static_cast<std::uint8_t>(word);
            p[3] = static_cast<std::uint8_t>(word >> 24);
        }
    }
}

void setColor(cairo_t* cr, Color color) { cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha); }

}  // namespace

Canvas::Canvas(Bitmap& bitmap) : bitmap_(bitmap) {
    if (bitmap.isEmpty() || bitmap.stride < bitmap.width * 4 || bitmap.stride % 4 != 0 ||
        bitmap.bytes.size() < static_cast<std::size_t>(bitmap.stride) * static_cast<std::size_t>(bitmap.height)) {
        return;
    }
    toCairo(bitmap_);
    surface_ = cairo_image_surface_create_for_data(bitmap_.bytes.data(), CAIRO_FORMAT_ARGB32, bitmap_.width,
                                                   bitmap_.height, bitmap_.stride);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        fromCairo(bitmap_);
        return;
    }
    cairo_ = cairo_create(surface_);
    cairo_scale(cairo_, bitmap_.scale, bitmap_.scale);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cairo_, options);
    cairo_font_options_destroy(options);
}

Canvas::~Canvas() { finish(); }

void Canvas::drawBitmap(const Bitmap& image, const Rect& destination) {
    if (!cairo_ || image.isEmpty() || destination.isEmpty() || !destination.isFinite()) return;
    Bitmap source = image.packed();
    toCairo(source);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(source.bytes.data(), CAIRO_FORMAT_ARGB32,
                                                                   source.width, source.height, source.stride);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_save(cairo_);
        cairo_translate(cairo_, destination.minX(), destination.minY());
        cairo_scale(cairo_, destination.width() / source.width, destination.height() / source.height);
        cairo_set_source_surface(cairo_, surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cairo_), CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(cairo_get_source(cairo_), CAIRO_EXTEND_PAD);
        cairo_rectangle(cairo_, 0, 0, source.width, source.height);
        cairo_fill(cairo_);
        cairo_restore(cairo_);
    }
    cairo_surface_destroy(surface);
}

void Canvas::finish() {
    if (!surface_) return;
    cairo_destroy(cairo_);
    cairo_surface_flush(surface_);
    cairo_surface_destroy(surface_);
    cairo_ = nullptr;
    surface_ = nullptr;
    fromCairo(bitmap_);
}

void Canvas::fill(Color color) {
    if (!cairo_) return;
    cairo_save(cairo_);
    cairo_set_operator(cairo_, CAIRO_OPERATOR_SOURCE);
    setColor(cairo_, color);
    cairo_paint(cairo_);
    cairo_restore(cairo_);
}

void Canvas::fillRect(const Rect& rect, Color color) {
    if (!cairo_ || !rect.isFinite()) return;
    const Rect r = rect.standardized();
    setColor(cairo_, color);
    cairo_rectangle(cairo_, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_fill(cairo_);
}

void Canvas::clip(const Rect& rect) {
    if (!cairo_ || !rect.isFinite()) return;
    const Rect r = rect.standardized();
    cairo_reset_clip(cairo_);
    cairo_rectangle(cairo_, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_clip(cairo_);
}

void Canvas::resetClip() {
    if (cairo_) cairo_reset_clip(cairo_);
}

void Canvas::drawLine(const TextLine& line, Point baselineOrigin, Color color) {
    if (!cairo_ || !std::isfinite(baselineOrigin.x) || !std::isfinite(baselineOrigin.y)) return;
    const Font& font = line.font();
    cairo_set_font_face(cairo_, font.data().cairoFace());
    const double size = font.pointSize();
    cairo_matrix_t matrix;
    // Font space has y down; a positive slant leans the tops to the right.
    cairo_matrix_init(&matrix, size, 0, -font.slant() * size, size, 0, 0);
    cairo_set_font_matrix(cairo_, &matrix);
    setColor(cairo_, color);
    std::vector<cairo_glyph_t> glyphs;
    for (const GlyphRun& run : line.runs()) {
        glyphs.clear();
        glyphs.reserve(run.glyphs.size());
        for (const Glyph& glyph : run.glyphs) {
            glyphs.push_back(cairo_glyph_t{glyph.id, baselineOrigin.x + glyph.x, baselineOrigin.y - glyph.y});
        }
        cairo_show_glyphs(cairo_, glyphs.data(), static_cast<int>(glyphs.size()));
    }
}

void Canvas::drawText(std::string_view utf8, const Font& font, Point baselineOrigin, Color color) {
    drawLine(TextLine(utf8, font), baselineOrigin, color);
}

}  // namespace dravel::platform
