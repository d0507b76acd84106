#include "Platform/atspi/AtspiTextReader.h"

#include "Platform/atspi/AtspiElementRegistry.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/foundation/Text.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <string>

namespace dravel::platform {

namespace {

AtspiText* textOf(AtspiAccessible* object) { return ATSPI_TEXT(object); }

// Runs of one attribute set read for one request at most.
constexpr int kMaxRuns = 64;
// Lines walked for one request at most.
constexpr int kMaxLines = 20000;

std::optional<double> number(const char* s) {
    if (!s) return std::nullopt;
    double v = 0;
    const std::string_view text(s);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc()) return std::nullopt;
    return v;
}

std::string weightSuffix(double weight) {
    if (weight >= 850) return " Black";
    if (weight >= 750) return " Heavy";
    if (weight >= 650) return " Bold";
    if (weight >= 550) return " Semibold";
    if (weight >= 450) return " Medium";
    if (weight >= 350) return "";
    if (weight >= 250) return " Light";
    return " Thin";
}

// The face weight of a CSS weight (100 to 900), on the thresholds of the
// names above.
FontWeight faceWeight(double weight) {
    if (weight >= 850) return FontWeight::black();
    if (weight >= 750) return FontWeight::heavy();
    if (weight >= 650) return FontWeight::bold();
    if (weight >= 550) return FontWeight::semibold();
    if (weight >= 450) return FontWeight::medium();
    if (weight >= 350) return FontWeight::regular();
    if (weight >= 250) return FontWeight::light();
    return FontWeight::thin();
}

// A weight as a number, or in the words Qt uses.
std::optional<double> weightOf(const char* s) {
    if (auto n = number(s)) return n;
    if (!s) return std::nullopt;
    const std::string_view w(s);
    if (w == "bold") return 700;
    if (w == "normal") return 400;
    return std::nullopt;
}

// Text attributes (family-name, size, weight, style, fg-color "r,g,b" in 16
// bits) as the Accessibility API's attribute dictionary. The font is the
// face fontconfig gives for the family, weight and slant, as the toolkit
// that draws the field resolves them (a generic "Monospace" is the
// desktop's monospace face): its PostScript name and family, as fonts are
// named there; else the family and weight in words. Sizes are points, or
// pixels where the toolkit says (GTK 4), as pixels (`pixelsPerPoint`).
AXDictionary styleAttributes(GHashTable* attributes, double pixelsPerPoint) {
    AXDictionary result;
    if (!attributes) return result;
    auto get = [&](const char* key) { return static_cast<const char*>(g_hash_table_lookup(attributes, key)); };
    if (const char* named = get("family-name")) {
        const std::string unquoted = AtspiTextReader::fontFamily(named);
        const char* family = unquoted.c_str();
        AXDictionary font;
        const double weight = weightOf(get("weight")).value_or(400);
        const std::string_view style = get("style") ? get("style") : "normal";
        const bool italic = style == "italic" || style == "oblique";
        const std::string visibleName = std::string(family) + weightSuffix(weight);
        const auto face =
            FontCatalog::shared().matchedFont(family, FaceRequest{.italic = italic, .weight = faceWeight(weight)}, 12);
        font.entries.emplace_back("AXFontName", face ? face->fontName() : visibleName);
        font.entries.emplace_back("AXFontFamily", face ? face->familyName() : std::string(family));
        font.entries.emplace_back("AXVisibleName", visibleName);
        if (auto size = number(get("size"))) {
            font.entries.emplace_back("AXFontSize", AXAttributeValue::number(*size * pixelsPerPoint));
        }
        result.entries.emplace_back("AXFont", std::move(font));
    }
    if (const char* color = get("fg-color")) {
        unsigned r = 0, g = 0, b = 0;
        if (std::sscanf(color, "%u,%u,%u", &r, &g, &b) == 3) {
            const double scale = (r > 255 || g > 255 || b > 255) ? 65535.0 : 255.0;
            result.entries.emplace_back("AXForegroundColor", AXColor{r / scale, g / scale, b / scale, 1, true});
        }
    }
    return result;
}

}  // namespace

std::string AtspiTextReader::fontFamily(std::string_view attribute) {
    // Qt quotes its family names; Scintilla (Geany) marks a face it draws
    // through Pango with a leading "!".
    if (attribute.size() >= 2 && attribute.front() == '"' && attribute.back() == '"')
        attribute = attribute.substr(1, attribute.size() - 2);
    if (attribute.starts_with('!')) attribute.remove_prefix(1);
    return std::string(attribute);
}

double AtspiTextReader::pixelsPerPoint(const AtspiToolkitGeometry& toolkit, double displayDotsPerInch) {
    if (toolkit.fontSizesInPixels) return 1;
    // Toolkits give sizes in typographic points, most at the desktop's
    // reference resolution of 96 pixels per inch; the interface's points are
    // those of the screens, one pixel each at scale 1.
    const double dotsPerInch =
        toolkit.fontSizesAtDisplayResolution && displayDotsPerInch > 0 ? displayDotsPerInch : 96.0;
    return dotsPerInch / 72.0;
}

AXError AtspiTextReader::loadText(AtspiAccessible* object, AtspiTextView& view, float timeout) {
    if (view.secure()) return AXError::noValue;
    if (view.text()) return AXError::success;
    const std::string_view bus = AtspiElementRegistry::busName(object);
    gchar* text = nullptr;
    AXError e =
        guard_.run(bus, timeout, [&](GError** error) { text = atspi_text_get_text(textOf(object), 0, -1, error); });
    // GTK 4's entries take -1 for no characters rather than for all of
    // them: an empty answer is checked against the character count.
    if (e == AXError::success && (!text || !*text)) {
        gint count = 0;
        e = guard_.run(bus, timeout,
                       [&](GError** error) { count = atspi_text_get_character_count(textOf(object), error); });
        if (e == AXError::success && count > 0) {
            g_free(text);
            text = nullptr;
            e = guard_.run(bus, timeout,
                           [&](GError** error) { text = atspi_text_get_text(textOf(object), 0, count, error); });
        }
    }
    if (e != AXError::success) {
        g_free(text);
        return e;
    }
    view.setText(text ? text : "");
    g_free(text);
    return AXError::success;
}

AXError AtspiTextReader::loadCharacterCount(AtspiAccessible* object, AtspiTextView& view, float timeout) {
    if (view.characterCount()) return AXError::success;
    if (!view.secure()) return loadText(object, view, timeout);
    gint count = 0;
    const AXError e = guard_.run(AtspiElementRegistry::busName(object), timeout, [&](GError** error) {
        count = atspi_text_get_character_count(textOf(object), error);
    });
    if (e == AXError::success) view.setCharacterCount(std::max(0, count));
    return e;
}

AXError AtspiTextReader::loadSelection(AtspiAccessible* object, AtspiTextView& view, float timeout) {
    if (view.selection()) return AXError::success;
    const std::string_view bus = AtspiElementRegistry::busName(object);
    gint selections = 0;
    AXError e = guard_.run(bus, timeout,
                           [&](GError** error) { selections = atspi_text_get_n_selections(textOf(object), error); });
    if (e != AXError::success) return e;
    if (selections > 0) {
        AtspiRange* range = nullptr;
        e = guard_.run(bus, timeout,
                       [&](GError** error) { range = atspi_text_get_selection(textOf(object), 0, error); });
        if (e != AXError::success) {
            g_free(range);
            return e;
        }
        if (range && range->end_offset > range->start_offset) {
            view.setSelection({range->start_offset, range->end_offset});
            g_free(range);
            return AXError::success;
        }
        g_free(range);
    }
    gint caret = 0;
    e = guard_.run(bus, timeout, [&](GError** error) { caret = atspi_text_get_caret_offset(textOf(object), error); });
    if (e != AXError::success) return e;
    if (caret < 0) return AXError::noValue;
    view.setCaret(caret);
    view.setSelection({caret, caret});
    return AXError::success;
}

AXError AtspiTextReader::loadLines(AtspiAccessible* object, AtspiTextView& view, float timeout) {
    if (view.lineStarts()) return AXError::success;
    if (AXError e = loadCharacterCount(object, view, timeout); e != AXError::success) return e;
    const long count = *view.characterCount();
    std::vector<long> starts;
    long offset = 0;
    // Toolkits without the line granularity (Qt 5) answer the older
    // question for the text from one line start to the next.
    bool granularity = true;
    while (static_cast<int>(starts.size()) < kMaxLines) {
        AtspiTextRange* line = nullptr;
        auto ask = [&] {
            return guard_.run(AtspiElementRegistry::busName(object), timeout, [&](GError** error) {
                line =
                    granularity
                        ? atspi_text_get_string_at_offset(textOf(object), offset, ATSPI_TEXT_GRANULARITY_LINE, error)
                        : atspi_text_get_text_at_offset(textOf(object), offset, ATSPI_TEXT_BOUNDARY_LINE_START, error);
            });
        };
        AXError e = ask();
        if (e == AXError::failure && granularity && starts.empty()) {
            if (line) g_boxed_free(ATSPI_TYPE_TEXT_RANGE, line);
            line = nullptr;
            granularity = false;
            e = ask();
        }
        if (e != AXError::success) {
            if (line) g_boxed_free(ATSPI_TYPE_TEXT_RANGE, line);
            return e;
        }
        const long start = line ? line->start_offset : offset;
        const long end = line ? line->end_offset : offset;
        if (line) g_boxed_free(ATSPI_TYPE_TEXT_RANGE, line);
        const long lineStart = std::min(start, offset);
        if (starts.empty() || lineStart > starts.back()) starts.push_back(lineStart);
        // A line that leaves its line break out (Qt) ends before it: the
        // next line starts after the break.
        const long next = end > offset ? end : offset + 1;
        if (next >= count) break;
        offset = next;
    }
    if (starts.empty()) starts.push_back(0);
    view.setLineStarts(std::move(starts));
    return AXError::success;
}

std::expected<long, AXError> AtspiTextReader::utf16Length(AtspiAccessible* object, AtspiTextView& view, float timeout) {
    if (AXError e = loadCharacterCount(object, view, timeout); e != AXError::success) return axFailure(e);
    return view.utf16Length();
}

std::expected<TextRange, AXError> AtspiTextReader::selectedRange(AtspiAccessible* object, AtspiTextView& view,
                                                                 float timeout) {
    if (AXError e = loadSelection(object, view, timeout); e != AXError::success) return axFailure(e);
    if (!view.secure()) {
        if (AXError e = loadText(object, view, timeout); e != AXError::success) return axFailure(e);
    }
    const auto [start, end] = *view.selection();
    const long from = view.utf16Offset(start);
    return TextRange{from, view.utf16Offset(end) - from};
}

std::expected<Rect, AXError> AtspiTextReader::bounds(AtspiAccessible* object, AtspiTextView& view, TextRange range,
                                                     float timeout) {
    const auto length = utf16Length(object, view, timeout);
    if (!length) return axFailure(length.error());
    if (range.location < 0 || range.length < 0 || range.location > *length || range.length > *length - range.location)
        return axFailure(AXError::illegalArgument);
    const long start = view.scalarOffset(range.location);
    const long end = view.scalarOffset(range.end());
    if (auto kept = view.rangePixels({start, end}))
        return fromScreen(kept->minX(), kept->minY(), kept->width(), kept->height());
    // An empty range: the caret's place, from the characters around it.
    const AtspiGeometry::LineStarts lines = [&]() -> const std::vector<long>* {
        if (loadLines(object, view, timeout) != AXError::success) return nullptr;
        return &*view.lineStarts();
    };
    const auto pixels = end > start ? geometry_.range(object, view, start, end, timeout, lines)
                                    : geometry_.caret(object, view, start, timeout, lines);
    if (!pixels) return axFailure(pixels.error());
    view.setRangePixels({start, end}, *pixels);
    return fromScreen(pixels->minX(), pixels->minY(), pixels->width(), pixels->height());
}

std::expected<AXAttributedString, AXError> AtspiTextReader::attributedString(AtspiAccessible* object,
                                                                             AtspiTextView& view, TextRange range,
                                                                             float timeout) {
    if (AXError e = loadText(object, view, timeout); e != AXError::success) return axFailure(e);
    const std::string& text = *view.text();
    const long length = view.utf16Length();
    if (range.location < 0 || range.length < 0 || range.location > length || range.length > length - range.location)
        return axFailure(AXError::illegalArgument);
    AXAttributedString result;
    result.string = std::string(text::substringUTF16(text, range));
    const double sizeScale = pixelsPerPoint(geometry_.toolkitOf(object, timeout), dotsPerInch_ ? dotsPerInch_() : 96.0);
    const long start = view.scalarOffset(range.location);
    const long end = std::max(start + 1, view.scalarOffset(range.end()));
    long offset = start;
    for (int run = 0; run < kMaxRuns && offset < end; ++run) {
        GHashTable* attributes = nullptr;
        gint runStart = 0, runEnd = 0;
        const AXError e = guard_.run(AtspiElementRegistry::busName(object), timeout, [&](GError** error) {
            attributes = atspi_text_get_attribute_run(textOf(object), offset, TRUE, &runStart, &runEnd, error);
        });
        if (e != AXError::success) {
            if (attributes) g_hash_table_unref(attributes);
            return axFailure(e);
        }
        const long from = std::max<long>(runStart, start);
        const long to = std::min<long>(std::max<long>(runEnd, offset + 1), end);
        const long from16 = view.utf16Offset(from) - range.location;
        const long to16 = std::min(view.utf16Offset(to) - range.location, range.length);
        result.runs.push_back({TextRange{from16, std::max(0L, to16 - from16)}, styleAttributes(attributes, sizeScale)});
        if (attributes) g_hash_table_unref(attributes);
        offset = to;
    }
    return result;
}

std::expected<TextRange, AXError> AtspiTextReader::styleRange(AtspiAccessible* object, AtspiTextView& view, long index,
                                                              float timeout) {
    if (AXError e = loadText(object, view, timeout); e != AXError::success) return axFailure(e);
    const long length = view.utf16Length();
    if (index < 0 || index > length) return axFailure(AXError::illegalArgument);
    GHashTable* attributes = nullptr;
    gint runStart = 0, runEnd = 0;
    const AXError e = guard_.run(AtspiElementRegistry::busName(object), timeout, [&](GError** error) {
        attributes =
            atspi_text_get_attribute_run(textOf(object), view.scalarOffset(index), TRUE, &runStart, &runEnd, error);
    });
    if (attributes) g_hash_table_unref(attributes);
    if (e != AXError::success) return axFailure(e);
    const long from = view.utf16Offset(runStart);
    return TextRange{from, std::max(0L, view.utf16Offset(runEnd) - from)};
}

std::expected<long, AXError> AtspiTextReader::lineForIndex(AtspiAccessible* object, AtspiTextView& view, long index,
                                                           float timeout) {
    const auto length = utf16Length(object, view, timeout);
    if (!length) return axFailure(length.error());
    if (index < 0 || index > *length) return axFailure(AXError::illegalArgument);
    if (AXError e = loadLines(object, view, timeout); e != AXError::success) return axFailure(e);
    const auto& starts = *view.lineStarts();
    const long scalar = view.scalarOffset(index);
    const auto it = std::upper_bound(starts.begin(), starts.end(), scalar);
    return std::max(0L, static_cast<long>(it - starts.begin()) - 1);
}

std::expected<TextRange, AXError> AtspiTextReader::rangeForLine(AtspiAccessible* object, AtspiTextView& view, long line,
                                                                float timeout) {
    if (AXError e = loadLines(object, view, timeout); e != AXError::success) return axFailure(e);
    if (!view.secure()) {
        if (AXError e = loadText(object, view, timeout); e != AXError::success) return axFailure(e);
    }
    const auto& starts = *view.lineStarts();
    if (line < 0 || line >= static_cast<long>(starts.size())) return axFailure(AXError::illegalArgument);
    const long start = starts[static_cast<std::size_t>(line)];
    const long end = static_cast<std::size_t>(line) + 1 < starts.size() ? starts[static_cast<std::size_t>(line) + 1]
                                                                        : view.characterCount().value_or(start);
    const long from = view.utf16Offset(start);
    return TextRange{from, view.utf16Offset(end) - from};
}

}  // namespace dravel::platform
