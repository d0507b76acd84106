#include "Dravel/overlay/OverlayText.h"

#include "Dravel/typeface/GhostFontResolver.h"

#include "Platform/foundation/Text.h"

namespace dravel::overlay_text {

namespace text = platform::text;

bool isLineBreakScalar(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

namespace {
char32_t firstScalar(std::string_view s) {
    std::size_t offset = 0;
    return s.empty() ? 0 : text::decodeNext(s, offset);
}
}  // namespace

bool beginsWithLineBreak(std::string_view s) { return !s.empty() && isLineBreakScalar(firstScalar(s)); }

bool endsWithSingleLineBreak(std::string_view s) {
    const std::string_view last = text::lastGrapheme(s);
    return last == "\n" || last == "\r" || last == "\u2028" || last == "\u2029";
}

bool containsLineBreak(std::string_view s) {
    std::size_t offset = 0;
    while (offset < s.size())
        if (isLineBreakScalar(text::decodeNext(s, offset))) return true;
    return false;
}

std::string_view lastLine(std::string_view s) { return GhostFontResolver::lastLine(s); }

bool isCaretAtEndOfLine(std::string_view trailing) {
    for (std::string_view g : text::graphemes(trailing)) {
        const char32_t c = firstScalar(g);
        if (isLineBreakScalar(c)) return true;
        if (text::allScalars(g, text::CharacterSet::whitespaces) ||
            text::allScalars(g, text::CharacterSet::whitespacesAndNewlines))
            continue;
        return false;
    }
    return true;
}

std::size_t characterCount(std::string_view s) { return text::graphemeCount(s); }

}  // namespace dravel::overlay_text
