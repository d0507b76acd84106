#include "Dravel/context/ClipboardContextProvider.h"

#include "Dravel/prompt/PromptContextSanitizer.h"
#include "Platform/foundation/Folders.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>

namespace dravel {

namespace text = platform::text;

namespace {

std::uint32_t bigEndian(std::string_view d, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(d[at + static_cast<std::size_t>(i)]);
    return v;
}
std::uint32_t littleEndian(std::string_view d, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[at + static_cast<std::size_t>(i)]);
    return v;
}

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

std::optional<PixelSize> pngSize(std::string_view d) {
    if (d.size() < 24 || d.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) || d.substr(12, 4) != "IHDR")
        return std::nullopt;
    return PixelSize{bigEndian(d, 16, 4), bigEndian(d, 20, 4)};
}

std::optional<PixelSize> gifSize(std::string_view d) {
    if (d.size() < 10 || (d.substr(0, 6) != "GIF87a" && d.substr(0, 6) != "GIF89a")) return std::nullopt;
    return PixelSize{littleEndian(d, 6, 2), littleEndian(d, 8, 2)};
}

std::optional<PixelSize> jpegSize(std::string_view d) {
    if (d.size() < 4 || static_cast<unsigned char>(d[0]) != 0xFF || static_cast<unsigned char>(d[1]) != 0xD8)
        return std::nullopt;
    std::size_t i = 2;
    while (i + 4 <= d.size()) {
        if (static_cast<unsigned char>(d[i]) != 0xFF) return std::nullopt;
        auto marker = static_cast<unsigned char>(d[i + 1]);
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        std::uint32_t length = bigEndian(d, i + 2, 2);
        if (length < 2) return std::nullopt;
        bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (i + 9 > d.size()) return std::nullopt;
            return PixelSize{bigEndian(d, i + 7, 2), bigEndian(d, i + 5, 2)};
        }
        i += 2 + length;
    }
    return std::nullopt;
}

std::optional<PixelSize> tiffSize(std::string_view d) {
    if (d.size() < 8) return std::nullopt;
    bool little = d.substr(0, 4) == std::string_view("II*\0", 4);
    bool big = d.substr(0, 4) == std::string_view("MM\0*", 4);
    if (!little && !big) return std::nullopt;
    auto read = [&](std::size_t at, int bytes) { return little ? littleEndian(d, at, bytes) : bigEndian(d, at, bytes); };
    std::size_t ifd = read(4, 4);
    if (ifd + 2 > d.size()) return std::nullopt;
    std::uint32_t count = read(ifd, 2);
    PixelSize size;
    for (std::uint32_t n = 0; n < count; ++n) {
        std::size_t entry = ifd + 2 + n * 12;
        if (entry + 12 > d.size()) break;
        std::uint32_t tag = read(entry, 2);
        std::uint32_t type = read(entry + 2, 2);
        std::uint32_t value = type == 3 ? read(entry + 8, 2) : read(entry + 8, 4);
        if (tag == 256) size.width = value;
        if (tag == 257) size.height = value;
    }
    return size;
}

bool hasImageExtension(const std::filesystem::path& path) {
    static const std::set<std::string> kImageExtensions{"png", "jpg", "jpeg", "jpe", "gif", "tif", "tiff",
                                                        "heic", "heif", "bmp", "webp", "ico", "icns", "avif"};
    auto extension = text::lowercased(path.extension().string());
    if (!extension.empty()) extension.erase(0, 1);
    return kImageExtensions.contains(extension);
}

// A file URL's path; none when the text is not a file URL.
std::optional<std::filesystem::path> filePath(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (!url.starts_with(scheme)) return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    if (rest.starts_with("localhost/")) rest.remove_prefix(9);
    if (!rest.starts_with("/")) return std::nullopt;
    std::string decoded;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() + 0 && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
            decoded.push_back(static_cast<char>(std::stoi(std::string(rest.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            decoded.push_back(rest[i]);
        }
    }
    if (decoded.find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(decoded);
}

}  // namespace

const std::vector<std::string_view>& ClipboardContextProvider::skippedPasteboardTypes() {
    static const std::vector<std::string_view> types{
        "org.nspasteboard.ConcealedType",
        "org.nspasteboard.TransientType",
        "org.nspasteboard.AutoGeneratedType",
        "de.petermaurer.TransientPasteboardType",
        "com.agilebits.onepassword",
        "net.antelle.keeweb",
    };
    return types;
}

const std::vector<std::pair<std::string_view, std::string_view>>& ClipboardContextProvider::imageKinds() {
    static const std::vector<std::pair<std::string_view, std::string_view>> kinds{
        {"public.png", "PNG"}, {"public.jpeg", "JPEG"}, {"public.tiff", "TIFF"},
        {"com.compuserve.gif", "GIF"}, {"public.heic", "HEIC"},
    };
    return kinds;
}

ClipboardContextProvider::ClipboardContextProvider(platform::Pasteboard& pasteboard) : pasteboard_(pasteboard) {}

std::vector<std::string> ClipboardContextProvider::types() const {
    std::vector<std::string> result;
    for (const auto& item : pasteboard_.items())
        for (const auto& [type, data] : item.entries)
            if (std::find(result.begin(), result.end(), type) == result.end()) result.push_back(type);
    return result;
}

std::optional<std::string> ClipboardContextProvider::currentClipboardText() {
    auto present = types();
    for (auto skipped : skippedPasteboardTypes())
        if (std::find(present.begin(), present.end(), skipped) != present.end()) return std::nullopt;

    if (auto plain = pasteboard_.string(platform::kPasteboardTypeString)) {
        auto trimmed = text::trimmingWhitespace(*plain);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    // An image on the pasteboard: the first image kind present, with the
    // data of the first item that carries one.
    for (const auto& [type, label] : imageKinds()) {
        if (std::find(present.begin(), present.end(), type) == present.end()) continue;
        std::optional<std::string> size;
        for (const auto& item : pasteboard_.items())
            for (const auto& [anyType, anyLabel] : imageKinds())
                if (!size)
                    if (auto data = item.data(anyType)) size = pixelSizeDescription(*data);
        return imageDescription(label, size);
    }
    return imageFileDescription();
}

std::optional<std::string> ClipboardContextProvider::imageFileDescription() const {
    std::vector<std::string> urls;
    for (const auto& item : pasteboard_.items())
        if (auto url = item.data(kFileURLType)) urls.push_back(*url);
    if (urls.empty()) return std::nullopt;
    std::vector<std::filesystem::path> paths;
    for (const auto& url : urls) {
        auto path = filePath(url);
        if (!path) return std::nullopt;
        paths.push_back(*path);
    }
    for (const auto& path : paths) {
        if (!hasImageExtension(path)) continue;
        std::string extension = path.extension().string();
        std::optional<std::string> kind;
        if (extension.size() > 1) kind = text::uppercased(std::string_view(extension).substr(1));
        std::string description = "Image file";
        // Only a regular file is read: opening a pipe or a device named like
        // an image would block the main thread or read without end.
        std::error_code error;
        std::ifstream in;
        if (std::filesystem::is_regular_file(path, error)) in.open(path, std::ios::binary);
        if (in.is_open()) {
            std::string header(64 * 1024, '\0');
            in.read(header.data(), static_cast<std::streamsize>(header.size()));
            header.resize(static_cast<std::size_t>(in.gcount()));
            if (auto size = pixelSizeDescription(header))
                description = imageDescription(kind ? std::optional<std::string_view>(*kind) : std::nullopt, size);
        }
        return description + ": " + path.filename().string();
    }
    return std::nullopt;
}

std::string ClipboardContextProvider::imageDescription(std::optional<std::string_view> kind,
                                                       std::optional<std::string> size) {
    std::vector<std::string> parts;
    if (kind) parts.emplace_back(*kind);
    if (size) parts.push_back(std::move(*size));
    if (parts.empty()) return "Image";
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? ", " : "") + parts[i];
    return "Image (" + joined + ")";
}

std::optional<std::string> ClipboardContextProvider::pixelSizeDescription(std::string_view data) {
    std::optional<PixelSize> size = pngSize(data);
    if (!size) size = jpegSize(data);
    if (!size) size = gifSize(data);
    if (!size) size = tiffSize(data);
    if (!size || size->width < 1 || size->height < 1) return std::nullopt;
    return std::to_string(size->width) + "x" + std::to_string(size->height) + " px";
}

std::string ClipboardContextProvider::excerpt(std::string_view clipboardText, std::string_view contextText) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = clipboardText.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(clipboardText.substr(start));
            break;
        }
        lines.push_back(clipboardText.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 4) return std::string(clipboardText);
    auto contextWords = PromptContextSanitizer::words(contextText, 3);
    if (contextWords.empty()) return std::string(clipboardText);
    std::string kept;
    bool any = false;
    for (auto line : lines) {
        auto lineWords = PromptContextSanitizer::words(line, 3);
        bool shares = std::any_of(lineWords.begin(), lineWords.end(),
                                  [&](const std::string& w) { return contextWords.contains(w); });
        if (!shares) continue;
        if (any) kept.push_back('\n');
        kept.append(line);
        any = true;
    }
    if (any) return kept;
    return std::string(text::prefixGraphemes(clipboardText, 300));
}

}  // namespace dravel
