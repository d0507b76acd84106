#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravel::platform {

inline constexpr std::string_view kPasteboardTypeString = "public.utf8-plain-text";
inline constexpr std::string_view kPasteboardTypePNG = "public.png";
inline constexpr std::string_view kPasteboardTypeJPEG = "public.jpeg";
inline constexpr std::string_view kPasteboardTypeTIFF = "public.tiff";
inline constexpr std::string_view kPasteboardTypeGIF = "com.compuserve.gif";
inline constexpr std::string_view kPasteboardTypeHEIC = "public.heic";
inline constexpr std::string_view kPasteboardTypeBMP = "com.microsoft.bmp";
// A copied file: its item's data is the file's URL ("file:///...").
inline constexpr std::string_view kPasteboardTypeFileURL = "public.file-url";
// Marker types of the published pasteboard-marker convention: the item is
// transient and its contents are concealed from clipboard managers.
inline constexpr std::string_view kPasteboardTypeTransient = "org.nspasteboard.TransientType";
inline constexpr std::string_view kPasteboardTypeConcealed = "org.nspasteboard.ConcealedType";

// One item: (type, data) pairs in the order they were set.
struct PasteboardItem {
    std::vector<std::pair<std::string, std::string>> entries;

    void setData(std::string_view type, std::string data) {
        for (auto& [t, d] : entries)
            if (t == type) {
                d = std::move(data);
                return;
            }
        entries.emplace_back(std::string(type), std::move(data));
    }
    std::optional<std::string> data(std::string_view type) const {
        for (const auto& [t, d] : entries)
            if (t == type) return d;
        return std::nullopt;
    }
    friend bool operator==(const PasteboardItem&, const PasteboardItem&) = default;
};

// The general pasteboard, shared with every application. Every clear and
// write moves the change count.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    virtual std::int64_t changeCount() const = 0;
    // Removes every item; returns the new change count.
    virtual std::int64_t clearContents() = 0;
    // Appends the items; false when the write was refused.
    virtual bool writeObjects(const std::vector<PasteboardItem>& items) = 0;
    virtual std::vector<PasteboardItem> items() const = 0;
    // The first item's data of this type.
    virtual std::optional<std::string> string(std::string_view type = kPasteboardTypeString) const = 0;
};

}  // namespace dravel::platform
