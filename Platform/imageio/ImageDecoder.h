#pragma once

// Pixels of an image file, drawn at a size asked for: a drawing (SVG)
// rendered by librsvg, a bitmap (PNG, XPM and the other formats of the
// system's image loaders) decoded by gdk-pixbuf and scaled to fit. Only
// regular files are opened. The result is a square bitmap of the size
// asked for, the image centred in it at its own aspect ratio.

#include "Platform/fonts/Bitmap.h"

#include <filesystem>
#include <optional>

namespace dravel::platform {

class ImageDecoder {
public:
    // None when the file cannot be read as an image or the size is not positive.
    static std::optional<Bitmap> decodeFile(const std::filesystem::path& path, int pixelSize);
};

}  // namespace dravel::platform
