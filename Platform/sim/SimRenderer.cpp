#include "Platform/sim/SimRenderer.h"

#include <cmath>
#include <vector>

#include "Platform/fonts/Canvas.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/TextLayout.h"

namespace dravel::sim {

using platform::Bitmap;
using platform::Canvas;
using platform::Color;
using platform::Font;
using platform::FontCatalog;
using platform::Point;
using platform::TextLine;

namespace {

constexpr Color kDesktop{0.36, 0.42, 0.50, 1};
constexpr Color kWindow{0.93, 0.93, 0.93, 1};
constexpr Color kField{1, 1, 1, 1};
// Saturated enough that no ink analysis takes it for text.
constexpr Color kSelection{0.62, 0.78, 1.0, 1};

struct LineSpan {
    long start = 0;  // UTF-16
    long end = 0;    // excluding the break
};

std::vector<LineSpan> hardLines(const std::u16string& text) {
    std::vector<LineSpan> out;
    long start = 0;
    const long n = static_cast<long>(text.size());
    for (long i = 0; i < n; ++i) {
        const char16_t u = text[static_cast<std::size_t>(i)];
        if (!isLayoutLineBreak(u)) continue;
        out.push_back({start, i});
        if (u == 0x0D && i + 1 < n && text[static_cast<std::size_t>(i + 1)] == 0x0A) ++i;
        start = i + 1;
    }
    out.push_back({start, n});
    return out;
}

struct FieldMetrics {
    double lineHeight = 0;
    double baselineOffset = 0;
};

FieldMetrics metrics(const Font& font) { return {font.defaultLineHeight(), font.defaultBaselineOffset()}; }

Color textColor(const SimText& text) {
    if (text.font.color) return {text.font.color->red, text.font.color->green, text.font.color->blue, text.font.color->alpha};
    return Color::black();
}

void drawElement(Canvas& canvas, const SimElement& element, Point shift) {
    if (element.frame && element.text) {
        const SimText& text = *element.text;
        const Rect frame = element.frame->standardized().offsetBy(shift.x, shift.y);
        canvas.fillRect(frame, kField);
        if (auto font = SimRenderer::font(text)) {
            const FieldMetrics m = metrics(*font);
            const auto lines = hardLines(text.value);
            const double left = frame.minX() + text.insetLeft;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const double top = frame.minY() + text.insetTop + static_cast<double>(i) * m.lineHeight;
                const std::u16string piece =
                    text.value.substr(static_cast<std::size_t>(lines[i].start),
                                      static_cast<std::size_t>(lines[i].end - lines[i].start));
                const TextLine line(piece, *font);
                if (text.selection && text.selection->length > 0) {
                    const long s0 = std::max(text.selection->location, lines[i].start);
                    const long s1 = std::min(text.selection->location + text.selection->length, lines[i].end);
                    if (s1 > s0) {
                        const double x0 = line.offsetForStringIndex(s0 - lines[i].start);
                        const double x1 = line.offsetForStringIndex(s1 - lines[i].start);
                        canvas.fillRect(Rect(left + std::min(x0, x1), top, std::abs(x1 - x0), m.lineHeight), kSelection);
                    }
                }
                if (!text.secure) canvas.drawLine(line, Point{left, top + m.baselineOffset}, textColor(text));
            }
            if (element.focused && text.selection && text.selection->length == 0) {
                if (auto c = SimRenderer::caret(element)) {
                    canvas.fillRect(c->caretRect.offsetBy(shift.x, shift.y), textColor(text));
                }
            }
        }
    }
    for (const auto& child : element.children()) drawElement(canvas, *child, shift);
}

}  // namespace

std::optional<Font> SimRenderer::font(const SimText& text) {
    auto& catalog = FontCatalog::shared();
    const double size = text.font.pointSize;
    if (auto f = catalog.font(text.font.name, size)) return f;
    if (auto f = catalog.font(text.font.family, platform::FaceRequest{}, size)) return f;
    return catalog.systemFont(size);
}

std::optional<SimRenderer::CaretGeometry> SimRenderer::caret(const SimElement& element) {
    if (!element.frame || !element.text || !element.text->selection) return std::nullopt;
    const SimText& text = *element.text;
    auto f = font(text);
    if (!f) return std::nullopt;
    const FieldMetrics m = metrics(*f);
    const Rect frame = element.frame->standardized();
    const long caretAt = std::clamp<long>(text.selection->location + text.selection->length, 0,
                                          static_cast<long>(text.value.size()));
    const auto lines = hardLines(text.value);
    std::size_t index = lines.size() - 1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (caretAt <= lines[i].end) {
            index = i;
            break;
        }
    }
    const LineSpan span = lines[index];
    const std::u16string piece =
        text.value.substr(static_cast<std::size_t>(span.start), static_cast<std::size_t>(span.end - span.start));
    const TextLine line(piece, *f);
    CaretGeometry g;
    const double top = frame.minY() + text.insetTop + static_cast<double>(index) * m.lineHeight;
    const double left = frame.minX() + text.insetLeft;
    g.line.lineRect = Rect(left, top, line.width(), m.lineHeight);
    g.line.baselineY = top + m.baselineOffset;
    g.line.textLeft = left;
    g.line.text = toUTF8(piece);
    const long inLine = std::max<long>(0, caretAt - span.start);
    const double x = left + line.offsetForStringIndex(inLine);
    g.caretRect = Rect(x, top, caretWidth, m.lineHeight);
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
