#include "Platform/sim/SimScreenComposer.h"

#include <algorithm>
#include <cmath>

#include "Platform/fonts/Canvas.h"
#include "Platform/sim/SimRenderer.h"
#include "Platform/ui/Renderer.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"
#include "Platform/ui/WindowPainter.h"

namespace dravel::sim {

namespace {

using platform::Bitmap;

// Source-over of premultiplied RGBA pixels at a pixel offset, scaled by alpha.
void blend(Bitmap& target, const Bitmap& source, int left, int top, double alpha) {
    for (int row = 0; row < source.height; ++row) {
        const int ty = top + row;
        if (ty < 0 || ty >= target.height) continue;
        for (int col = 0; col < source.width; ++col) {
            const int tx = left + col;
            if (tx < 0 || tx >= target.width) continue;
            const std::uint8_t* s = source.pixel(col, row);
            std::uint8_t* t = target.pixel(tx, ty);
            const double a = s[3] / 255.0 * alpha;
            for (int k = 0; k < 3; ++k) t[k] = static_cast<std::uint8_t>(std::lround(s[k] * alpha + t[k] * (1 - a)));
            t[3] = static_cast<std::uint8_t>(std::lround(a * 255 + t[3] * (1 - a)));
        }
    }
}

Bitmap fromUIBitmap(const platform::ui::Bitmap& b, double scale) {
    Bitmap out = Bitmap::make(b.width, b.height, scale);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const std::uint32_t argb = b.at(x, y);
            std::uint8_t* p = out.pixel(x, y);
            p[0] = static_cast<std::uint8_t>((argb >> 16) & 0xFF);
            p[1] = static_cast<std::uint8_t>((argb >> 8) & 0xFF);
            p[2] = static_cast<std::uint8_t>(argb & 0xFF);
            p[3] = static_cast<std::uint8_t>(argb >> 24);
        }
    return out;
}

}  // namespace

Bitmap SimScreenComposer::compose(const platform::Rect& screen, double scale) const {
    const int width = static_cast<int>(std::lround(screen.width() * scale));
    const int height = static_cast<int>(std::lround(screen.height() * scale));
    // The primary display in display space (origin top left, y down).
    const platform::Rect source(0, 0, screen.width(), screen.height());
    Bitmap image = SimRenderer(desktop_).render(source, width, height);
    platform::ui::Renderer renderer(runtime_);
    auto ordered = runtime_.windows().orderedWindows();
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
        platform::ui::Window& window = **it;
        const platform::Rect f = window.frame();
        const int left = static_cast<int>(std::lround((f.minX() - screen.minX()) * scale));
        const int top = static_cast<int>(std::lround((screen.maxY() - f.maxY()) * scale));
        Bitmap layer;
        if (const auto* painter = platform::ui::windowPainter(window)) {
            layer = Bitmap::make(static_cast<int>(std::lround(f.width() * scale)),
                                 static_cast<int>(std::lround(f.height() * scale)), scale);
            platform::Canvas canvas(layer);
            (*painter)(canvas, window);
            canvas.finish();
        } else if (auto drawn = renderer.drawWindow(window, scale)) {
            layer = fromUIBitmap(*drawn, scale);
        } else {
            continue;
        }
        blend(image, layer, left, top, std::clamp(window.alpha(), 0.0, 1.0));
    }
    return image;
}

}  // namespace dravel::sim
