#pragma once

// What an image says about itself, as the image classes of the application
// kit report it: its format and its size. A bitmap has a size in pixels; a
// drawing (SVG) has none, only a size in points. Read with the system's
// image decoders, which recognise the format from the data itself; reading
// stops short of decoding the pixels at full size. A HEIF (HEIC) image that
// no installed decoder reads is sized from its header (HeifHeader).

#include "Platform/foundation/Geometry.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dravel::platform {

struct ImageInfo {
    // The decoder's short name of the format: "png", "jpeg", "gif", "tiff",
    // "bmp", "ico", "svg", ...
    std::string format;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    // For a drawing: its size in points; a bitmap has none.
    std::optional<Size> pointSize;

    // Image data in memory; none when no decoder recognises it or it names
    // no size.
    static std::optional<ImageInfo> read(std::string_view data);
    // An image file; none when it cannot be read or is no image. Only
    // regular files are opened.
    static std::optional<ImageInfo> readFile(const std::filesystem::path& path);
};

}  // namespace dravel::platform
