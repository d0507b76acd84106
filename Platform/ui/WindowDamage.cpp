#include "Platform/ui/WindowDamage.h"

#include "Platform/ui/Renderer.h"
#include "Platform/ui/Window.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace dravel::platform::ui {

namespace {

bool before(const PaintedNode& a, const PaintedNode& b) {
    return std::tie(a.digest, a.bounds.origin.x, a.bounds.origin.y, a.bounds.size.width, a.bounds.size.height) <
           std::tie(b.digest, b.bounds.origin.x, b.bounds.origin.y, b.bounds.size.width, b.bounds.size.height);
}

double area(const Rect& r) { return r.width() * r.height(); }

// Pixels painted around each changed rectangle and left out of the copy.
constexpr double kEdgeBorder = 4;

}  // namespace

const std::vector<Rect>& WindowDamage::repaint(Renderer& renderer, cairo_surface_t* buffer, Window& window,
                                               double scale, WindowFrame frame) {
    const Rect whole(0, 0, cairo_image_surface_get_width(buffer), cairo_image_surface_get_height(buffer));
    cairo_t* cr = cairo_create(buffer);
    cairo_scale(cr, scale, scale);
    update(renderer, cr, window, whole, frame);
    cairo_destroy(cr);
    if (damage_.empty()) {
        // Evaluated again, but every node paints as it did.
        window.noteRendered();
        return damage_;
    }
    if (damage_.size() == 1 && damage_.front() == whole) {
        cr = cairo_create(buffer);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_scale(cr, scale, scale);
        renderer.paintWindow(cr, window, frame);
        cairo_destroy(cr);
        cairo_surface_flush(buffer);
        return damage_;
    }
    // Each rectangle is painted on a surface of its own, a few pixels
    // larger, and copied in without that border. Where a shape crosses the
    // edge of what is painted (a clip, or a surface's edge), cairo rounds the
    // pixels along that edge a little otherwise than where the shape lies
    // whole: the border keeps those pixels out of the picture. The buffer's
    // own edges stay where they are. The renderer leaves out what lies
    // wholly outside the surface.
    cairo_surface_flush(buffer);
    unsigned char* pixels = cairo_image_surface_get_data(buffer);
    const int stride = cairo_image_surface_get_stride(buffer);
    for (const Rect& r : damage_) {
        const Rect painted = r.insetBy(-kEdgeBorder, -kEdgeBorder).intersection(whole);
        const int px = static_cast<int>(painted.minX()), py = static_cast<int>(painted.minY());
        const int partWidth = static_cast<int>(painted.width()), partHeight = static_cast<int>(painted.height());
        const int partStride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, partWidth);
        scratch_.resize(static_cast<std::size_t>(partStride) * static_cast<std::size_t>(partHeight));
        std::memset(scratch_.data(), 0, scratch_.size());
        cairo_surface_t* part = cairo_image_surface_create_for_data(scratch_.data(), CAIRO_FORMAT_ARGB32, partWidth,
                                                                    partHeight, partStride);
        cairo_t* partCr = cairo_create(part);
        cairo_translate(partCr, -px, -py);
        cairo_scale(partCr, scale, scale);
        renderer.paintWindow(partCr, window, frame);
        cairo_destroy(partCr);
        cairo_surface_flush(part);
        const unsigned char* from = scratch_.data();
        const int x = static_cast<int>(r.minX()), y = static_cast<int>(r.minY());
        const auto rowBytes = static_cast<std::size_t>(r.width()) * 4;
        for (int row = y; row < static_cast<int>(r.maxY()); ++row)
            std::memcpy(pixels + static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(x) * 4,
                        from + static_cast<std::size_t>(row - py) * partStride + static_cast<std::size_t>(x - px) * 4,
                        rowBytes);
        cairo_surface_destroy(part);
    }
    cairo_surface_mark_dirty(buffer);
    return damage_;
}

void WindowDamage::update(Renderer& renderer, cairo_t* cr, Window& window, Rect whole, WindowFrame frame) {
    next_.clear();
    renderer.surveyWindow(cr, window, next_, frame);
    std::sort(next_.begin(), next_.end(), before);
    damage_.clear();
    if (!known_) {
        damage_.push_back(whole);
    } else {
        // What each picture holds and the other does not: in the old one
        // where it was, in the new one where it is.
        addChanged(last_, next_, whole);
        addChanged(next_, last_, whole);
        mergeOverlapping();
    }
    std::swap(last_, next_);
    known_ = true;
}

void WindowDamage::addChanged(const std::vector<PaintedNode>& from, const std::vector<PaintedNode>& other,
                              Rect whole) {
    // Both lists are sorted; equal entries pair off one for one.
    auto it = other.begin();
    for (const PaintedNode& entry : from) {
        while (it != other.end() && before(*it, entry)) ++it;
        if (it != other.end() && *it == entry) {
            ++it;
            continue;
        }
        const Rect r = entry.bounds.intersection(whole);
        if (!r.isNull() && !r.isEmpty()) damage_.push_back(r);
    }
}

void WindowDamage::mergeOverlapping() {
    // Rectangles that overlap, or whose joint rectangle costs no more than
    // the two apart, become one.
    bool merged = damage_.size() <= 4 * maxRectangles;
    while (merged && damage_.size() > 1) {
        merged = false;
        for (std::size_t i = 0; i < damage_.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < damage_.size(); ++j) {
                const Rect joint = damage_[i].united(damage_[j]);
                if (area(joint) > area(damage_[i]) + area(damage_[j]) && !damage_[i].intersects(damage_[j]))
                    continue;
                damage_[i] = joint;
                damage_.erase(damage_.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
                break;
            }
    }
    if (damage_.size() > maxRectangles) {
        Rect all = Rect::null();
        for (const Rect& r : damage_) all = all.united(r);
        damage_.assign(1, all);
    }
}

}  // namespace dravel::platform::ui
