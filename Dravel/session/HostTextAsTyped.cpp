#include "Dravel/session/HostTextAsTyped.h"

#include "Dravel/session/SuggestionTextSupport.h"
#include "Platform/foundation/Text.h"

namespace dravel {

namespace text = platform::text;

namespace {

// The lead bytes of the spellings: U+00A0 is C2 A0, U+2028 and U+2029 are
// E2 80 A8 and E2 80 A9.
constexpr std::string_view kLeads = "\r\xC2\xE2";

// The byte length of a host's spelling at `at`, and what it reads as.
std::size_t spellingAt(std::string_view s, std::size_t at, char& reading) {
    const std::string_view rest = s.substr(at);
    if (rest.starts_with("\r\n")) return reading = '\n', 2;
    if (rest.starts_with('\r')) return reading = '\n', 1;
    if (rest.starts_with("\xC2\xA0")) return reading = ' ', 2;
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return reading = '\n', 3;
    return 0;
}

}  // namespace

HostTextAsTyped::HostTextAsTyped(std::string_view s) : host_(s), view_(s) {
    std::size_t at = s.find_first_of(kLeads);
    char reading = 0;
    while (at != std::string_view::npos && spellingAt(s, at, reading) == 0) at = s.find_first_of(kLeads, at + 1);
    if (at == std::string_view::npos) return;
    std::string out;
    out.reserve(s.size());
    std::size_t from = 0;
    while (at != std::string_view::npos) {
        if (const std::size_t length = spellingAt(s, at, reading)) {
            out.append(s.substr(from, at - from));
            out.push_back(reading);
            from = at + length;
            at = s.find_first_of(kLeads, from);
        } else {
            at = s.find_first_of(kLeads, at + 1);
        }
    }
    out.append(s.substr(from));
    storage_ = std::move(out);
    view_ = *storage_;
}

std::size_t HostTextAsTyped::hostBytes(std::size_t viewBytes) const {
    if (!storage_) return viewBytes;
    // One character for one: the same count of characters in the host's text.
    return text::byteOffsetForGraphemeOffset(host_, text::graphemeCount(view_.substr(0, viewBytes)));
}

bool HostTextAsTyped::begins(std::string_view hostText, std::string_view typed, std::size_t* matchedHostBytes) {
    const HostTextAsTyped host(hostText);
    const HostTextAsTyped prefix(typed);
    std::size_t matched = 0;
    if (!suggestion_text::hasTextPrefix(host.view(), prefix.view(), &matched)) return false;
    if (matchedHostBytes) *matchedHostBytes = host.hostBytes(matched);
    return true;
}

bool HostTextAsTyped::continues(std::string_view liveHostText, std::string_view baseHostText, std::size_t* typedFrom) {
    const HostTextAsTyped live(liveHostText);
    const HostTextAsTyped base(baseHostText);
    std::size_t matched = 0;
    const bool fills = suggestion_text::fillsFocusedTextWindow(liveHostText);
    if (!suggestion_text::continuesText(live.view(), base.view(), fills, &matched)) return false;
    if (typedFrom) *typedFrom = live.hostBytes(matched);
    return true;
}

bool HostTextAsTyped::same(std::string_view a, std::string_view b) {
    const HostTextAsTyped left(a);
    const HostTextAsTyped right(b);
    return text::canonicallyEquivalent(left.view(), right.view());
}

}  // namespace dravel
