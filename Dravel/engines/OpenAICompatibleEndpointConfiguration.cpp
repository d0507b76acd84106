#include "Dravel/engines/OpenAICompatibleEndpointConfiguration.h"

#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Platform/foundation/Text.h"
#include "Platform/foundation/URL.h"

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

using platform::text::isASCIIDigit;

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
            if (!isASCIIDigit(c)) return std::nullopt;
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
    const auto parsed = platform::URL::parse(text::trimmingWhitespace(baseURLString));
    if (!parsed || parsed->host().empty()) return std::unexpected(E::invalidBaseURL());
    if (parsed->user() || parsed->password() || parsed->query() || parsed->fragment())
        return std::unexpected(E::invalidBaseURL());
    const std::string& scheme = parsed->scheme();
    if (scheme != "http" && scheme != "https") return std::unexpected(E::invalidBaseURL());

    std::string path(parsed->path());
    while (path.size() >= 2 && path.back() == '/') path.pop_back();
    if (path.empty() || path == "/") path = "/v1";

    std::optional<std::string> port;
    if (!parsed->portText().empty()) port.emplace(parsed->portText());
    EndpointURL url{scheme, std::string(parsed->host()), std::move(port), std::move(path)};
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
