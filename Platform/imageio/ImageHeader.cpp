#include "Platform/imageio/ImageHeader.h"

#include "Platform/imageio/ByteOrder.h"
#include "Platform/imageio/HeifHeader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace dravel::platform {

namespace {

using namespace byteorder;

// The bytes of an image, handed out piece by piece from a fixed budget: the
// parsers below may ask for what they like, and never get more in all.
class Bytes {
public:
    explicit Bytes(const ImageHeader::ReadAt& read) : read_(read) {}

    std::string at(std::uint64_t offset, std::size_t length) {
        length = std::min(length, budget_);
        budget_ -= length;
        std::string out(length, '\0');
        if (length > 0) out.resize(std::min(read_(offset, length, out.data()), length));
        return out;
    }

private:
    const ImageHeader::ReadAt& read_;
    std::size_t budget_ = ImageHeader::kMaximumBytesRead;
};

std::optional<ImageInfo> pixels(const char* format, std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    return ImageInfo{format, width, height, std::nullopt};
}

std::optional<ImageInfo> png(std::string_view head) {
    if (head.size() < 24 || !head.starts_with("\x89PNG\r\n\x1a\n") || head.substr(12, 4) != "IHDR") return std::nullopt;
    return pixels("png", be32(head, 16), be32(head, 20));
}

std::optional<ImageInfo> gif(std::string_view head) {
    if (head.size() < 10 || !(head.starts_with("GIF87a") || head.starts_with("GIF89a"))) return std::nullopt;
    return pixels("gif", le16(head, 6), le16(head, 8));
}

std::optional<ImageInfo> bmp(std::string_view head) {
    if (head.size() < 26 || !head.starts_with("BM")) return std::nullopt;
    const std::uint32_t header = le32(head, 14);
    if (header == 12) return pixels("bmp", le16(head, 18), le16(head, 20));
    if (header < 16) return std::nullopt;
    // A negative height is a picture stored top row first.
    const auto width = static_cast<std::int32_t>(le32(head, 18));
    const auto height = static_cast<std::int32_t>(le32(head, 22));
    return pixels("bmp", width, std::llabs(static_cast<long long>(height)));
}

std::optional<ImageInfo> webp(std::string_view head) {
    if (head.size() < 30 || !head.starts_with("RIFF") || head.substr(8, 4) != "WEBP") return std::nullopt;
    const std::string_view chunk = head.substr(12, 4);
    if (chunk == "VP8 " && byteAt(head, 23) == 0x9d && byteAt(head, 24) == 0x01 && byteAt(head, 25) == 0x2a)
        return pixels("webp", le16(head, 26) & 0x3fff, le16(head, 28) & 0x3fff);
    if (chunk == "VP8L" && byteAt(head, 20) == 0x2f) {
        const std::uint32_t bits = le32(head, 21);
        return pixels("webp", (bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1);
    }
    if (chunk == "VP8X") return pixels("webp", le24(head, 24) + 1, le24(head, 27) + 1);
    return std::nullopt;
}

// The largest picture an icon file holds (a width or height byte of 0 is 256).
std::optional<ImageInfo> ico(std::string_view head, Bytes& bytes) {
    if (head.size() < 6 || le16(head, 0) != 0 || (le16(head, 2) != 1 && le16(head, 2) != 2)) return std::nullopt;
    const std::uint32_t count = std::min<std::uint32_t>(le16(head, 4), 256);
    const std::string entries = bytes.at(6, count * 16);
    std::optional<ImageInfo> largest;
    for (std::size_t at = 0; at + 16 <= entries.size(); at += 16) {
        const std::int64_t width = byteAt(entries, at) ? byteAt(entries, at) : 256;
        const std::int64_t height = byteAt(entries, at + 1) ? byteAt(entries, at + 1) : 256;
        if (!largest || width * height > largest->pixelWidth * largest->pixelHeight)
            largest = ImageInfo{"ico", width, height, std::nullopt};
    }
    return largest;
}

// Marker to marker until a frame header: a few bytes read at each.
std::optional<ImageInfo> jpeg(std::string_view head, Bytes& bytes) {
    if (head.size() < 3 || byteAt(head, 0) != 0xFF || byteAt(head, 1) != 0xD8 || byteAt(head, 2) != 0xFF)
        return std::nullopt;
    std::uint64_t offset = 2;
    for (int segment = 0; segment < 256; ++segment) {
        const std::string marker = bytes.at(offset, 9);
        if (marker.size() < 4 || byteAt(marker, 0) != 0xFF) return std::nullopt;
        const unsigned code = byteAt(marker, 1);
        if (code == 0xFF) {  // fill byte
            offset += 1;
            continue;
        }
        if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {  // no length
            offset += 2;
            continue;
        }
        if (code == 0xD9 || code == 0xDA) return std::nullopt;  // end, or the picture data without a frame
        const std::uint32_t length = be16(marker, 2);
        if (length < 2) return std::nullopt;
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            if (marker.size() < 9) return std::nullopt;
            return pixels("jpeg", be16(marker, 7), be16(marker, 5));
        }
        offset += 2 + length;
    }
    return std::nullopt;
}

// The first image file directory's width and length.
std::optional<ImageInfo> tiff(std::string_view head, Bytes& bytes) {
    if (head.size() < 8) return std::nullopt;
    const bool little = head.starts_with(std::string_view("II*\0", 4));
    if (!little && !head.starts_with(std::string_view("MM\0*", 4))) return std::nullopt;
    auto u16 = [&](std::string_view d, std::size_t at) { return little ? le16(d, at) : be16(d, at); };
    auto u32 = [&](std::string_view d, std::size_t at) { return little ? le32(d, at) : be32(d, at); };
    const std::uint64_t directory = u32(head, 4);
    const std::string countBytes = bytes.at(directory, 2);
    if (countBytes.size() < 2) return std::nullopt;
    const std::uint32_t count = std::min<std::uint32_t>(u16(countBytes, 0), 512);
    const std::string entries = bytes.at(directory + 2, count * 12);
    std::int64_t width = 0, height = 0;
    for (std::size_t at = 0; at + 12 <= entries.size(); at += 12) {
        const std::uint32_t tag = u16(entries, at);
        const std::uint32_t type = u16(entries, at + 2);
        if (tag != 256 && tag != 257) continue;
        const std::int64_t value = type == 3 ? u16(entries, at + 8) : type == 4 ? u32(entries, at + 8) : 0;
        (tag == 256 ? width : height) = value;
    }
    return pixels("tiff", width, height);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view skipSpace(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    return text;
}

// The text from the root element's start on: the XML declaration,
// processing instructions, comments and a document type declaration (with
// its internal subset) skipped. Empty when what follows them is no element.
std::string_view rootElement(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    for (;;) {
        text = skipSpace(text);
        std::size_t end = std::string_view::npos;
        if (text.starts_with("<?")) end = text.find("?>"), end = end == std::string_view::npos ? end : end + 2;
        else if (text.starts_with("<!--")) end = text.find("-->"), end = end == std::string_view::npos ? end : end + 3;
        else if (text.starts_with("<!DOCTYPE") || text.starts_with("<!doctype")) {
            const std::size_t subset = text.find('[');
            const std::size_t close = text.find('>');
            if (subset != std::string_view::npos && subset < close) {
                const std::size_t subsetEnd = text.find("]", subset);
                end = subsetEnd == std::string_view::npos ? subsetEnd : text.find('>', subsetEnd);
            } else {
                end = close;
            }
            if (end != std::string_view::npos) ++end;
        } else {
            return text.starts_with("<") ? text : std::string_view();
        }
        if (end == std::string_view::npos) return {};
        text.remove_prefix(end);
    }
}

std::optional<double> number(std::string_view& text) {
    text = skipSpace(text);
    double value = 0;
    const char* begin = text.data();
    if (!text.empty() && text.front() == '+') ++begin;
    auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// A CSS length in 96-dpi pixels (user units); none for a relative one.
std::optional<double> absoluteLength(std::string_view text) {
    auto value = number(text);
    if (!value) return std::nullopt;
    text = skipSpace(text);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    static constexpr std::pair<std::string_view, double> units[] = {
        {"", 1}, {"px", 1}, {"pt", 96.0 / 72}, {"pc", 16}, {"in", 96}, {"cm", 96 / 2.54}, {"mm", 96 / 25.4}};
    for (const auto& [unit, scale] : units)
        if (text == unit) return *value * scale;
    return std::nullopt;
}

}  // namespace

std::optional<Size> ImageHeader::svgSize(std::string_view document) {
    std::string_view element = rootElement(document);
    if (!element.starts_with("<")) return std::nullopt;
    element.remove_prefix(1);
    const std::size_t nameEnd = element.find_first_of(" \t\r\n/>");
    if (nameEnd == std::string_view::npos) return std::nullopt;
    std::string_view name = element.substr(0, nameEnd);
    if (const auto colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    if (name != "svg") return std::nullopt;
    element.remove_prefix(nameEnd);

    std::optional<std::string_view> width, height, viewBox;
    for (;;) {
        element = skipSpace(element);
        if (element.empty() || element.front() == '>' || element.front() == '/') break;
        const std::size_t equals = element.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        std::string_view attribute = element.substr(0, equals);
        while (!attribute.empty() && isSpace(attribute.back())) attribute.remove_suffix(1);
        element = skipSpace(element.substr(equals + 1));
        if (element.empty() || (element.front() != '"' && element.front() != '\'')) return std::nullopt;
        const char quote = element.front();
        const std::size_t close = element.find(quote, 1);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view value = element.substr(1, close - 1);
        element.remove_prefix(close + 1);
        if (attribute == "width") width = value;
        else if (attribute == "height") height = value;
        else if (attribute == "viewBox") viewBox = value;
    }
    std::optional<double> w = width ? absoluteLength(*width) : std::nullopt;
    std::optional<double> h = height ? absoluteLength(*height) : std::nullopt;
    std::optional<Size> box;
    if (viewBox) {
        std::string box4(*viewBox);
        std::replace(box4.begin(), box4.end(), ',', ' ');
        std::string_view rest = box4;
        double values[4];
        bool complete = true;
        for (double& v : values) {
            auto parsed = number(rest);
            if (!parsed) complete = false;
            else v = *parsed;
        }
        if (complete && values[2] > 0 && values[3] > 0) box = Size{values[2], values[3]};
    }
    // A side that is missing or relative takes the view box's proportions.
    if (w && h) return Size{*w, *h};
    if (box && w) return Size{*w, *w * box->height / box->width};
    if (box && h) return Size{*h * box->width / box->height, *h};
    return box;
}

std::optional<ImageInfo> ImageHeader::read(const ReadAt& read) {
    Bytes bytes(read);
    const std::string head = bytes.at(0, 32);
    if (head.empty()) return std::nullopt;
    for (auto* parse : {&png, &gif, &bmp, &webp})
        if (auto info = parse(head)) return info;
    if (auto info = jpeg(head, bytes)) return info;
    if (auto info = tiff(head, bytes)) return info;
    if (head.size() >= 12 && head.substr(4, 4) == "ftyp") return HeifHeader::imageInfo(bytes.at(0, kDocumentPrefixBytes));
    if (auto info = ico(head, bytes)) return info;
    // Text that opens with markup: perhaps a drawing.
    std::string_view text = head;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!skipSpace(text).starts_with("<")) return std::nullopt;
    const std::string document = bytes.at(0, kDocumentPrefixBytes);
    if (auto size = svgSize(document)) return ImageInfo{"svg", 0, 0, size};
    return std::nullopt;
}

std::optional<ImageInfo> ImageHeader::read(std::string_view data) {
    return read([data](std::uint64_t offset, std::size_t length, char* buffer) -> std::size_t {
        if (offset >= data.size()) return 0;
        const std::string_view piece = data.substr(static_cast<std::size_t>(offset), length);
        std::copy(piece.begin(), piece.end(), buffer);
        return piece.size();
    });
}

}  // namespace dravel::platform
