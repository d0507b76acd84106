#include "Dravel/engines/OpenAICompatibleEndpointConfiguration.h"

#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Platform/foundation/Text.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstring>

namespace dravel {

namespace text = platform::text;

std::string_view toString(OpenAICompatibleHostScope scope) {
    switch (scope) {
        case OpenAICompatibleHostScope::loopback: return "loopback";
        case OpenAICompatibleHostScope::localNetwork: return "localNetwork";
        case OpenAICompatibleHostScope::publicInternet: return "publicInternet";
    }
    return "publicInternet";
}

std::string OpenAICompatibleEndpointError::description() const {
    switch (kind) {
        case Case::invalidBaseURL:
            return "Enter an HTTP or HTTPS base URL without credentials, a query, or a fragment.";
        case Case::insecurePublicHTTP:
            return "Public endpoints must use HTTPS. HTTP is limited to this Mac or the local network.";
        case Case::emptyModelName: return "Choose or enter a model before generating suggestions.";
    }
    return {};
}

std::string EndpointURL::absoluteString() const {
    std::string out;
    out.reserve(scheme.size() + host.size() + path.size() + 12);
    out += scheme;
    out += "://";
    out += host;
    if (port) {
        out += ':';
        out += *port;
    }
    out += path;
    return out;
}

std::string EndpointURL::appendingPath(std::string_view component) const {
    std::string out = absoluteString();
    while (!out.empty() && out.back() == '/') out.pop_back();
    while (!component.empty() && component.front() == '/') component.remove_prefix(1);
    out += '/';
    out += component;
    return out;
}

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::strchr("!$&'()*+,;=", c) != nullptr && c != '\0'; }

// Every character is one a URL may hold as it stands, and every "%" starts
// a two-digit escape.
bool hasOnlyURLCharacters(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F) return false;
        if (std::strchr("\"<>\\^`{|}", c) != nullptr) return false;
        if (c == '%') {
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
        }
    }
    return true;
}

bool isValidRegName(std::string_view host) {
    for (char c : host)
        if (!isUnreserved(c) && !isSubDelim(c) && c != '%') return false;
    return true;
}

std::optional<std::array<unsigned char, 16>> parseIPv6(std::string_view text) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    char buffer[65] = {};
    std::memcpy(buffer, text.data(), text.size());
    std::array<unsigned char, 16> bytes{};
    if (inet_pton(AF_INET6, buffer, bytes.data()) != 1) return std::nullopt;
    return bytes;
}

// Four parts in canonical dotted-decimal form: digits only, no leading
// zeros, each at most 255. Other spellings ("010.0.0.1", "0127.0.0.1")
// are not taken for addresses of a local range.
std::optional<std::array<int, 4>> parseCanonicalIPv4(std::string_view text) {
    std::array<int, 4> parts{};
    std::size_t index = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = text.find('.', start);
        std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (index >= 4 || part.empty() || part.size() > 3) return std::nullopt;
        for (char c : part)
            if (!isDigit(c)) return std::nullopt;
        if (part.size() > 1 && part.front() == '0') return std::nullopt;
        int value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        if (value > 255) return std::nullopt;
        parts[index++] = value;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (index != 4) return std::nullopt;
    return parts;
}

OpenAICompatibleHostScope scopeOfIPv4(const std::array<int, 4>& p) {
    using S = OpenAICompatibleHostScope;
    switch (p[0]) {
        case 10: return S::localNetwork;
        case 127: return S::loopback;
        case 169: return p[1] == 254 ? S::localNetwork : S::publicInternet;
        case 172: return p[1] >= 16 && p[1] <= 31 ? S::localNetwork : S::publicInternet;
        case 192: return p[1] == 168 ? S::localNetwork : S::publicInternet;
        default: return S::publicInternet;
    }
}

std::optional<OpenAICompatibleHostScope> scopeOfIPv6(const std::array<unsigned char, 16>& b, bool followMapped) {
    using S = OpenAICompatibleHostScope;
    static constexpr std::array<unsigned char, 16> loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (b == loopback) return S::loopback;
    if ((b[0] & 0xFE) == 0xFC) return S::localNetwork;                 // fc00::/7
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return S::localNetwork;  // fe80::/10
    if (followMapped) {
        bool mapped = b[10] == 0xFF && b[11] == 0xFF;
        for (int i = 0; i < 10 && mapped; ++i) mapped = b[i] == 0;
        if (mapped) return scopeOfIPv4({b[12], b[13], b[14], b[15]});
    }
    return std::nullopt;
}

}  // namespace

std::optional<ParsedURLComponents> parseURLComponents(std::string_view s) {
    if (!hasOnlyURLCharacters(s)) return std::nullopt;
    ParsedURLComponents out;
    // Fragment and query first: they end everything before them.
    if (auto hash = s.find('#'); hash != std::string_view::npos) {
        out.fragment = std::string(s.substr(hash + 1));
        s = s.substr(0, hash);
        if (out.fragment->find('#') != std::string::npos) return std::nullopt;
    }
    if (auto question = s.find('?'); question != std::string_view::npos) {
        out.query = std::string(s.substr(question + 1));
        s = s.substr(0, question);
    }
    // Scheme: a letter, then letters, digits, "+", "-", "." up to ":".
    std::size_t colon = s.find(':');
    std::size_t slash = s.find('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash) && colon > 0 &&
        isAlpha(s[0])) {
        bool valid = true;
        for (std::size_t i = 1; i < colon; ++i)
            if (!isAlpha(s[i]) && !isDigit(s[i]) && s[i] != '+' && s[i] != '-' && s[i] != '.') valid = false;
        if (valid) {
            out.scheme = std::string(s.substr(0, colon));
            s = s.substr(colon + 1);
        }
    }
    if (s.starts_with("//")) {
        s.remove_prefix(2);
        std::size_t end = s.find('/');
        std::string_view authority = s.substr(0, end);
        s = end == std::string_view::npos ? std::string_view() : s.substr(end);
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            std::string_view userInfo = authority.substr(0, at);
            authority = authority.substr(at + 1);
            if (auto c = userInfo.find(':'); c != std::string_view::npos) {
                out.user = std::string(userInfo.substr(0, c));
                out.password = std::string(userInfo.substr(c + 1));
            } else {
                out.user = std::string(userInfo);
            }
        }
        std::string_view host;
        std::string_view portText;
        bool hasPort = false;
        if (authority.starts_with("[")) {
            auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = authority.substr(0, close + 1);
            if (!parseIPv6(host.substr(1, host.size() - 2))) return std::nullopt;
            std::string_view rest = authority.substr(close + 1);
            if (!rest.empty()) {
                if (rest.front() != ':') return std::nullopt;
                hasPort = true;
                portText = rest.substr(1);
            }
        } else {
            auto c = authority.rfind(':');
            host = authority.substr(0, c);
            if (c != std::string_view::npos) {
                hasPort = true;
                portText = authority.substr(c + 1);
            }
            if (!isValidRegName(host)) return std::nullopt;
        }
        if (hasPort && !portText.empty()) {
            if (portText.size() > 5) return std::nullopt;
            for (char c : portText)
                if (!isDigit(c)) return std::nullopt;
            int port = 0;
            std::from_chars(portText.data(), portText.data() + portText.size(), port);
            if (port > 65535) return std::nullopt;
            out.port = std::string(portText);
        }
        out.host = std::string(host);
    }
    out.path = std::string(s);
    return out;
}

OpenAICompatibleHostScope OpenAICompatibleEndpointConfiguration::classifyHost(std::string_view rawHost) {
    using S = OpenAICompatibleHostScope;
    std::string host = text::lowercased(rawHost);
    std::string_view h = host;
    while (!h.empty() && (h.front() == '[' || h.front() == ']')) h.remove_prefix(1);
    while (!h.empty() && (h.back() == '[' || h.back() == ']')) h.remove_suffix(1);
    if (h == "localhost" || h.ends_with(".localhost")) return S::loopback;
    if (auto v4 = parseCanonicalIPv4(h)) return scopeOfIPv4(*v4);
    if (h.ends_with(".local")) return S::localNetwork;
    // Address ranges are judged on parsed IPv6 literals only, never on the
    // first letters of a host name ("fdic.gov" is a public name).
    if (auto v6 = parseIPv6(h)) {
        if (auto scope = scopeOfIPv6(*v6, false)) return *scope;
    }
    return S::publicInternet;
}

OpenAICompatibleHostScope OpenAICompatibleEndpointConfiguration::classifyAddress(std::string_view address) {
    if (auto v4 = parseCanonicalIPv4(address)) return scopeOfIPv4(*v4);
    if (auto v6 = parseIPv6(address)) {
        if (auto scope = scopeOfIPv6(*v6, true)) return *scope;
    }
    return OpenAICompatibleHostScope::publicInternet;
}

std::expected<OpenAICompatibleEndpointConfiguration, OpenAICompatibleEndpointError>
OpenAICompatibleEndpointConfiguration::make(std::string_view baseURLString, std::string_view modelName,
                                            OpenAICompatibleAPIMode apiMode) {
    using E = OpenAICompatibleEndpointError;
    auto parts = parseURLComponents(text::trimmingWhitespace(baseURLString));
    if (!parts) return std::unexpected(E::invalidBaseURL());
    if (!parts->scheme || !parts->host || parts->host->empty()) return std::unexpected(E::invalidBaseURL());
    if (parts->user || parts->password || parts->query || parts->fragment) return std::unexpected(E::invalidBaseURL());
    std::string scheme = text::lowercased(*parts->scheme);
    if (scheme != "http" && scheme != "https") return std::unexpected(E::invalidBaseURL());

    std::string path = parts->path;
    while (path.size() >= 2 && path.back() == '/') path.pop_back();
    if (path.empty() || path == "/") path = "/v1";

    EndpointURL url{scheme, *parts->host, parts->port, path};
    OpenAICompatibleHostScope scope = classifyHost(url.host);
    if (scheme == "http" && scope == OpenAICompatibleHostScope::publicInternet)
        return std::unexpected(E::insecurePublicHTTP());
    return OpenAICompatibleEndpointConfiguration(std::move(url), std::string(text::trimmingWhitespace(modelName)),
                                                 apiMode, scope);
}

std::optional<std::string> OpenAICompatibleEndpointConfiguration::ollamaPreloadURL() const {
    if (baseURL_.absoluteString() != "http://127.0.0.1:11434/v1") return std::nullopt;
    EndpointURL preload = baseURL_;
    preload.path = "/api/generate";
    return preload.absoluteString();
}

std::optional<std::string> OpenAICompatibleEndpointConfiguration::resolvedModelName(
    std::string_view configuredName, const std::vector<OpenAICompatibleModelOption>& options) {
    if (options.empty()) return std::nullopt;
    std::string_view trimmed = text::trimmingWhitespace(configuredName);
    for (const auto& option : options)
        if (option.id == trimmed) return std::string(trimmed);
    return options.front().id;
}

std::expected<OpenAICompatibleEndpointConfiguration, OpenAICompatibleEndpointError> makeEndpointConfiguration(
    const SuggestionSettingsModel& settings) {
    return OpenAICompatibleEndpointConfiguration::make(settings.openAICompatibleBaseURL().get(),
                                                       settings.openAICompatibleModelName().get(),
                                                       settings.openAICompatibleAPIMode().get());
}

}  // namespace dravel
