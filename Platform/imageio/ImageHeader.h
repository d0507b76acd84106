#pragma once

// The format and size of an image from its header alone: nothing is decoded
// and only a bounded number of bytes is ever read, whatever the image
// declares or however large its file. PNG, JPEG, GIF, BMP, TIFF, WebP and ICO
// from their first few KiB (JPEG and TIFF by seeking from marker to marker or
// to the first directory, a few bytes at each stop), HEIF (HEIC) from the
// boxes of its first 64 KiB, and an SVG drawing from its root element's
// width, height or viewBox within its first 64 KiB (a size in points, as
// 96-dpi CSS units).

#include "Platform/imageio/ImageInfo.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dravel::platform {

class ImageHeader {
public:
    // The most bytes any image's header is read from.
    static constexpr std::size_t kMaximumBytesRead = 80 * 1024;
    // How much of an SVG or HEIF file is looked at.
    static constexpr std::size_t kDocumentPrefixBytes = 64 * 1024;

    // Reads up to `length` bytes at `offset` into `buffer`; fewer at the
    // end of the data, none past it or on failure.
    using ReadAt = std::function<std::size_t(std::uint64_t offset, std::size_t length, char* buffer)>;

    // The image described by the bytes `read` gives out; none when they are
    // no image of these formats or name no size. At most kMaximumBytesRead
    // bytes are asked for in all.
    static std::optional<ImageInfo> read(const ReadAt& read);
    static std::optional<ImageInfo> read(std::string_view data);
    // An SVG drawing's size in points from its root element; none when the
    // text opens no svg element or names no usable size.
    static std::optional<Size> svgSize(std::string_view document);
};

}  // namespace dravel::platform
