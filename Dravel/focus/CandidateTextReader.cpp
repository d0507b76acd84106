#include "Dravel/focus/CandidateTextReader.h"

#include "Dravel/focus/CaretRange.h"
#include "Dravel/focus/MarkedTextRanges.h"
#include "Platform/foundation/Text.h"
#include "Platform/log/Logger.h"

#include <algorithm>
#include <limits>

namespace dravel {

namespace text = platform::text;

namespace {
bool lists(const std::vector<std::string>& names, std::string_view n) {
    return std::find(names.begin(), names.end(), n) != names.end();
}
}  // namespace

CandidateTextReading readCandidateText(const AXUIElement& element, const std::vector<std::string>& attributeNames,
                                       const std::vector<std::string>& parameterizedNames, std::string_view role,
                                       const std::optional<std::string>& bundleIdentifier) {
    CandidateTextReading out;
    if (lists(attributeNames, "AXSelectedTextRange")) {
        out.documentSelection = rangeValue(element.value("AXSelectedTextRange"));
        if (out.documentSelection) out.documentCaretLocation = out.documentSelection->location;
    }
    std::optional<MarkerSelection> marker;
    if (!out.documentSelection) {
        marker = element.markerSelection(parameterizedNames, bundleIdentifier == "com.apple.mail");
        if (marker) {
            out.textValue = marker->text;
            out.selection = marker->selection;
            out.trailingTextUnavailable = marker->trailingTextUnavailable;
            out.documentSelection = marker->selection;
        }
    }
    if (lists(attributeNames, "AXTextInputMarkedRange")) {
        if (auto m = rangeValue(element.value("AXTextInputMarkedRange")); m && m->length > 0) out.markedTextRange = m;
    }

    if (out.documentCaretLocation && out.documentSelection) {
        const long l = out.documentSelection->location, n = out.documentSelection->length;
        bool windowRead = false;
        if (lists(parameterizedNames, "AXStringForRange") && lists(attributeNames, "AXNumberOfCharacters")) {
            if (auto c = element.integer("AXNumberOfCharacters"); c && *c >= 0) {
                const long count = static_cast<long>(*c);
                const long s = std::clamp(l, 0L, count);
                long e = l > std::numeric_limits<long>::max() - n ? std::numeric_limits<long>::max() : l + n;
                e = std::min(std::max(e, s), count);
                const long before = std::min(4096L, s);
                const long after = std::min(4096L, std::max(0L, count - e));
                std::optional<std::string> preceding = before > 0 ? element.string("AXStringForRange", {s - before, before})
                                                                  : std::optional<std::string>("");
                // The selected text is read with the same cap as either side
                // of the window; a longer selection keeps only its first
                // 4096 units and the text after it is not read.
                const bool selectionCapped = e - s > 4096;
                std::optional<std::string> selected =
                    e > s ? element.string("AXStringForRange", {s, std::min(e - s, 4096L)})
                          : std::optional<std::string>("");
                if (preceding && selected) {
                    std::optional<std::string> trailing =
                        selectionCapped ? std::nullopt
                        : after > 0     ? element.string("AXStringForRange", {e, after})
                                        : std::optional<std::string>("");
                    out.trailingTextUnavailable = !trailing;
                    out.selection = TextRange{static_cast<long>(text::utf16Length(*preceding)),
                                              static_cast<long>(text::utf16Length(*selected))};
                    // The text before the caret becomes the window's text.
                    std::string joined = std::move(*preceding);
                    if (const std::size_t more = selected->size() + (trailing ? trailing->size() : 0); more > 0) {
                        joined.reserve(joined.size() + more);
                        joined.append(*selected);
                        if (trailing) joined.append(*trailing);
                    }
                    out.textValue = std::move(joined);
                    windowRead = true;
                }
            }
        }
        if (!windowRead) {
            out.trailingTextUnavailable = false;
            if (lists(attributeNames, "AXValue")) {
                if (auto v = element.string("AXValue")) {
                    out.textValue = std::move(*v);
                    out.selection = TextRange{l, n};
                }
            }
        }
        if (out.markedTextRange && out.textValue && out.selection) {
            const long moved = out.markedTextRange->location - (l - out.selection->location);
            if (moved >= 0) {
                out.textValue = removingTrailingMarkedRange(*out.textValue, *out.selection,
                                                            {moved, out.markedTextRange->length});
            }
        }
    }

    if (out.textValue && out.selection && role != "AXTextField" && lists(parameterizedNames, "AXStringForTextMarkerRange") &&
        out.selection->location < 4096 &&
        static_cast<long>(text::utf16Length(*out.textValue)) >= out.selection->end()) {
        const long length = static_cast<long>(text::utf16Length(*out.textValue));
        // The whole text: the window itself when it is all of it.
        const std::string* full = nullptr;
        std::optional<std::string> value;
        if (auto c = element.integer("AXNumberOfCharacters"); c && *c == length) {
            full = &*out.textValue;
        } else if (lists(attributeNames, "AXValue")) {
            value = element.string("AXValue");
            if (value && text::utf16Length(*value) <= 16384) full = &*value;
        }
        if (full) {
            const std::string_view preceding = text::prefixUTF16(*out.textValue, static_cast<std::size_t>(out.selection->location));
            const std::string_view selected = text::substringUTF16(*out.textValue, *out.selection);
            if (auto found = caretRange(*full, preceding, selected, element, nameSet(parameterizedNames))) {
                out.textValue = std::move(found->first);
                out.selection = found->second;
                out.trailingTextUnavailable = false;
            }
        }
    }

    if (marker) {
        out.usesMarkerSelection = true;
        static const platform::Logger logger("com.dravel.focus");
        if (logger.enabled(platform::LogLevel::trace)) {
            logger.trace("CHROME-CONTENTEDITABLE synthesized selection loc=" + std::to_string(marker->selection.location) +
                         " len=" + std::to_string(marker->selection.length) +
                         " textLen=" + std::to_string(text::utf16Length(marker->text)));
        }
    }
    if (!out.textValue) {
        out.selection.reset();
        out.trailingTextUnavailable = false;
    }
    return out;
}

}  // namespace dravel
