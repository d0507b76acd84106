#pragma once

// A captured or rendered image as the pixel analyses read it: width and
// height in pixels, four bytes a pixel (red, green, blue, alpha, alpha
// premultiplied), rows top first, no padding between rows.

#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/fonts/Bitmap.h"

namespace dravel {

struct RGBABitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;

    // The image's pixels, tightly packed; nothing for an empty image.
    static std::optional<RGBABitmap> fromImage(const platform::Bitmap& image);

    friend bool operator==(const RGBABitmap&, const RGBABitmap&) = default;
};

}  // namespace dravel
