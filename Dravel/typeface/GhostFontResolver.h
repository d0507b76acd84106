#pragma once

// The ghost font resolver's font lookups that host typeface matching needs:
// a font of a family name at a size, with the system faces' naming
// conventions, and a face by PostScript name. The overlay's full
// resolution of the ghost face builds on these.

#include <optional>
#include <string_view>

#include "Platform/fonts/Font.h"

namespace dravel {

struct GhostFontResolver {
    // "SF Mono" and names containing "Monospaced": the monospaced system
    // font at regular weight; names beginning with "." or containing
    // "system": the system font; otherwise the face whose family name is
    // exactly the name, else the family's regular upright face. Nothing
    // for a family that is not available.
    static std::optional<platform::Font> font(std::string_view family, double size);
    // The face with this PostScript name, at the size.
    static std::optional<platform::Font> fontNamed(std::string_view name, double size);
};

}  // namespace dravel
