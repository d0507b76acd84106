#pragma once

// What several typeface tests share: the Liberation fonts on disk, a font by
// name and the width of a text set in a font.

#include "Dravel/typeface/GhostFontResolver.h"
#include "Platform/fonts/TextLine.h"

#include <filesystem>
#include <string_view>

namespace dravel::typeface_testing {

// The Liberation fonts that scripts/install-deps installs.
inline const std::filesystem::path kLiberationFonts = "/usr/share/fonts/truetype/liberation2";

inline platform::Font named(std::string_view name, double size) { return *GhostFontResolver::fontNamed(name, size); }

inline double widthIn(std::string_view text, const platform::Font& font) {
    return platform::TextLine::width(text, font);
}

}  // namespace dravel::typeface_testing
