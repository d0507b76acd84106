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
// How far before an offset the lines around it are read from (scalars).
constexpr long kLinesBefore = 256;
// How far past the lines read an offset may be for them to go on to it
// rather than be read afresh around it (scalars).
constexpr long kLinesGoOnWithin = 4096;
// Lines around an offset this near the text's start are read from its start.
constexpr long kLinesFromStartWithin = 2048;
// The number of the first line read when it is not the text's first: room
// for the lines before it, which are read when asked for (line numbers stay
// below 100,000).
constexpr long kFirstLineNumberAfterStart = 50'000;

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

std::expected<std::string, AXError> AtspiTextReader::readText(AtspiAccessible* object, long start, long end,
                                                             float timeout) {
    const std::string_view bus = AtspiElementRegistry::busName(object);
    gchar* text = nullptr;
    AXError e = guard_.run(bus, timeout, [&](GError** error) {
        text = atspi_text_get_text(textOf(object), static_cast<gint>(start), static_cast<gint>(end), error);
    });
    // GTK 4's entries take -1 for no characters rather than for all of
    // them: an empty answer is checked against the character count.
    if (e == AXError::success && end < 0 && (!text || !*text)) {
        gint count = 0;
        e = guard_.run(bus, timeout,
                       [&](GError** error) { count = atspi_text_get_character_count(textOf(object), error); });
        if (e == AXError::success && count > start) {
            g_free(text);
            text = nullptr;
            e = guard_.run(bus, timeout,
                           [&](GError** error) { text = atspi_text_get_text(textOf(object), start, count, error); });
        }
    }
    std::string out = text ? text : "";
    g_free(text);
    if (e != AXError::success) return axFailure(e);
    return out;
}

AXError AtspiTextReader::loadText(AtspiAccessible* object, AtspiTextView& view, float timeout) {
    if (view.secure()) return AXError::noValue;
    if (AXError e = loadSelection(object, view, timeout); e != AXError::success) return e;
    if (AXError e = loadCharacterCount(object, view, timeout); e != AXError::success) return e;
    const long count = *view.characterCount();
    const auto [selectionStart, selectionEnd] = *view.selection();
    // What a snapshot takes on each side of the selection, and its selected
    // text up to as much, with room for whole characters and a few edits.
    const long start = std::clamp(selectionStart - kTextWindowSide, 0L, count);
    const long end = std::clamp(std::min(selectionEnd, selectionStart + kTextWindowSide) + kTextWindowSide, start, count);
    if (view.holds(start, end)) return AXError::success;
    auto text = readText(object, start, end, timeout);
    if (!text) return text.error();
    // Everything, unless the window leaves some of it out.
    if (start == 0 && end == count)
        view.setText(std::move(*text));
    else
        view.setTextWindow(std::move(*text), start);
    return AXError::success;
}

std::expected<std::string, AXError> AtspiTextReader::textOfRange(AtspiAccessible* object, AtspiTextView& view,
                                                                TextRange range, float timeout) {
    if (AXError e = loadText(object, view, timeout); e != AXError::success) return axFailure(e);
    const long length = view.utf16Length();
    if (range.location < 0 || range.length < 0 || range.location > length || range.length > length - range.location)
        return axFailure(AXError::illegalArgument);
    const long start = view.scalarOffset(range.location);
    const long end = std::max(start, view.scalarOffset(range.end()));
    if (auto held = view.heldText(start, end)) return std::string(*held);
    // Away from the caret: asked for, not kept.
    return readText(object, start, end, timeout);
}

std::expected<std::string, AXError> AtspiTextReader::wholeText(AtspiAccessible* object, AtspiTextView& view,
                                                              float timeout) {
    if (AXError e = loadText(object, view, timeout); e != AXError::success) return axFailure(e);
    if (auto held = view.heldText(0, view.characterCount().value_or(0))) return std::string(*held);
    return readText(object, 0, -1, timeout);
}

AXError AtspiTextReader::loadCharacterCount(AtspiAccessible* object, AtspiTextView& view, float timeout) {
    if (view.characterCount()) return AXError::success;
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

AXError AtspiTextReader::walkLines(AtspiAccessible* object, AtspiTextView::Lines& lines, long count, float timeout,
                                   const std::function<bool(const AtspiTextView::Lines&)>& enough) {
    long offset = lines.end;
    // Toolkits without the line granularity (Qt 5) answer the older
    // question for the text from one line start to the next.
    bool granularity = true, asked = false;
    while (static_cast<int>(lines.starts.size()) < kMaxLines && (lines.starts.empty() || offset < count)) {
        AtspiTextRange* line = nullptr;
        auto ask = [&] {
            return guard_.run(AtspiElementRegistry::busName(object), timeout, [&](GError** error) {
                line = granularity ? atspi_text_get_string_at_offset(textOf(object), offset,
                                                                           ATSPI_TEXT_GRANULARITY_LINE, error)
                                        : atspi_text_get_text_at_offset(textOf(object), offset,
                                                                        ATSPI_TEXT_BOUNDARY_LINE_START, error);
            });
        };
        AXError e = ask();
        if (e == AXError::failure && granularity && !asked) {
            if (line) g_boxed_free(ATSPI_TYPE_TEXT_RANGE, line);
            line = nullptr;
            granularity = false;
            e = ask();
        }
        asked = true;
        if (e != AXError::success) {
            if (line) g_boxed_free(ATSPI_TYPE_TEXT_RANGE, line);
            return e;
        }
        const long start = line ? line->start_offset : offset;
        const long end = line ? line->end_offset : offset;
        if (line) g_boxed_free(ATSPI_TYPE_TEXT_RANGE, line);
        const long lineStart = std::min(start, offset);
        if (lines.starts.empty() || lineStart > lines.starts.back()) lines.starts.push_back(lineStart);
        // A line that leaves its line break out (Qt) ends before it: the
        // next line starts after the break.
        const long next = end > offset ? end : offset + 1;
        lines.end = std::min(next, count);
        lines.toTextEnd = next >= count;
        if (enough(lines)) break;
        offset = next;
    }
    return AXError::success;
}

AXError AtspiTextReader::loadLines(AtspiAccessible* object, AtspiTextView& view, long around, float timeout,
                                   bool fromDocumentStart) {
    if (const auto& held = view.lines();
        held && held->covers(around) && (!fromDocumentStart || held->fromDocumentStart()))
        return AXError::success;
    if (AXError e = loadCharacterCount(object, view, timeout); e != AXError::success) return e;
    const long count = *view.characterCount();
    around = std::clamp(around, 0L, count);
    // The lines from a little before `around` (from the text's start where
    // their places in it are wanted) to the one after it; those read before
    // and still standing (an edit drops the ones from its own on) go on.
    AtspiTextView::Lines lines;
    const auto& held = view.lines();
    const bool goesOn = held && held->starts.front() <= around && around >= held->end && !held->toTextEnd &&
                        (fromDocumentStart ? held->fromDocumentStart() : around - held->end < kLinesGoOnWithin);
    if (goesOn) {
        lines = *held;
    } else {
        // Near the text's start, from its start: the lines go by their
        // places in it.
        lines.end = around - kLinesBefore;
        if (fromDocumentStart || lines.end <= kLinesFromStartWithin) lines.end = 0;
    }
    bool pastAround = false;
    const AXError e = walkLines(object, lines, count, timeout, [&](const AtspiTextView::Lines& read) {
        if (pastAround) return true;
        pastAround = read.end > around;
        return false;
    });
    if (e != AXError::success) return e;
    if (lines.starts.empty()) lines.starts.push_back(0);
    // Lines read from elsewhere than the start go by numbers that leave room
    // below them: the line before the first is asked for as one less.
    if (!goesOn) lines.firstNumber = lines.starts.front() == 0 ? 0 : kFirstLineNumberAfterStart;
    view.setLines(std::move(lines));
    return AXError::success;
}

std::expected<long, AXError> AtspiTextReader::utf16Length(AtspiAccessible* object, AtspiTextView& view, float timeout) {
    // The text around the caret is counted in its units (a secure
    // element's, whose text is never read, in scalars).
    const AXError e = view.secure() ? loadCharacterCount(object, view, timeout) : loadText(object, view, timeout);
    if (e != AXError::success) return axFailure(e);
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
    // The lines, when a toolkit's boxes need them, from the text's start.
    const AtspiGeometry::LineStarts lines = [&, start]() -> const std::vector<long>* {
        if (loadLines(object, view, start, timeout, true) != AXError::success) return nullptr;
        return &view.lines()->starts;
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
    auto string = textOfRange(object, view, range, timeout);
    if (!string) return axFailure(string.error());
    AXAttributedString result;
    result.string = std::move(*string);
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
    const auto length = utf16Length(object, view, timeout);
    if (!length) return axFailure(length.error());
    if (index < 0 || index > *length) return axFailure(AXError::illegalArgument);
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
    const long scalar = view.scalarOffset(index);
    if (AXError e = loadLines(object, view, scalar, timeout); e != AXError::success) return axFailure(e);
    const AtspiTextView::Lines& lines = *view.lines();
    const auto it = std::upper_bound(lines.starts.begin(), lines.starts.end(), scalar);
    return lines.firstNumber + std::max(0L, static_cast<long>(it - lines.starts.begin()) - 1);
}

std::expected<TextRange, AXError> AtspiTextReader::rangeForLine(AtspiAccessible* object, AtspiTextView& view, long line,
                                                                float timeout) {
    const auto length = utf16Length(object, view, timeout);
    if (!length) return axFailure(length.error());
    // A line of those read last; else the lines around the caret.
    if (!view.lines()) {
        const long caret = view.selection() ? view.selection()->start : 0;
        if (AXError e = loadLines(object, view, caret, timeout); e != AXError::success) return axFailure(e);
    }
    long index = line - view.lines()->firstNumber;
    // A line before those read: the lines before them are read, and the
    // numbers of those read stay theirs.
    while (index < 0 && view.lines()->starts.front() > 0 && view.lines()->firstNumber > 0) {
        const AtspiTextView::Lines& read = *view.lines();
        AtspiTextView::Lines before;
        before.end = std::max(0L, read.starts.front() - kLinesBefore);
        const long front = read.starts.front();
        const AXError e = walkLines(object, before, front, timeout,
                                    [&](const AtspiTextView::Lines& walked) { return walked.end >= front; });
        if (e != AXError::success) return axFailure(e);
        const auto added = static_cast<long>(before.starts.size());
        if (added == 0 || before.starts.back() >= front) break;
        AtspiTextView::Lines joined = read;
        joined.starts.insert(joined.starts.begin(), before.starts.begin(), before.starts.end());
        joined.firstNumber = std::max(0L, read.firstNumber - added);
        index += added;
        view.setLines(std::move(joined));
    }
    // A line further on: the lines read go on to it.
    if (index >= static_cast<long>(view.lines()->starts.size()) && index < kMaxLines) {
        AtspiTextView::Lines more = *view.lines();
        const long count = view.characterCount().value_or(more.end);
        const AXError e = walkLines(object, more, count, timeout, [&](const AtspiTextView::Lines& read) {
            return static_cast<long>(read.starts.size()) > index;
        });
        if (e != AXError::success) return axFailure(e);
        view.setLines(std::move(more));
    }
    const AtspiTextView::Lines& lines = *view.lines();
    if (index < 0 || index >= static_cast<long>(lines.starts.size())) return axFailure(AXError::illegalArgument);
    const auto i = static_cast<std::size_t>(index);
    const long start = lines.starts[i];
    const long end = i + 1 < lines.starts.size() ? lines.starts[i + 1] : std::max(start, lines.end);
    const long from = view.utf16Offset(start);
    return TextRange{from, view.utf16Offset(end) - from};
}

}  // namespace dravel::platform
