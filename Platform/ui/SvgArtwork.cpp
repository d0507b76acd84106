#include "Platform/ui/SvgArtwork.h"

#include "Platform/foundation/BundleInfo.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace dravel::platform::ui {

namespace {

// The parsed file, or null when it cannot be drawn (remembered too, so a
// missing icon costs one look-up).
RsvgHandle* handleFor(const std::filesystem::path& file) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, RsvgHandle*> handles;
    std::lock_guard lock(mutex);
    auto [it, inserted] = handles.try_emplace(file, nullptr);
    if (inserted) {
        GError* error = nullptr;
        it->second = rsvg_handle_new_from_file(file.c_str(), &error);
        if (error) g_error_free(error);
    }
    return it->second;
}

// Renders the handle scaled to fit `r` (aspect kept, centred).
bool render(cairo_t* cr, RsvgHandle* handle, Rect r) {
    if (!handle || r.width() <= 0 || r.height() <= 0) return false;
    const RsvgRectangle viewport{r.minX(), r.minY(), r.width(), r.height()};
    GError* error = nullptr;
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
    if (error) g_error_free(error);
    return drawn;
}

// Renders the file into a group and hands that picture to `apply`, which
// puts it onto the surface.
template <class Apply>
bool drawThrough(cairo_t* cr, const std::filesystem::path& file, Rect r, Apply apply) {
    RsvgHandle* handle = handleFor(file);
    if (!handle) return false;
    cairo_save(cr);
    cairo_push_group(cr);
    const bool drawn = render(cr, handle, r);
    cairo_pattern_t* picture = cairo_pop_group(cr);
    if (drawn) apply(picture);
    cairo_pattern_destroy(picture);
    cairo_restore(cr);
    return drawn;
}

}  // namespace

bool SvgArtwork::draw(cairo_t* cr, const std::filesystem::path& file, Rect r, double alpha) {
    return drawThrough(cr, file, r, [&](cairo_pattern_t* picture) {
        cairo_set_source(cr, picture);
        cairo_paint_with_alpha(cr, alpha);
    });
}

bool SvgArtwork::drawTinted(cairo_t* cr, const std::filesystem::path& file, Rect r, RGBA color) {
    return drawThrough(cr, file, r, [&](cairo_pattern_t* picture) {
        cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
        cairo_mask(cr, picture);
    });
}

const std::filesystem::path& SvgArtwork::resourceFolder() {
    static const std::filesystem::path folder = BundleInfo::main().resourceFolder;
    return folder;
}

}  // namespace dravel::platform::ui
