#include "Dravel/focus/LineEdgeLookup.h"

#include "Dravel/base/TextHelpers.h"
#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace text = platform::text;

ParagraphKey paragraphKey(std::string_view windowText, long windowSelectionLocation, long documentLocation) {
    const long length = static_cast<long>(text::utf16Length(windowText));
    const long k = std::clamp(windowSelectionLocation, 0L, length);
    const long windowStart = documentLocation - k;
    const std::size_t byte = text::byteOffsetForUTF16Offset(windowText, static_cast<std::size_t>(k));
    if (const std::size_t before = lastLineBreakBefore(windowText, byte); before != std::string_view::npos) {
        // These separators are one UTF-16 unit each.
        const long location = static_cast<long>(text::utf16OffsetForByteOffset(windowText, before));
        const long start = std::max(windowStart, 0L) + location + 1;
        return {"p" + std::to_string(start), start, true};
    }
    if (windowStart < 1) return {"p0", 0, true};
    return {"u" + std::to_string(windowStart / 4096), 0, false};
}

bool isStale(const LineContentEdgesOutcome& outcome, long location, const std::optional<Rect>& trustedCaret) {
    if (const auto* empty = std::get_if<LineContentEdgesOutcome::EmptyLine>(&outcome.value))
        return empty->caretLocation != location;
    if (const auto* measured = std::get_if<LineContentEdgesOutcome::Measured>(&outcome.value)) {
        const auto& m = measured->measurement;
        if (!m.isParagraphFirstLine || location == m.caretLocation || !trustedCaret) return false;
        const double quarter = m.lineRect.height() / 4;
        const double mid = trustedCaret->midY();
        return mid < m.lineRect.minY() - quarter || mid > m.lineRect.maxY() + quarter;
    }
    return false;
}

bool LineContentEdgesLookup::supportsLineGeometry(const std::unordered_set<std::string>& names) {
    return names.contains("AXLineForIndex") && names.contains("AXRangeForLine") && names.contains("AXBoundsForRange");
}

LineContentEdgesOutcome LineContentEdgesLookup::measure(const LineEdgeLookup& lookup, long location,
                                                        const ParagraphKey& paragraph,
                                                        const AXTextGeometryResolver& geometry,
                                                        ScreenCoordinates& screens) {
    if (location < 0) return LineContentEdgesOutcome::unavailable();
    const auto line = lookup.element.integer("AXLineForIndex", static_cast<std::int64_t>(location));
    if (!line) return LineContentEdgesOutcome::unavailable();
    const auto range = geometry.range(*line, lookup.element);
    if (!range) return LineContentEdgesOutcome::unavailable();
    if (range->length <= 0) return LineContentEdgesOutcome::emptyLine(location);
    const auto bounds = lookup.element.rect("AXBoundsForRange", *range);
    if (!bounds) return LineContentEdgesOutcome::unavailable();
    if (bounds->width() == 0 || bounds->height() == 0) return LineContentEdgesOutcome::emptyLine(location);
    const Rect converted = screens.appKitRect(*bounds, lookup.anchorFrame);
    if (!converted.isFinite() || converted.isEmpty()) return LineContentEdgesOutcome::unavailable();
    if (lookup.anchorFrame && !lookup.anchorFrame->isEmpty() &&
        !converted.intersects(lookup.anchorFrame->insetBy(-1, -1)))
        return LineContentEdgesOutcome::unavailable();
    ObservedContentEdges edges;
    edges.leftX = converted.minX();
    return LineContentEdgesOutcome::measured(
        {edges, converted, paragraph.isCertain && range->location <= paragraph.start, location});
}

std::optional<ObservedContentEdges> LineContentEdgesLookup::lineContentEdges(const LineEdgeLookup& lookup,
                                                                             std::uint64_t sequence,
                                                                             const AXTextGeometryResolver& geometry,
                                                                             ScreenCoordinates& screens) {
    if (!lookup.supportsLineGeometry || !lookup.documentSelection || !lookup.windowSelection || !lookup.windowText ||
        !*lookup.windowText)
        return std::nullopt;
    const long location = lookup.documentSelection->location;
    const ParagraphKey paragraph = paragraphKey(**lookup.windowText, lookup.windowSelection->location, location);
    std::optional<Rect> trusted;
    if (lookup.caretQuality == CaretGeometryQuality::exact || lookup.caretQuality == CaretGeometryQuality::derived)
        trusted = lookup.caretRect;

    std::string key = "lineEdges:" + lookup.element.elementIdentifier() + ":" + paragraph.key;
    cache_.prepare(sequence);
    const LineContentEdgesOutcome* outcome = cache_.find(key);
    LineContentEdgesOutcome fresh;
    if (!outcome || isStale(*outcome, location, trusted)) {
        fresh = measure(lookup, location, paragraph, geometry, screens);
        cache_.prepare(sequence);
        cache_.store(key, fresh);
        outcome = &fresh;
    }
    if (const auto* m = std::get_if<LineContentEdgesOutcome::Measured>(&outcome->value)) return m->measurement.edges;
    return std::nullopt;
}

}  // namespace dravel
