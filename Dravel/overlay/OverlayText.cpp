#include "Dravel/overlay/OverlayText.h"

#include "Dravel/base/TextHelpers.h"
#include "Platform/foundation/Text.h"

namespace dravel::overlay_text {

namespace text = platform::text;

bool endsWithSingleLineBreak(std::string_view s) {
    const std::string_view last = text::lastGrapheme(s);
    return last == "\n" || last == "\r" || last == "\u2028" || last == "\u2029";
}

bool isCaretAtEndOfLine(std::string_view trailing) {
    text::GraphemeWalker walker(trailing);
    for (std::size_t at = 0; at < trailing.size();) {
        const std::size_t after = walker.next(at);
        const std::string_view g = trailing.substr(at, after - at);
        if (isLineBreakCharacter(g)) return true;
        if (!text::allScalars(g, text::CharacterSet::whitespacesAndNewlines)) return false;
        at = after;
    }
    return true;
}

}  // namespace dravel::overlay_text
