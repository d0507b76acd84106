#include "Dravel/typeface/HostPixelCapture.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

#include "Platform/defaults/UserDefaults.h"
#include "Platform/foundation/Folders.h"

namespace dravel {

using platform::Rect;

std::string HostPixelCapture::Failure::description() const {
    if (const auto* own = std::get_if<CaptureError>(&error)) {
        return *own == CaptureError::noDisplay ? "The operation couldn\xE2\x80\x99t be completed. (noDisplay)"
                                               : "The operation couldn\xE2\x80\x99t be completed. (noImage)";
    }
    return std::string(platform::description(std::get<platform::CaptureError>(error)));
}

HostPixelCapture::HostPixelCapture(platform::ScreenCapture& capture, platform::ScreenList& screens)
    : screenCapture_(capture), screens_(screens) {
    // A changed screen configuration makes the cached displays stale.
    screensChanged_ = screens_.onScreenParametersChanged([this] { shareableContent_.reset(); });
}

Rect HostPixelCapture::pixelAligned(const Rect& rect, double scale) {
    if (!(scale > 0)) return rect;
    const double left = std::floor(rect.minX() * scale) / scale;
    const double bottom = std::floor(rect.minY() * scale) / scale;
    const double right = std::ceil(rect.maxX() * scale) / scale;
    const double top = std::ceil(rect.maxY() * scale) / scale;
    return Rect(left, bottom, right - left, top - bottom);
}

std::expected<platform::ShareableContent, HostPixelCapture::Failure> HostPixelCapture::currentShareableContent() {
    if (shareableContent_) return *shareableContent_;
    auto fetched = screenCapture_.shareableContent(true, true);
    if (!fetched) return std::unexpected(Failure{fetched.error()});
    if (!*fetched) return std::unexpected(Failure{CaptureError::noDisplay});
    shareableContent_ = std::move(**fetched);
    return *shareableContent_;
}

std::expected<HostPixelCapture::Capture, HostPixelCapture::Failure> HostPixelCapture::capture(const Rect& rect) {
    auto content = currentShareableContent();
    if (!content) return std::unexpected(content.error());

    const platform::Point mid{rect.midX(), rect.midY()};
    double scale = 2.0;
    for (const auto& screen : screens_.screens()) {
        if (screen.frame.contains(mid)) {
            scale = screen.backingScaleFactor;
            break;
        }
    }
    const Rect region = pixelAligned(rect, scale);
    const double mainHeight = screenCapture_.mainDisplayBounds().height();
    const Rect flipped(region.minX(), mainHeight - region.maxY(), region.width(), region.height());
    const platform::Point flippedMid{flipped.midX(), flipped.midY()};
    const platform::CaptureDisplay* display = nullptr;
    for (const auto& d : content->displays) {
        if (d.frame.contains(flippedMid)) {
            display = &d;
            break;
        }
    }
    if (!display) {
        // The displays may have changed since the content was fetched.
        shareableContent_.reset();
        return std::unexpected(Failure{CaptureError::noDisplay});
    }
    platform::ContentFilter filter;
    filter.display = *display;
    const std::int32_t self = screenCapture_.currentProcessIdentifier();
    for (const auto& app : content->applications) {
        if (app.processID == self) filter.excludedApplications.push_back(app);
    }
    platform::StreamConfiguration configuration;
    configuration.sourceRect = flipped.offsetBy(-display->frame.minX(), -display->frame.minY());
    configuration.width = std::max(1, static_cast<int>(std::round(region.width() * scale)));
    configuration.height = std::max(1, static_cast<int>(std::round(region.height() * scale)));
    configuration.showsCursor = false;
    configuration.captureResolution = platform::CaptureResolution::best;

    auto image = screenCapture_.captureImage(filter, configuration);
    if (!image) return std::unexpected(Failure{image.error()});
    if (!*image) return std::unexpected(Failure{CaptureError::noImage});
    auto bitmap = RGBABitmap::fromImage(**image);
    if (!bitmap) return std::unexpected(Failure{CaptureError::noImage});
    const double measured = region.height() > 0 ? bitmap->height / region.height() : scale;
    return Capture{std::move(*bitmap), measured, region};
}

bool HostPixelCapture::stripDumpsEnabled(const platform::UserDefaults* defaults) {
    static const bool enabled = defaults && defaults->boolValue("dravelDumpCalibrationStrips");
    return enabled;
}

namespace {

cairo_status_t appendPNG(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::optional<std::string> encodePNG(const RGBABitmap& bitmap) {
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.bytes.size() < static_cast<std::size_t>(bitmap.width) * bitmap.height * 4) {
        return std::nullopt;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int r = 0; r < bitmap.height; ++r) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(r) * stride);
        for (int c = 0; c < bitmap.width; ++c) {
            const std::uint8_t* p = bitmap.bytes.data() + (static_cast<std::size_t>(r) * bitmap.width + c) * 4;
            row[c] = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        }
    }
    cairo_surface_mark_dirty(surface);
    std::string png;
    const bool ok = cairo_surface_write_to_png_stream(surface, appendPNG, &png) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) return std::nullopt;
    return png;
}

}  // namespace

void HostPixelCapture::dumpStrip(const RGBABitmap& bitmap, std::string_view label, const nlohmann::json& metadata,
                                 const std::filesystem::path& folder, std::int64_t millisecondsSince1970) {
    // Strips can show the user's text: the folder and files are owner-only.
    // "<state>/<program>/Logs/strips": every folder from the program's own is owner-only.
    (void)platform::createOwnerOnlyDirectory(folder, folder.parent_path().parent_path());
    const std::string stem = std::string(label) + "-" + std::to_string(millisecondsSince1970);
    if (auto png = encodePNG(bitmap)) (void)platform::writeFileAtomicallyOwnerOnly(folder / (stem + ".png"), *png);
    std::string json;
    try {
        json = metadata.dump();
    } catch (...) {
        return;  // a record that cannot be serialised leaves only the image
    }
    (void)platform::writeFileAtomicallyOwnerOnly(folder / (stem + ".json"), json);
}

}  // namespace dravel
