#pragma once

// An RGBA8 pixel buffer: what text is drawn into and what a screen capture
// returns. Four bytes a pixel in the order red, green, blue, alpha, alpha
// premultiplied; rows top first, `stride` bytes apart (at least width x 4; 
// bitmaps made here are tightly packed, stride == width x 4). `scale` is
// device pixels per point: drawing in points lands on scale x scale pixels.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/fonts/FontTypes.h"

namespace dravel::platform {

struct Bitmap {
    int width = 0;
    int height = 0;
    int stride = 0;
    double scale = 1;
    std::vector<std::uint8_t> bytes;

    // A tightly packed bitmap filled with one colour (transparent by
    // default). Non-positive sizes give an empty bitmap; a non-positive or
    // non-finite scale becomes 1.
    static Bitmap make(int width, int height, double scale = 1, Color fill = Color::clear());

    bool isEmpty() const { return width <= 0 || height <= 0; }
    std::size_t offset(int column, int row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(stride) +
               static_cast<std::size_t>(column) * 4;
    }
    const std::uint8_t* pixel(int column, int row) const { return bytes.data() + offset(column, row); }
    std::uint8_t* pixel(int column, int row) { return bytes.data() + offset(column, row); }

    // The same pixels with stride == width x 4 (a copy when padded).
    Bitmap packed() const;
    // The image as a PNG file's bytes; none for an empty bitmap or when
    // encoding fails.
    std::optional<std::string> encodedPNG() const;

    friend bool operator==(const Bitmap&, const Bitmap&) = default;
};

}  // namespace dravel::platform
