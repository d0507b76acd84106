#include "Platform/x11/StatusIconArtwork.h"

#include "Platform/ui/SvgArtwork.h"
#include "Platform/ui/SymbolIcons.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dravel::platform::x11 {

namespace {

std::filesystem::path artworkFile(std::string_view name) {
    return ui::SvgArtwork::resourceFolder() / (std::string(name) + ".svg");
}

// The badge, in the lower right of the picture: a white disc ringed in
// near-black, which shows on dark and light panels alike, holding the symbol
// in near-black. It is large enough to read at the smallest size (10 pixels
// across at 16), and the pause symbol is drawn as two solid bars, which stay
// crisp there where an outline icon would blur into a dot.
void drawBadge(cairo_t* cr, int edge, std::string_view symbol) {
    const double radius = std::max(5.0, edge * 0.32);
    const double cx = edge - radius, cy = edge - radius;
    const double rim = std::max(1.0, edge / 20.0);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, radius - rim / 2, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.11, 0.11, 0.13, 1);
    cairo_set_line_width(cr, rim);
    cairo_stroke(cr);
    const ui::RGBA ink{0.11, 0.11, 0.13, 1};
    if (symbol == "pause.fill" || symbol == "pause") {
        // Bars on whole pixels, with a gap as wide as one bar.
        const double bar = std::max(1.0, std::round(radius * 0.36));
        const double height = std::max(3.0, std::round(radius * 1.0));
        const double left = std::round(cx - bar * 1.5), top = std::round(cy - height / 2);
        cairo_set_source_rgba(cr, ink.r, ink.g, ink.b, ink.a);
        cairo_rectangle(cr, left, top, bar, height);
        cairo_rectangle(cr, left + 2 * bar, top, bar, height);
        cairo_fill(cr);
        return;
    }
    const std::string_view icon = ui::SymbolIcons::iconFor(symbol);
    if (icon.empty()) return;
    const double inner = radius * 1.2;
    ui::SvgArtwork::drawTinted(cr, ui::SymbolIcons::iconPath(ui::SvgArtwork::resourceFolder(), icon),
                               Rect(cx - inner / 2, cy - inner / 2, inner, inner), ink);
}

}  // namespace

std::vector<StatusIconArtwork::Pixmap> StatusIconArtwork::draw(std::string_view name, std::string_view badgeSymbol) {
    std::vector<Pixmap> pixmaps;
    if (name.empty()) return pixmaps;
    for (int edge : sizes) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, edge, edge);
        cairo_t* cr = cairo_create(surface);
        const bool drawn = ui::SvgArtwork::draw(cr, artworkFile(name), Rect(0, 0, edge, edge), 1);
        if (drawn && !badgeSymbol.empty()) drawBadge(cr, edge, badgeSymbol);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        if (drawn) {
            ui::Bitmap bitmap{edge, edge, std::vector<std::uint32_t>(static_cast<std::size_t>(edge) * edge)};
            const unsigned char* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            for (int y = 0; y < edge; ++y)
                std::memcpy(&bitmap.pixels[static_cast<std::size_t>(y) * edge], data + static_cast<std::size_t>(y) * stride,
                            static_cast<std::size_t>(edge) * 4);
            pixmaps.push_back(fromBitmap(bitmap));
        }
        cairo_surface_destroy(surface);
        if (!drawn) return {};
    }
    return pixmaps;
}

std::filesystem::path StatusIconArtwork::themeFolder() { return ui::SvgArtwork::resourceFolder() / "icons"; }

bool StatusIconArtwork::themeHasIcon(std::string_view name) {
    if (name.empty()) return false;
    std::error_code error;
    return std::filesystem::is_regular_file(themeFolder() / "hicolor/scalable/apps" / (std::string(name) + ".svg"),
                                            error);
}

StatusIconArtwork::Pixmap StatusIconArtwork::fromBitmap(const ui::Bitmap& bitmap) {
    Pixmap p{bitmap.width, bitmap.height, {}};
    p.argb.reserve(bitmap.pixels.size() * 4);
    for (std::uint32_t pixel : bitmap.pixels) {
        const std::uint32_t a = pixel >> 24;
        auto channel = [&](int shift) {
            const std::uint32_t c = (pixel >> shift) & 0xff;
            return static_cast<std::uint8_t>(a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
        };
        p.argb.push_back(static_cast<std::uint8_t>(a));
        p.argb.push_back(channel(16));
        p.argb.push_back(channel(8));
        p.argb.push_back(channel(0));
    }
    return p;
}

}  // namespace dravel::platform::x11
