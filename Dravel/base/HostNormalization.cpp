#include "Dravel/base/HostNormalization.h"

#include "Dravel/base/IdentityText.h"

namespace dravel {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Characters that may stand in a URI reference as written (RFC 3986
// unreserved, reserved and '%'). Bytes of non-ASCII characters are let
// through, as the platform's parser accepts international text.
bool isAllowedReferenceByte(unsigned char c) {
    if (c >= 0x80) return true;
    if (isAlpha(static_cast<char>(c)) || isDigit(static_cast<char>(c))) return true;
    switch (c) {
        case '-': case '.': case '_': case '~':                                   // unreserved
        case ':': case '/': case '?': case '#': case '[': case ']': case '@':     // gen-delims
        case '!': case '$': case '&': case '\'': case '(': case ')': case '*':
        case '+': case ',': case ';': case '=':                                    // sub-delims
        case '%':
            return true;
        default:
            return false;
    }
}

// The host of a URI reference, or absent when it does not parse or has none.
std::optional<std::string> parseHost(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!isAllowedReferenceByte(c)) return std::nullopt;
        if (c == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))) return std::nullopt;
    }
    std::string_view rest = text;
    // Scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (!rest.empty() && isAlpha(rest[0])) {
        std::size_t i = 1;
        while (i < rest.size() && (isAlpha(rest[i]) || isDigit(rest[i]) || rest[i] == '+' || rest[i] == '-' || rest[i] == '.')) ++i;
        if (i < rest.size() && rest[i] == ':') rest.remove_prefix(i + 1);
    }
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host;
    std::string_view portPart;
    if (authority.starts_with("[")) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        portPart = authority.substr(close + 1);
        if (!portPart.empty() && portPart[0] != ':') return std::nullopt;
    } else {
        const auto colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) portPart = authority.substr(colon);
        if (host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    }
    if (!portPart.empty()) {
        for (char c : portPart.substr(1)) {
            if (!isDigit(c)) return std::nullopt;
        }
    }
    std::string decoded;
    decoded.reserve(host.size());
    for (std::size_t i = 0; i < host.size(); ++i) {
        if (host[i] == '%') {
            decoded.push_back(static_cast<char>(hexValue(host[i + 1]) * 16 + hexValue(host[i + 2])));
            i += 2;
        } else {
            decoded.push_back(host[i]);
        }
    }
    if (decoded.empty()) return std::nullopt;
    return decoded;
}

std::string droppingWww(std::string host) {
    if (host.size() > 4 && host.starts_with("www.")) host.erase(0, 4);
    return host;
}

template <typename Set>
bool matchesAny(const std::optional<std::string>& host, const Set& domains) {
    if (!host || host->empty() || domains.empty()) return false;
    for (const std::string& raw : domains) {
        const std::string entry = identity_text::trimmedWhitespaceAndNewlines(raw);
        if (entry.empty()) continue;
        std::string domain;
        if (auto normalized = normalizedHost(entry)) {
            domain = std::move(*normalized);
        } else {
            domain = identity_text::lowercased(entry);
            if (domain.size() >= 5 && domain.starts_with("www.")) domain.erase(0, 4);
        }
        if (*host == domain) return true;
        if (host->size() > domain.size() && host->ends_with(domain) &&
            (*host)[host->size() - domain.size() - 1] == '.') {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> normalizedHost(std::string_view address) {
    const std::string trimmed = identity_text::trimmedWhitespaceAndNewlines(address);
    if (trimmed.empty()) return std::nullopt;
    auto host = parseHost(trimmed);
    if (!host) return std::nullopt;
    return droppingWww(identity_text::lowercased(*host));
}

bool hostMatchesAnyDomain(const std::optional<std::string>& host, const std::set<std::string>& domains) {
    return matchesAny(host, domains);
}

bool hostMatchesAnyDomain(const std::optional<std::string>& host, const std::unordered_set<std::string>& domains) {
    return matchesAny(host, domains);
}

}  // namespace dravel
