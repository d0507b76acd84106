#include "Platform/imageio/ImageInfo.h"

#include "Platform/imageio/HeifHeader.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <fstream>
#include <functional>
#include <system_error>

namespace dravel::platform {

namespace {

struct Prepared {
    int width = 0;
    int height = 0;
};

void sizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* prepared = static_cast<Prepared*>(data);
    prepared->width = width;
    prepared->height = height;
    // The size is all that is asked: whatever is decoded is decoded at one pixel.
    gdk_pixbuf_loader_set_size(loader, 1, 1);
}

// Feeds the decoders the chunks that `next` hands out (an empty chunk ends
// the data) until one of them has read the image's size.
std::optional<ImageInfo> probe(const std::function<std::string_view()>& next) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    Prepared prepared;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(sizePrepared), &prepared);
    GError* error = nullptr;
    bool recognised = true;
    for (std::string_view chunk = next(); !chunk.empty() && prepared.width <= 0; chunk = next()) {
        if (!gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(chunk.data()), chunk.size(), &error)) {
            recognised = false;
            break;
        }
    }
    g_clear_error(&error);
    // Closing early reports a truncated image; its size is known by then.
    gdk_pixbuf_loader_close(loader, &error);
    g_clear_error(&error);
    GdkPixbufFormat* format = recognised ? gdk_pixbuf_loader_get_format(loader) : nullptr;
    std::optional<ImageInfo> info;
    if (format && prepared.width > 0 && prepared.height > 0) {
        gchar* name = gdk_pixbuf_format_get_name(format);
        info = ImageInfo{name ? name : "", 0, 0, std::nullopt};
        g_free(name);
        if (gdk_pixbuf_format_is_scalable(format)) {
            info->pointSize = Size{static_cast<double>(prepared.width), static_cast<double>(prepared.height)};
        } else {
            info->pixelWidth = prepared.width;
            info->pixelHeight = prepared.height;
        }
    }
    g_object_unref(loader);
    return info;
}

constexpr std::size_t chunkSize = 64 * 1024;

constexpr std::size_t headerBytes = 256 * 1024;

}  // namespace

std::optional<ImageInfo> ImageInfo::read(std::string_view data) {
    std::size_t at = 0;
    if (auto decoded = probe([&] {
            std::string_view chunk = data.substr(at, chunkSize);
            at += chunk.size();
            return chunk;
        }))
        return decoded;
    // A format without a decoder here may still name its size in its header.
    return HeifHeader::imageInfo(data.substr(0, headerBytes));
}

std::optional<ImageInfo> ImageInfo::readFile(const std::filesystem::path& path) {
    // A pipe or a device named like an image would block or never end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::array<char, chunkSize> buffer;
    std::string head;
    if (auto decoded = probe([&] {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const std::string_view chunk(buffer.data(), static_cast<std::size_t>(in.gcount()));
            if (head.size() < headerBytes) head.append(chunk.substr(0, headerBytes - head.size()));
            return chunk;
        }))
        return decoded;
    // What the decoders were fed first holds the header; a file they gave
    // up on early is read on for it.
    if (head.size() < headerBytes && in) {
        in.clear();
        in.seekg(static_cast<std::streamoff>(head.size()));
        std::string rest(headerBytes - head.size(), '\0');
        in.read(rest.data(), static_cast<std::streamsize>(rest.size()));
        head.append(rest.data(), static_cast<std::size_t>(in.gcount()));
    }
    return HeifHeader::imageInfo(head);
}

}  // namespace dravel::platform
