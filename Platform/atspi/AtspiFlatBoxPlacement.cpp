#include "Platform/atspi/AtspiFlatBoxPlacement.h"

#include "Platform/atspi/AtspiElementRegistry.h"
#include "Platform/atspi/AtspiObjects.h"
#include "Platform/atspi/AtspiTextView.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/foundation/Text.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace dravel::platform {

namespace {

// Children of the view's parent looked at for its border at most (the view,
// its scroll bars and the border among a few more).
constexpr int kMostSiblings = 8;

// The metrics of the face asked for as "monospace" at 100 points, read once.
struct FixedWidthFace {
    double ascender = 0, descender = 0, advance = 0;
};

const std::optional<FixedWidthFace>& fixedWidthFace() {
    static const std::optional<FixedWidthFace> face = []() -> std::optional<FixedWidthFace> {
        const auto font = FontCatalog::shared().matchedFont("monospace", FaceRequest{}, 100);
        if (!font || font->advance(U'0') <= 0) return std::nullopt;
        return FixedWidthFace{font->ascender(), -font->descender(), font->advance(U'0')};
    }();
    return face;
}

}  // namespace

AtspiFlatBoxPlacement::~AtspiFlatBoxPlacement() = default;

bool AtspiFlatBoxPlacement::isFlat(const AtspiToolkitBox& b) {
    if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.width) || !std::isfinite(b.height))
        return false;
    if (b.height > 0) return false;
    return b.height < 0 || b.width != 0;
}

Rect AtspiFlatBoxPlacement::placed(const AtspiToolkitBox& b, double borderWidth, double lineHeight) {
    // A negative size measures to nowhere: the character's own width is
    // not known, its corner is.
    return Rect(b.x - borderWidth, b.y, std::max(0.0, b.height < 0 ? 0.0 : b.width), lineHeight);
}

std::optional<double> AtspiFlatBoxPlacement::lineStep(double y, std::span<const double> others) {
    std::optional<double> step;
    for (const double other : others) {
        const double d = std::abs(other - y);
        if (d >= 1 && (!step || d < *step)) step = d;
    }
    return step;
}

std::optional<double> AtspiFlatBoxPlacement::fixedWidthLineHeight(double advance) {
    const auto& face = fixedWidthFace();
    if (!face || !(advance > 0) || !std::isfinite(advance)) return std::nullopt;
    const double em = advance / face->advance;
    return std::ceil(face->ascender * em - 0.01) + std::ceil(face->descender * em - 0.01);
}

std::expected<double, AXError> AtspiFlatBoxPlacement::borderWidth(AtspiAccessible* object, const Rect& frame,
                                                                   float timeout) {
    double width = 0;
    const AXError e = guard_.run(AtspiElementRegistry::busName(object), timeout, [&](GError** error) {
        atspi::Owned<AtspiAccessible> parent(atspi_accessible_get_parent(object, error));
        if (!parent || *error) return;
        const int count = std::min(kMostSiblings, atspi_accessible_get_child_count(parent.get(), error));
        for (int i = 0; i < count && !*error; ++i) {
            atspi::Owned<AtspiAccessible> sibling(atspi_accessible_get_child_at_index(parent.get(), i, error));
            if (!sibling || AtspiElementRegistry::identity(sibling.get()) == AtspiElementRegistry::identity(object))
                continue;
            atspi::Owned<AtspiComponent> component(atspi_accessible_get_component_iface(sibling.get()));
            if (!component) continue;
            AtspiRect* r = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error);
            if (!r) continue;
            const bool endsAtTheView = r->width > 0 && std::abs(r->x + r->width - frame.minX()) <= 1;
            const bool beside = r->height > 0 && r->y < frame.maxY() && r->y + r->height > frame.minY();
            if (endsAtTheView && beside) width = r->width;
            g_free(r);
            if (width > 0) break;
        }
    });
    if (e != AXError::success) return std::unexpected(e);
    return width;
}

std::optional<double> AtspiFlatBoxPlacement::lineHeight(const AtspiTextView& view, long offset,
                                                        const AtspiToolkitBox& given, const ToolkitBoxes& boxes) {
    if (measuredLineHeight_) return measuredLineHeight_;
    // The starts of the character's line of text and of the lines around
    // it (scalar offsets), as far as the held text tells them; a line that
    // wraps starts higher up.
    std::vector<long> starts;
    std::optional<long> lineStart;
    if (const auto& text = view.text(); text && view.holds(offset, offset)) {
        const std::string_view s = *text;
        const long origin = view.textStart();
        auto scalarAt = [&](std::size_t byte) { return origin + static_cast<long>(text::scalarOffsetForByteOffset(s, byte)); };
        const std::size_t at = text::byteOffsetForScalarOffset(s, static_cast<std::size_t>(offset - origin));
        const std::size_t begin = at == 0 ? std::string_view::npos : s.rfind('\n', at - 1);
        // Held from the text's start, or from a line break before the
        // character: its line's start is known.
        if (begin != std::string_view::npos || origin == 0) {
            const std::size_t start = begin == std::string_view::npos ? 0 : begin + 1;
            lineStart = scalarAt(start);
            if (start > 0) {
                const std::size_t previous = start >= 2 ? s.rfind('\n', start - 2) : std::string_view::npos;
                if (previous != std::string_view::npos || origin == 0)
                    starts.push_back(scalarAt(previous == std::string_view::npos ? 0 : previous + 1));
            }
            if (*lineStart != offset) starts.push_back(*lineStart);
        }
        if (const std::size_t end = s.find('\n', at); end != std::string_view::npos) starts.push_back(scalarAt(end + 1));
    }
    std::vector<double> others;
    std::optional<AtspiToolkitBox> first;
    for (const long start : starts) {
        const auto box = boxes(start);
        if (!box || !isFlat(*box)) continue;
        others.push_back(box->y);
        if (start == lineStart) first = box;
    }
    if (auto step = lineStep(given.y, others)) {
        measuredLineHeight_ = step;
        return step;
    }
    // One line: as high as the fixed-width face's line at the width its
    // characters advance by, measured over the line where it can be.
    if (lineStart && offset > *lineStart && !first) {
        if (const auto box = boxes(*lineStart); box && isFlat(*box)) first = box;
    }
    const double width = given.height < 0 ? 0 : given.width;
    double advance = width;
    if (first && lineStart && first->y == given.y && offset > *lineStart && given.x > first->x) {
        // The view counts its places in whole pixels, cut down: over the
        // line they are half a pixel short on average.
        double span = given.x - first->x;
        long characters = offset - *lineStart;
        if (width > 0) {
            span += width;
            ++characters;
        }
        advance = (span + 0.5) / static_cast<double>(characters);
    }
    return fixedWidthLineHeight(advance);
}

std::optional<Rect> AtspiFlatBoxPlacement::place(AtspiAccessible* object, const AtspiTextView& view, long offset,
                                                 const AtspiToolkitBox& given, float timeout,
                                                 const ToolkitBoxes& boxes) {
    if (!isFlat(given)) return std::nullopt;
    const std::string_view bus = AtspiElementRegistry::busName(object);
    AtspiRect* extents = nullptr;
    if (guard_.run(bus, timeout, [&](GError** error) {
            atspi::Owned<AtspiComponent> component(atspi_accessible_get_component_iface(object));
            if (component) extents = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error);
        }) != AXError::success ||
        !extents) {
        g_free(extents);
        return std::nullopt;
    }
    const Rect frame(extents->x, extents->y, extents->width, extents->height);
    g_free(extents);
    const std::uint64_t identity = AtspiElementRegistry::identity(object);
    if (identity != viewIdentity_ || frame != viewFrame_) {
        const auto border = borderWidth(object, frame, timeout);
        if (!border) return std::nullopt;
        viewIdentity_ = identity;
        viewFrame_ = frame;
        border_ = *border;
        measuredLineHeight_.reset();
    }
    const auto height = lineHeight(view, offset, given, boxes);
    if (!height || *height <= 0) return std::nullopt;
    return placed(given, border_, *height);
}

}  // namespace dravel::platform
