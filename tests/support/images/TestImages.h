#pragma once

// Images for the tests, made in memory as the programs that copy and save
// them write them.

#include <cstdint>
#include <string>
#include <vector>

namespace dravel::testing {

// A real image of `width` x `height` pixels in the format the image library
// writes under `format` ("png", "jpeg", "bmp", "tiff", "ico").
std::string encodedImage(const char* format, int width, int height);
// A GIF of `width` x `height` pixels (one pixel's picture data, which the
// decoders read past: only the size matters).
std::string gifImage(std::uint16_t width, std::uint16_t height);

// A PNG that declares `width` x `height` pixels (32-bit colour) and holds
// `rows` rows of them, compressed: a small file that a decoder fills
// gigabytes from.
std::string declaredPNG(std::uint32_t width, std::uint32_t height, std::uint32_t rows = 1);

// The boxes of an ISO base media file (HEIF).
namespace heif {
std::string be32(std::uint32_t value);
std::string be16(std::uint16_t value);
std::string box(const std::string& type, const std::string& payload);
std::string fullBox(const std::string& type, std::uint8_t version, std::uint32_t flags, const std::string& payload);
// The image spatial extents property.
std::string ispe(std::uint32_t width, std::uint32_t height);
// A stand-in for the coded image's configuration.
std::string codec();

struct Item {
    std::uint16_t id;
    std::vector<std::uint8_t> properties;  // 1-based indices into the property container
};
// A HEIF file: its brands, its items' properties, the primary item, and
// (in place of coded pictures) filler data.
std::string file(const std::vector<std::string>& properties, const std::vector<Item>& items, std::uint16_t primary,
                 const std::string& brand = "heic");
}  // namespace heif

// A HEIC photo of `width` x `height` pixels as a phone writes it (its
// pictures filler: no decoder reads them, its header tells the size).
std::string heicImage(std::uint32_t width, std::uint32_t height);

}  // namespace dravel::testing
