#pragma once

#include "Platform/ui/Style.h"

#include <cairo.h>

#include <filesystem>
#include <string_view>

namespace dravel::platform::ui {

// SVG files drawn with librsvg, parsed once per file and kept for the life of
// the program (the icons and the logo are few and small).
class SvgArtwork {
public:
    // Draws the file fitted into `r` in its own colours; false when the file
    // is missing or not a drawable SVG.
    static bool draw(cairo_t* cr, const std::filesystem::path& file, Rect r, double alpha);
    // Draws the file's shape fitted into `r` in one colour (its alpha covers
    // the shape's own transparency); false as above.
    static bool drawTinted(cairo_t* cr, const std::filesystem::path& file, Rect r, RGBA color);
    // Where the symbol icons and the artwork lie: the program's resource
    // folder.
    static const std::filesystem::path& resourceFolder();
};

}  // namespace dravel::platform::ui
