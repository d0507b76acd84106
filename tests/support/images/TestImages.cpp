#include "tests/support/images/TestImages.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <zlib.h>

namespace dravel::testing {

std::string encodedImage(const char* format, int width, int height) {
    GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixels, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save_to_buffer(pixels, &buffer, &length, format, &error, nullptr);
    g_object_unref(pixels);
    EXPECT_TRUE(saved) << format << ": " << (error ? error->message : "");
    g_clear_error(&error);
    std::string data(buffer ? buffer : "", length);
    g_free(buffer);
    return data;
}

std::string gifImage(std::uint16_t width, std::uint16_t height) {
    auto le = [](std::uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    return "GIF89a" + le(width) + le(height) + std::string("\x80\0\0\xff\xff\xff\0\0\0", 9) +
           std::string("\x21\xf9\x04\x01\0\0\0\0", 8) + "\x2c" + le(0) + le(0) + le(width) + le(height) +
           std::string("\0\x02\x02\x44\x01\0\x3b", 7);
}

namespace {

std::string pngChunk(const std::string& type, const std::string& data) {
    std::string crcInput = type + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(crcInput.data()), static_cast<uInt>(crcInput.size()));
    return heif::be32(static_cast<std::uint32_t>(data.size())) + crcInput + heif::be32(static_cast<std::uint32_t>(crc));
}

}  // namespace

std::string declaredPNG(std::uint32_t width, std::uint32_t height, std::uint32_t rows) {
    // Blank rows of RGBA pixels, each after its filter byte, deflated a row at a time.
    z_stream stream{};
    deflateInit(&stream, 9);
    const std::string row(1 + std::size_t{width} * 4, '\0');
    std::string compressed;
    std::string buffer(1 << 16, '\0');
    for (std::uint32_t r = 0; r <= rows; ++r) {
        const bool last = r == rows;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    const std::string header = heif::be32(width) + heif::be32(height) + std::string("\x08\x06\0\0\0", 5);
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) + pngChunk("IDAT", compressed) + pngChunk("IEND", "");
}

namespace heif {

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

std::string box(const std::string& type, const std::string& payload) {
    return be32(static_cast<std::uint32_t>(8 + payload.size())) + type + payload;
}

std::string fullBox(const std::string& type, std::uint8_t version, std::uint32_t flags, const std::string& payload) {
    return box(type, std::string(1, static_cast<char>(version)) + be32(flags).substr(1) + payload);
}

std::string ispe(std::uint32_t width, std::uint32_t height) { return fullBox("ispe", 0, 0, be32(width) + be32(height)); }

std::string codec() { return box("hvcC", std::string(23, '\x01')); }

std::string file(const std::vector<std::string>& properties, const std::vector<Item>& items, std::uint16_t primary,
                 const std::string& brand) {
    std::string container;
    for (const auto& p : properties) container += p;
    std::string associations = be32(static_cast<std::uint32_t>(items.size()));
    for (const auto& item : items) {
        associations += be16(item.id) + std::string(1, static_cast<char>(item.properties.size()));
        for (const auto index : item.properties) associations += std::string(1, static_cast<char>(0x80 | index));
    }
    const std::string handler = fullBox("hdlr", 0, 0, be32(0) + "pict" + std::string(13, '\0'));
    const std::string meta = fullBox("meta", 0, 0,
                                     handler + fullBox("pitm", 0, 0, be16(primary)) +
                                         box("iprp", box("ipco", container) + fullBox("ipma", 0, 0, associations)));
    return box("ftyp", brand + be32(0) + "mif1" + brand) + meta + box("mdat", std::string(64, '\x55'));
}

}  // namespace heif

std::string heicImage(std::uint32_t width, std::uint32_t height) {
    return heif::file({heif::codec(), heif::ispe(width, height)}, {{1, {1, 2}}}, 1);
}

}  // namespace dravel::testing
