#include "Platform/foundation/URL.h"

#include "Platform/foundation/Text.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace dravel::platform {

namespace {

using text::isASCIIDigit;
using text::isASCIIHexDigit;
using text::isASCIILetter;

int hexDigitValue(char c) {
    if (isASCIIDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}
bool isSchemeCharacter(char c) { return isASCIILetter(c) || isASCIIDigit(c) || c == '+' || c == '-' || c == '.'; }

// Unreserved, reserved and "%": the characters RFC 3986 lets stand in a URI.
bool isURICharacter(char c) {
    if (isASCIILetter(c) || isASCIIDigit(c)) return true;
    switch (c) {
        case '-': case '.': case '_': case '~':                                // unreserved
        case ':': case '/': case '?': case '#': case '[': case ']': case '@':  // gen-delims
        case '!': case '$': case '&': case '\'': case '(': case ')': case '*':
        case '+': case ',': case ';': case '=':                                 // sub-delims
        case '%':
            return true;
        default:
            return false;
    }
}

bool isIPv6Address(std::string_view text) {
    char buffer[64];
    if (text.empty() || text.size() >= sizeof buffer) return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    unsigned char bytes[16];
    return inet_pton(AF_INET6, buffer, bytes) == 1;
}

}  // namespace

std::string URLError::description() const {
    switch (kind) {
        case Kind::invalidCharacter: return "The address holds a character that has to be percent-encoded.";
        case Kind::invalidPercentEscape: return "The address holds a \"%\" that does not start a two-digit escape.";
        case Kind::invalidScheme: return "The address does not start with a valid scheme.";
        case Kind::invalidHost: return "The address's host is not a valid host name or IPv6 address.";
        case Kind::invalidPort: return "The address's port is not a number from 0 to 65535.";
    }
    return {};
}

struct URLParser {
    static std::expected<URL, URLError> parse(std::string_view text, URL::Characters characters);
};

std::expected<URL, URLError> URLParser::parse(std::string_view text, URL::Characters characters) {
    using Kind = URLError::Kind;
    const bool strict = characters == URL::Characters::strict;
    auto fail = [](Kind kind, std::size_t at) { return std::unexpected(URLError{kind, at}); };
    // In strict mode brackets belong to an IP-literal host only.
    auto findBracket = [&](std::size_t from, std::size_t to) {
        return strict ? text.substr(0, to).find_first_of("[]", from) : std::string_view::npos;
    };

    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (strict) {
            if (!isURICharacter(c)) return fail(Kind::invalidCharacter, i);
            if (c == '%' && (i + 2 >= text.size() || !isASCIIHexDigit(text[i + 1]) || !isASCIIHexDigit(text[i + 2])))
                return fail(Kind::invalidPercentEscape, i);
        } else if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
            return fail(Kind::invalidCharacter, i);
        }
    }

    URL url;

    // The fragment and then the query end everything before them.
    std::size_t end = text.size();
    if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
        url.fragment_ = {hash + 1, end - hash - 1, true};
        if (strict) {
            if (const std::size_t second = text.find('#', hash + 1); second != std::string_view::npos)
                return fail(Kind::invalidCharacter, second);
            if (const std::size_t at = findBracket(hash + 1, end); at != std::string_view::npos)
                return fail(Kind::invalidCharacter, at);
        }
        end = hash;
    }
    if (const std::size_t mark = text.substr(0, end).find('?'); mark != std::string_view::npos) {
        url.query_ = {mark + 1, end - mark - 1, true};
        if (const std::size_t at = findBracket(mark + 1, end); at != std::string_view::npos)
            return fail(Kind::invalidCharacter, at);
        end = mark;
    }
    const std::string_view head = text.substr(0, end);

    // A ":" before any "/" ends the scheme: a letter, then letters, digits,
    // "+", "-" or ".".
    std::size_t pos = 0;
    const std::size_t colon = head.find(':');
    if (colon != std::string_view::npos && colon < head.find('/')) {
        if (colon == 0 || !isASCIILetter(head[0])) return fail(Kind::invalidScheme, 0);
        for (std::size_t i = 1; i < colon; ++i)
            if (!isSchemeCharacter(head[i])) return fail(Kind::invalidScheme, i);
        url.scheme_.assign(head.substr(0, colon));
        for (char& c : url.scheme_)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        pos = colon + 1;
    }

    if (head.substr(pos).starts_with("//")) {
        url.hasAuthority_ = true;
        pos += 2;
        const std::size_t authorityEnd = std::min(head.find('/', pos), end);
        std::size_t hostStart = pos;
        const std::string_view authority = head.substr(pos, authorityEnd - pos);
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            if (const std::size_t bracket = findBracket(pos, pos + at); bracket != std::string_view::npos)
                return fail(Kind::invalidCharacter, bracket);
            const std::string_view userInfo = authority.substr(0, at);
            if (const std::size_t split = userInfo.find(':'); split != std::string_view::npos) {
                url.user_ = {pos, split, true};
                url.password_ = {pos + split + 1, at - split - 1, true};
            } else {
                url.user_ = {pos, at, true};
            }
            hostStart = pos + at + 1;
        }

        const std::string_view hostAndPort = head.substr(hostStart, authorityEnd - hostStart);
        std::size_t portStart = std::string_view::npos;
        if (hostAndPort.starts_with('[')) {
            const std::size_t close = hostAndPort.find(']');
            if (close == std::string_view::npos || !isIPv6Address(hostAndPort.substr(1, close - 1)))
                return fail(Kind::invalidHost, hostStart);
            url.host_ = {hostStart, close + 1, true};
            if (close + 1 < hostAndPort.size()) {
                if (hostAndPort[close + 1] != ':') return fail(Kind::invalidHost, hostStart + close + 1);
                portStart = hostStart + close + 2;
            }
        } else {
            const std::size_t split = hostAndPort.find(':');
            const std::string_view host = hostAndPort.substr(0, split);
            if (const std::size_t bracket = host.find_first_of("[]"); bracket != std::string_view::npos)
                return fail(Kind::invalidHost, hostStart + bracket);
            url.host_ = {hostStart, host.size(), true};
            if (split != std::string_view::npos) portStart = hostStart + split + 1;
        }

        if (portStart != std::string_view::npos && portStart < authorityEnd) {
            const std::string_view digits = head.substr(portStart, authorityEnd - portStart);
            if (digits.size() > 5) return fail(Kind::invalidPort, portStart);
            unsigned value = 0;
            for (char c : digits) {
                if (!isASCIIDigit(c)) return fail(Kind::invalidPort, portStart);
                value = value * 10 + static_cast<unsigned>(c - '0');
            }
            if (value > 65535) return fail(Kind::invalidPort, portStart);
            url.portText_ = {portStart, digits.size(), true};
            url.port_ = static_cast<std::uint16_t>(value);
        }
        pos = authorityEnd;
    }

    url.path_ = {pos, end - pos, true};
    if (const std::size_t at = findBracket(pos, end); at != std::string_view::npos)
        return fail(Kind::invalidCharacter, at);
    // The copy is made only for text that parsed.
    url.text_.assign(text);
    return url;
}

std::expected<URL, URLError> URL::parse(std::string_view text, Characters characters) {
    return URLParser::parse(text, characters);
}

std::string_view URL::unbracketedHost() const {
    std::string_view h = host();
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    return h;
}

std::string URL::lowercasedHost() const {
    std::string decoded = percentDecoded(unbracketedHost());
    if (!text::isASCII(decoded)) return text::lowercased(decoded);
    for (char& c : decoded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return decoded;
}

std::string URL::replacingQuery(std::optional<std::string_view> query) const {
    const std::string_view whole = text_;
    const std::size_t cut = query_.present ? query_.offset - 1 : fragment_.present ? fragment_.offset - 1 : whole.size();
    std::string out;
    out.reserve(cut + (query ? query->size() + 1 : 0) + (fragment_.present ? fragment_.length + 1 : 0));
    out.append(whole.substr(0, cut));
    if (query) {
        out.push_back('?');
        out.append(*query);
    }
    if (fragment_.present) {
        out.push_back('#');
        out.append(whole.substr(fragment_.offset, fragment_.length));
    }
    return out;
}

std::string URL::fileAddress(std::string_view absolutePath) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    out.reserve(out.size() + absolutePath.size());
    for (const char c : absolutePath) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                           c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    return out;
}

std::string URL::percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && isASCIIHexDigit(text[i + 1]) && isASCIIHexDigit(text[i + 2])) {
            out.push_back(static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace dravel::platform
