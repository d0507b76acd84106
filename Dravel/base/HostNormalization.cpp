#include "Dravel/base/HostNormalization.h"

#include "Dravel/base/IdentityText.h"
#include "Platform/foundation/URL.h"

namespace dravel {
namespace {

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
    // Addresses as browsers show them: non-ASCII characters, brackets in the
    // query and the like do not keep a page from having a host.
    const auto url = platform::URL::parse(trimmed, platform::URL::Characters::lenient);
    if (!url || !url->hasAuthority()) return std::nullopt;
    std::string host = url->lowercasedHost();
    if (host.empty()) return std::nullopt;
    return droppingWww(std::move(host));
}

bool hostMatchesAnyDomain(const std::optional<std::string>& host, const std::set<std::string>& domains) {
    return matchesAny(host, domains);
}

bool hostMatchesAnyDomain(const std::optional<std::string>& host, const std::unordered_set<std::string>& domains) {
    return matchesAny(host, domains);
}

}  // namespace dravel
