#pragma once

// What an image says about itself, as the image classes of the application
// kit report it: its format and its size. A bitmap has a size in pixels; a
// drawing (SVG) has none, only a size in points. Read from the image's
// header alone (ImageHeader), which names the format from the data itself:
// no pixel is decoded and a few KiB are read, whatever size the image
// declares or its file has.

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
    friend bool operator==(const ImageInfo&, const ImageInfo&) = default;

    // Files larger than this are no image to describe, and are not opened.
    static constexpr std::uint64_t kMaximumFileBytes = std::uint64_t{512} * 1024 * 1024;

    // Image data in memory; none when it is no image of a format read here
    // or names no size.
    static std::optional<ImageInfo> read(std::string_view data);
    // An image file; none when it cannot be read or is no image. Only
    // regular files of at most kMaximumFileBytes are opened, and opening
    // never waits. May block on a slow disk: not for the main thread.
    static std::optional<ImageInfo> readFile(const std::filesystem::path& path);
};

}  // namespace dravel::platform
