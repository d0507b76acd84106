#pragma once

// Reading a picture that the renderer drew: where a node of a window lands
// in it, whether there is ink there, which colours it holds, and whether the
// window shows its plain background wherever no node draws.

#include "Platform/ui/Inspector.h"
#include "Platform/ui/Renderer.h"
#include "Platform/ui/Style.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace dravel::platform::ui::testing {

// Pixel columns [left, right) and rows [top, bottom) of a bitmap.
struct BitmapArea {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return std::max(0, right - left); }
    int height() const { return std::max(0, bottom - top); }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The colour of a pixel, straight (not premultiplied), channels 0...1.
inline RGBA pixelColour(const Bitmap& bitmap, int x, int y) {
    const std::uint32_t p = bitmap.at(x, y);
    const double a = ((p >> 24) & 0xFF) / 255.0;
    if (a == 0) return {0, 0, 0, 0};
    return {((p >> 16) & 0xFF) / 255.0 / a, ((p >> 8) & 0xFF) / 255.0 / a, (p & 0xFF) / 255.0 / a, a};
}

// The largest difference of two colours in one channel.
inline double colourDistance(const RGBA& a, const RGBA& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

// The area that `frame` (window content coordinates, in points) covers in a
// bitmap that Renderer::drawWindow drew of `window` at `scale`, title bar
// included; clipped to the bitmap.
inline BitmapArea areaInWindowPicture(const Window& window, const Rect& frame, double scale, const Bitmap& bitmap) {
    const double contentTop = window.frame().height() - window.contentRect().height();
    BitmapArea area;
    area.left = static_cast<int>(std::floor(frame.minX() * scale));
    area.right = static_cast<int>(std::ceil(frame.maxX() * scale));
    area.top = static_cast<int>(std::floor((contentTop + frame.minY()) * scale));
    area.bottom = static_cast<int>(std::ceil((contentTop + frame.maxY()) * scale));
    area.left = std::clamp(area.left, 0, bitmap.width);
    area.right = std::clamp(area.right, 0, bitmap.width);
    area.top = std::clamp(area.top, 0, bitmap.height);
    area.bottom = std::clamp(area.bottom, 0, bitmap.height);
    return area;
}

// The number of pixels in `area` within `tolerance` of `colour`.
inline int pixelsNear(const Bitmap& bitmap, const BitmapArea& area, const RGBA& colour, double tolerance = 0.06) {
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (colourDistance(pixelColour(bitmap, x, y), colour) <= tolerance) ++count;
    return count;
}

// The most frequent pixel of `area`: the ground that ink stands on.
inline RGBA commonColour(const Bitmap& bitmap, const BitmapArea& area) {
    std::map<std::uint32_t, int> counts;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) ++counts[bitmap.at(x, y)];
    if (counts.empty()) return {};
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    const Bitmap one{1, 1, {most->first}};
    return pixelColour(one, 0, 0);
}

// The number of pixels of `area` that stand out from `ground`.
inline int inkPixels(const Bitmap& bitmap, const BitmapArea& area, const RGBA& ground, double tolerance = 0.2) {
    return area.width() * area.height() - pixelsNear(bitmap, area, ground, tolerance);
}

// A shape that only fills its frame with the window's background colour
// (a view's `.background(Color::windowBackground())`).
inline bool isWindowBackgroundFill(const Node& n, ColorScheme scheme) {
    if (n.kind != NodeKind::shape || !n.fillPaint || n.strokePaint) return false;
    const RGBA background = resolve(Color::windowBackground(), scheme);
    return colourDistance(resolve(*n.fillPaint, scheme, n.resolved.tint), background) < 0.01;
}

// Whether a node puts pixels of its own in its frame: everything but the
// plain containers, and those too when they carry a background (other than
// the window's own colour), an overlay or a shadow.
inline bool drawsItsOwnLayer(const Node& n, ColorScheme scheme) {
    if (isWindowBackgroundFill(n, scheme)) return false;
    switch (n.kind) {
    case NodeKind::empty:
    case NodeKind::component:
    case NodeKind::vstack:
    case NodeKind::hstack:
    case NodeKind::zstack:
    case NodeKind::group:
    case NodeKind::forEach:
    case NodeKind::scrollView:
    case NodeKind::flow:
    case NodeKind::grid:
    case NodeKind::absolute:
    case NodeKind::spacer: break;
    default: return true;
    }
    return std::any_of(n.modifiers.begin(), n.modifiers.end(), [&](const Modifier& m) {
        if (const auto* background = std::get_if<mod::Background>(&m))
            return !background->node || !isWindowBackgroundFill(*background->node, scheme);
        return std::holds_alternative<mod::Overlay>(m) || std::holds_alternative<mod::ShadowMod>(m);
    });
}

// Every text node of `window` that is shown has ink inside its frame: some
// of its pixels stand out from the ground it is drawn on. Returns how many
// texts were checked.
inline int expectShownTextsInked(const Inspector& inspect, const Window& window, const Bitmap& bitmap,
                                 double scale) {
    int checked = 0;
    for (const NodeRef& text : inspect.findAll(window, Query::ofKind(NodeKind::text))) {
        const Rect frame = text.frame();
        if (text.text().empty() || text.isHidden() || text.opacity() < 0.2 || frame.isNull() || frame.width() < 1 ||
            frame.height() < 1) {
            continue;
        }
        const BitmapArea area = areaInWindowPicture(window, frame, scale, bitmap);
        if (area.width() == 0 || area.height() == 0) continue;  // scrolled or clipped away
        EXPECT_GT(inkPixels(bitmap, area, commonColour(bitmap, area)), area.height())
            << "no ink for \"" << text.text() << "\"";
        ++checked;
    }
    return checked;
}

// Wherever no node of `window` draws (its frame widened by `margin` points
// for edges and glyph overhang), the content shows the window's background.
// The rounded corners of the window are left out. Returns how many pixels
// were checked.
inline int expectBackgroundWhereNothingDraws(const Inspector& inspect, const UIRuntime& ui, const Window& window,
                                             const Bitmap& bitmap, double scale, double margin = 3) {
    const ColorScheme scheme = ui.environment().colorScheme;
    std::vector<BitmapArea> drawn;
    for (const NodeRef& ref : inspect.findAll(window, Query{})) {
        const Node* n = ref.node();
        if (!n || !drawsItsOwnLayer(*n, scheme)) continue;
        const Rect frame = n->rect;  // the outermost layer, backgrounds and borders included
        if (frame.isNull()) continue;
        // A chart's axis labels sit centred on its outer grid lines, half a
        // line beyond its frame.
        const double overhang = n->kind == NodeKind::chart ? margin + 8 : margin;
        drawn.push_back(areaInWindowPicture(
            window, Rect(frame.minX() - overhang, frame.minY() - overhang, frame.width() + 2 * overhang,
                         frame.height() + 2 * overhang),
            scale, bitmap));
    }
    // A borderless window has no fill of its own: where its view does not
    // fill it either, it stays clear.
    const bool titled = window.styleMask() & WindowStyle::titled;
    const RGBA background = resolve(Color::windowBackground(), scheme);
    const RGBA clear{0, 0, 0, 0};
    const BitmapArea content =
        areaInWindowPicture(window, Rect(0, 0, window.contentRect().width(), window.contentRect().height()), scale,
                            bitmap);
    const int corner = titled ? static_cast<int>(std::ceil(10 * scale)) : 0;
    int checked = 0;
    int wrong = 0;
    std::string firstWrong;
    for (int y = content.top; y < content.bottom; ++y) {
        for (int x = content.left; x < content.right; ++x) {
            const bool inCorner = (x < corner || x >= bitmap.width - corner) && y >= bitmap.height - corner;
            if (inCorner) continue;
            if (std::any_of(drawn.begin(), drawn.end(), [&](const BitmapArea& a) { return a.contains(x, y); }))
                continue;
            ++checked;
            const RGBA pixel = pixelColour(bitmap, x, y);
            if (colourDistance(pixel, background) > 0.02 && (titled || colourDistance(pixel, clear) > 0.02)) {
                if (wrong++ == 0) firstWrong = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels off the background where no node draws, the first at " << firstWrong;
    return checked;
}

// The number of opaque pixels of `picture` (of `window`, drawn at scale 1)
// that differ from the same place of `screen` (drawn at scale 1); the
// window's rounded corners are left out.
inline int pixelsDifferingOnScreen(const Bitmap& screen, const Window& window, const Bitmap& picture) {
    const Rect f = window.frame();
    const int left = static_cast<int>(f.minX());
    const int top = screen.height - static_cast<int>(std::ceil(f.maxY()));
    const int inset = (window.styleMask() & WindowStyle::titled) ? 10 : 0;
    int differing = 0;
    for (int y = inset; y < picture.height - inset; ++y) {
        for (int x = inset; x < picture.width - inset; ++x) {
            if (left + x < 0 || left + x >= screen.width || top + y < 0 || top + y >= screen.height) {
                ++differing;
                continue;
            }
            const RGBA own = pixelColour(picture, x, y);
            if (own.a < 1) continue;  // the desktop shows through
            if (colourDistance(own, pixelColour(screen, left + x, top + y)) > 0.02) ++differing;
        }
    }
    return differing;
}

// The desktop's gradient behind the windows of a screen picture, at its top
// and bottom rows.
inline RGBA desktopTopColour() { return {0.36, 0.52, 0.75, 1}; }
inline RGBA desktopBottomColour() { return {0.18, 0.27, 0.45, 1}; }

}  // namespace dravel::platform::ui::testing
