#include "Dravel/focus/MarkedTextRanges.h"

#include "Platform/foundation/Text.h"
#include "Platform/foundation/URL.h"

#include <algorithm>

namespace dravel {

namespace text = platform::text;

std::string removingTrailingMarkedRange(std::string_view value, platform::TextRange selection,
                                        platform::TextRange marked) {
    const long length = static_cast<long>(text::utf16Length(value));
    if (marked.length < 1 || marked.location < selection.end() || marked.location >= length || marked.location < 0) {
        return std::string(value);
    }
    const long cut = std::min(marked.length, length - marked.location);
    const auto bytes = text::byteRangeForUTF16Range(value, {marked.location, cut});
    std::string out;
    out.reserve(value.size() - bytes.length());
    out.append(value.substr(0, bytes.begin));
    out.append(value.substr(bytes.end));
    return out;
}

std::optional<platform::TextRange> inlineSuggestionChipRange(std::string_view value, platform::TextRange selection,
                                                             const std::optional<std::string>& pageAddress) {
    if (selection.length != 0 || !pageAddress) return std::nullopt;
    // The host as typed: only the web-mail host's own spelling counts.
    const auto page = platform::URL::parse(*pageAddress, platform::URL::Characters::lenient);
    if (!page || page->scheme().empty() || page->unbracketedHost() != inlineSuggestionChipHost) return std::nullopt;
    const std::u16string units = text::toUTF16(value);
    const long length = static_cast<long>(units.size());
    if (selection.location < 0 || selection.location >= length) return std::nullopt;
    const std::u16string_view tail(units.data() + selection.location, static_cast<std::size_t>(length - selection.location));
    const auto f = tail.find(u'\n');
    if (f == std::u16string_view::npos || f < 1 || f > 160) return std::nullopt;
    const std::size_t j = f + 1 + 3;
    if (tail.size() < j || tail.substr(f + 1, 3) != u"tab") return std::nullopt;
    if (tail.size() != j && tail[j] != u'\n') return std::nullopt;
    return platform::TextRange{selection.location, static_cast<long>(j)};
}

}  // namespace dravel
