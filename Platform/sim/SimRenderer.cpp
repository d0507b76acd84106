#include "Platform/sim/SimRenderer.h"

#include <cmath>
#include <vector>

#include "Platform/fonts/Canvas.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/FontTextLayout.h"
#include "Platform/sim/SimTextGeometry.h"
#include "Platform/sim/TextLayout.h"

namespace dravel::sim {

using platform::Bitmap;
using platform::Canvas;
using platform::Color;
using platform::Font;
using platform::FontCatalog;
using platform::Point;
using platform::TextLine;
using platform::TextRange;

namespace {

constexpr Color kDesktop{0.36, 0.42, 0.50, 1};
constexpr Color kWindow{0.93, 0.93, 0.93, 1};
constexpr Color kField{1, 1, 1, 1};
// Saturated enough that no ink analysis takes it for text.
constexpr Color kSelection{0.62, 0.78, 1.0, 1};

Color textColor(const SimText& text) {
    if (text.font.color) return {text.font.color->red, text.font.color->green, text.font.color->blue, text.font.color->alpha};
    return Color::black();
}

// Draws one laid-out line. Where the layout's advances are the face's own
// (a layout on real fonts), the line is drawn in one piece; otherwise each
// character is drawn where the layout puts it, so that the pixels stay where
// Accessibility says the text is.
void drawTextLine(Canvas& canvas, const SimTextGeometry& geometry, std::size_t index, const std::u16string& value,
                  const Font& font, double baselineY, Color color) {
    const TextRange range = geometry.lineRangeWithoutBreak(index);
    const std::u16string piece =
        value.substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length));
    const TextLine line(piece, font);
    bool faithful = true;
    for (std::size_t stop : line.caretStops()) {
        const double laidOut = geometry.xAt(index, range.location + static_cast<long>(stop)) - geometry.textLeft();
        if (std::abs(laidOut - line.offsetForStringIndex(static_cast<long>(stop))) > 0.25) {
            faithful = false;
            break;
        }
    }
    if (faithful) {
        canvas.drawLine(line, Point{geometry.textLeft(), baselineY}, color);
        return;
    }
    const auto& stops = line.caretStops();
    for (std::size_t k = 0; k + 1 < stops.size(); ++k) {
        const long from = static_cast<long>(stops[k]);
        const long to = static_cast<long>(stops[k + 1]);
        const TextLine character(piece.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)), font);
        canvas.drawLine(character, Point{geometry.xAt(index, range.location + from), baselineY}, color);
    }
}

void drawElement(Canvas& canvas, const SimElement& element, Point shift) {
    if (element.frame && element.text) {
        const SimText& text = *element.text;
        const Rect frame = element.frame->standardized().offsetBy(shift.x, shift.y);
        canvas.fillRect(frame, kField);
        if (auto font = SimRenderer::font(text)) {
            const SimTextGeometry geometry(text, element.desktop().layout(), frame);
            // The face's baseline, centred in the layout's line box.
            const double baselineOffset =
                font->defaultBaselineOffset() + (geometry.lineHeight() - font->defaultLineHeight()) / 2;
            canvas.clip(frame);
            for (std::size_t i = 0; i < geometry.lines().size(); ++i) {
                if (!geometry.isLineVisible(i)) continue;
                const double top = geometry.lineTop(i);
                if (text.selection && text.selection->length > 0) {
                    const TextRange lineRange = geometry.lineRangeWithoutBreak(i);
                    const long s0 = std::max(text.selection->location, lineRange.location);
                    const long s1 = std::min(text.selection->end(), lineRange.end());
                    if (s1 > s0) {
                        const double x0 = geometry.xAt(i, s0);
                        const double x1 = geometry.xAt(i, s1);
                        canvas.fillRect(Rect(std::min(x0, x1), top, std::abs(x1 - x0), geometry.lineHeight()),
                                        kSelection);
                    }
                }
                if (!text.secure) drawTextLine(canvas, geometry, i, text.value, *font, top + baselineOffset, textColor(text));
            }
            if (element.focused && text.selection && text.selection->length == 0) {
                if (auto c = SimRenderer::caret(element)) {
                    canvas.fillRect(c->caretRect.offsetBy(shift.x, shift.y), textColor(text));
                }
            }
            canvas.resetClip();
        }
    }
    for (const auto& child : element.children()) drawElement(canvas, *child, shift);
}

}  // namespace

std::optional<Font> SimRenderer::font(const SimText& text) { return FontTextLayout::face(text.font); }

std::optional<SimRenderer::CaretGeometry> SimRenderer::caret(const SimElement& element) {
    if (!element.frame || !element.text || !element.text->selection) return std::nullopt;
    const SimText& text = *element.text;
    auto f = font(text);
    if (!f) return std::nullopt;
    const SimTextGeometry geometry(text, element.desktop().layout(), *element.frame);
    const long caretAt = std::clamp<long>(text.selection->location + text.selection->length, 0,
                                          static_cast<long>(text.value.size()));
    const std::size_t index = geometry.lineOf(caretAt);
    const TextRange range = geometry.lineRangeWithoutBreak(index);
    const std::u16string piece =
        text.value.substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length));
    CaretGeometry g;
    const double top = geometry.lineTop(index);
    const double left = geometry.textLeft();
    g.line.lineRect = Rect(left, top, geometry.xAt(index, range.end()) - left, geometry.lineHeight());
    g.line.baselineY = top + f->defaultBaselineOffset() + (geometry.lineHeight() - f->defaultLineHeight()) / 2;
    g.line.textLeft = left;
    g.line.text = toUTF8(piece);
    const long inLine = std::clamp<long>(caretAt - range.location, 0, range.length);
    g.caretRect = Rect(geometry.xAt(index, range.location + inLine), top, caretWidth, geometry.lineHeight());
    g.textBeforeCaret = toUTF8(std::u16string_view(piece).substr(0, static_cast<std::size_t>(inLine)));
    return g;
}

Bitmap SimRenderer::render(const Rect& source, int width, int height,
                           const std::set<std::int32_t>& excludedProcesses) const {
    const double scale = source.height() > 0 ? static_cast<double>(height) / source.height() : 1;
    Bitmap bitmap = Bitmap::make(width, height, scale, kDesktop);
    Canvas canvas(bitmap);
    if (!canvas.isValid()) return bitmap;
    const Point shift{-source.minX(), -source.minY()};
    // Background applications first, the frontmost last (on top).
    std::vector<SimApplication*> apps = desktop_.runningApplications();
    SimApplication* front = desktop_.frontmost();
    std::stable_partition(apps.begin(), apps.end(), [&](SimApplication* a) { return a != front; });
    for (SimApplication* app : apps) {
        if (excludedProcesses.contains(app->processIdentifier())) continue;
        for (const auto& window : app->root().children()) {
            if (window->role != "AXWindow" || !window->frame) continue;
            canvas.fillRect(window->frame->standardized().offsetBy(shift.x, shift.y), kWindow);
            drawElement(canvas, *window, shift);
        }
    }
    canvas.finish();
    return bitmap;
}

Bitmap SimRenderer::renderWindow(const SimElement& window, const Rect& source, int width, int height) const {
    const double scale = source.height() > 0 ? static_cast<double>(height) / source.height() : 1;
    Bitmap bitmap = Bitmap::make(width, height, scale, kWindow);
    Canvas canvas(bitmap);
    if (!canvas.isValid() || !window.frame) return bitmap;
    const Point shift{-source.minX(), -source.minY()};
    drawElement(canvas, window, shift);
    canvas.finish();
    return bitmap;
}

}  // namespace dravel::sim
