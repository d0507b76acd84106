#pragma once

// The status icon as a desktop panel shows it: the status label's artwork
// (an SVG among the program's resources) drawn square at each size panels
// ask for, with the label's badge symbol (the pause glyph while suggestions
// are off) in dark on a white disc at its lower right; and the artwork's name in the
// program's own icon theme folder, for panels that draw icons by name.
// The artwork carries its own contrast: it reads on dark and light panels
// alike, where a one-colour template picture would vanish on one of them.

#include "Platform/ui/Renderer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform::x11 {

class StatusIconArtwork {
public:
    // One picture of the icon: ARGB32 pixels, not premultiplied, each in
    // network byte order, as the StatusNotifierItem protocol carries them.
    struct Pixmap {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> argb;
        friend bool operator==(const Pixmap&, const Pixmap&) = default;
    };

    // The edges, in pixels, panels draw status icons at (small and large
    // panels, at one and two device pixels a point).
    static constexpr std::array<int, 5> sizes{16, 22, 24, 32, 48};

    // The artwork `name` (its SVG among the resources) at every size, with
    // `badgeSymbol` (a symbol name; empty: none) on it. Empty when the
    // artwork cannot be drawn.
    static std::vector<Pixmap> draw(std::string_view name, std::string_view badgeSymbol);
    // The program's icon theme folder (a hicolor tree), and whether it
    // holds an icon `name`.
    static std::filesystem::path themeFolder();
    static bool themeHasIcon(std::string_view name);
    // The protocol's pixels from the renderer's (premultiplied, native order).
    static Pixmap fromBitmap(const ui::Bitmap& bitmap);
};

}  // namespace dravel::platform::x11
