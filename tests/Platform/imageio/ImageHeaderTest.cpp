#include "Platform/imageio/ImageHeader.h"
#include "Platform/imageio/ImageInfo.h"
#include "tests/support/images/TestImages.h"
#include "tests/support/memory/HeapLimit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace dravel::platform {
namespace {

using testing::encodedImage;

std::string le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(std::uint32_t v) { return le16(static_cast<std::uint16_t>(v)) + le16(static_cast<std::uint16_t>(v >> 16)); }
std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

// A JPEG whose frame header comes after `appSegments` full-size application
// segments (as cameras put their metadata and thumbnails first).
std::string jpegAfterSegments(std::uint16_t width, std::uint16_t height, int appSegments) {
    std::string out("\xFF\xD8", 2);
    for (int i = 0; i < appSegments; ++i) out += std::string("\xFF\xE1", 2) + be16(65535) + std::string(65533, 'x');
    out += std::string("\xFF\xFF\xC2", 3) + be16(17) + "\x08" + be16(height) + be16(width) + std::string(12, '\1');
    return out + std::string("\xFF\xDA\0\x02\xFF\xD9", 6);
}

// A little-endian TIFF whose one directory stands at the end of `size` bytes.
std::string tiffWithDirectoryAt(std::uint32_t offset, std::uint32_t width, std::uint32_t height, bool longs) {
    auto entry = [&](std::uint16_t tag, std::uint32_t value) {
        return le16(tag) + le16(longs ? 4 : 3) + le32(1) + (longs ? le32(value) : le16(static_cast<std::uint16_t>(value)) + le16(0));
    };
    std::string out = std::string("II*\0", 4) + le32(offset);
    out.resize(offset, '\0');
    return out + le16(3) + entry(254, 0) + entry(256, width) + entry(257, height) + le32(0);
}

std::string webpVP8X(std::uint32_t width, std::uint32_t height) {
    auto le24 = [](std::uint32_t v) { return le16(static_cast<std::uint16_t>(v)) + std::string(1, static_cast<char>(v >> 16)); };
    return "RIFF" + le32(30) + "WEBPVP8X" + le32(10) + std::string(4, '\0') + le24(width - 1) + le24(height - 1);
}

std::string icon(std::vector<std::pair<int, int>> sizes) {
    std::string out = le16(0) + le16(1) + le16(static_cast<std::uint16_t>(sizes.size()));
    for (auto [w, h] : sizes)
        out += std::string{static_cast<char>(w & 0xFF), static_cast<char>(h & 0xFF)} + std::string(14, '\0');
    return out;
}

TEST(ImageHeaderTest, FormatAndSizeFromTheHeaderAlone) {
    struct Case {
        std::string name;
        std::string data;
        std::optional<ImageInfo> expected;
    };
    auto px = [](const char* format, std::int64_t w, std::int64_t h) { return ImageInfo{format, w, h, std::nullopt}; };
    auto pt = [](double w, double h) { return ImageInfo{"svg", 0, 0, Size{w, h}}; };
    const std::vector<Case> cases{
        {"png", encodedImage("png", 1280, 720), px("png", 1280, 720)},
        {"jpeg", encodedImage("jpeg", 800, 600), px("jpeg", 800, 600)},
        {"tiff", encodedImage("tiff", 7, 5), px("tiff", 7, 5)},
        {"bmp", encodedImage("bmp", 4, 3), px("bmp", 4, 3)},
        {"ico", encodedImage("ico", 16, 16), px("ico", 16, 16)},
        {"gif", testing::gifImage(320, 240), px("gif", 320, 240)},
        {"heic", testing::heicImage(4032, 3024), px("heic", 4032, 3024)},
        // Declared sizes are taken as declared: nothing is decoded to check them.
        {"huge png", testing::declaredPNG(20000, 20000), px("png", 20000, 20000)},
        {"progressive jpeg after metadata", jpegAfterSegments(6000, 4000, 3), px("jpeg", 6000, 4000)},
        {"tiff, directory at the end", tiffWithDirectoryAt(60000, 9000, 7000, true), px("tiff", 9000, 7000)},
        {"tiff, short values", tiffWithDirectoryAt(8, 300, 200, false), px("tiff", 300, 200)},
        {"webp", webpVP8X(1024, 768), px("webp", 1024, 768)},
        {"icon: its largest picture", icon({{16, 16}, {0, 0}, {32, 32}}), px("ico", 256, 256)},
        {"bmp stored top row first", "BM" + std::string(12, '\0') + le32(40) + le32(640) + le32(static_cast<std::uint32_t>(-480)) +
                                         std::string(8, '\0'),
         px("bmp", 640, 480)},
        {"svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="100.4" height="50.5"/>)", pt(100.4, 50.5)},
        {"svg in points, after a prolog",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- drawn by hand -->\n<!DOCTYPE svg [ <!ENTITY a \"b\"> ]>\n"
         "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\" height='72pt' width='1in'>",
         pt(96, 96)},
        {"svg sized by its view box", R"(<svg viewBox="0 0 300,150" width="100%">)", pt(300, 150)},
        {"svg: one side and the view box", R"(<svg viewBox="0 0 300 150" width="600">)", pt(600, 300)},
        {"svg without a size", R"(<svg xmlns="http://www.w3.org/2000/svg"><rect/></svg>)", std::nullopt},
        {"html", "<html><svg width='5' height='5'></svg></html>", std::nullopt},
        {"png cut short", encodedImage("png", 4, 3).substr(0, 20), std::nullopt},
        {"jpeg without a frame", std::string("\xFF\xD8\xFF\xDA\0\x02", 6), std::nullopt},
        {"zero width", testing::gifImage(0, 10), std::nullopt},
        {"text", "hello", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageHeader::read(c.data), c.expected) << c.name;
        EXPECT_EQ(ImageInfo::read(c.data), c.expected) << c.name;
    }
}

TEST(ImageHeaderTest, ReadsOnlyABoundedNumberOfBytes) {
    struct Case {
        std::string name;
        std::string data;
    };
    std::string manySegments("\xFF\xD8", 2);
    for (int i = 0; i < 10000; ++i) manySegments += std::string("\xFF\xE1", 2) + be16(2);
    const std::vector<Case> cases{
        {"jpeg of endless segments", manySegments},
        {"svg whose root element never ends", "<svg " + std::string(1 << 20, ' ')},
        {"tiff of 65535 entries", std::string("II*\0", 4) + le32(8) + le16(65535) + std::string(65535 * 12, '\0')},
        {"icon of 65535 pictures", le16(0) + le16(1) + le16(65535) + std::string(65535 * 16, '\0')},
        {"heif of a large box", std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24) + std::string(1 << 20, '\0')},
    };
    for (const auto& c : cases) {
        std::size_t asked = 0;
        ImageHeader::read([&](std::uint64_t offset, std::size_t length, char* buffer) -> std::size_t {
            asked += length;
            if (offset >= c.data.size()) return 0;
            const auto piece = std::string_view(c.data).substr(static_cast<std::size_t>(offset), length);
            std::copy(piece.begin(), piece.end(), buffer);
            return piece.size();
        });
        EXPECT_LE(asked, ImageHeader::kMaximumBytesRead) << c.name;
    }
}

TEST(ImageHeaderTest, AnImageThatDeclaresGigabytesCostsNoMemory) {
    const auto folder = std::filesystem::temp_directory_path() / ("image-header-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // 20000 x 20000 pixels declared, 2000 rows of them (160 MB) deflated
    // into a few hundred KB; and 8 GiB TIFF and SVG files, their headers
    // first and holes after.
    const std::string png = testing::declaredPNG(20000, 20000, 2000);
    std::ofstream(folder / "declared.png", std::ios::binary) << png;
    for (const char* name : {"huge.tiff", "huge.svg"}) {
        std::ofstream(folder / name, std::ios::binary)
            << (std::string_view(name).ends_with("svg") ? std::string("<svg width='10' height='10'>")
                                                         : encodedImage("tiff", 7, 5));
        std::filesystem::resize_file(folder / name, std::uint64_t{8} << 30);
    }
    // Each is read in a child whose heap may grow by 16 MiB at most.
    const ImageInfo declared{"png", 20000, 20000, std::nullopt};
    const int status = testing::runWithHeapLimit(16u << 20, [&] {
        if (ImageInfo::read(png) != declared) return 1;
        if (ImageInfo::readFile(folder / "declared.png") != declared) return 2;
        if (ImageInfo::readFile(folder / "huge.tiff") || ImageInfo::readFile(folder / "huge.svg")) return 3;
        return 0;
    });
    EXPECT_EQ(status, 0) << (status == testing::kOverHeapLimit ? "the heap outgrew its limit" : "read wrongly");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace dravel::platform
