#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

namespace dravel {

// The lower-cased, percent-decoded host of an address (a URL or reference
// read as browsers show them, see platform::URL), without a leading "www."
// label; absent when the text has no host. A bare name without a scheme and
// "//" has no host.
std::optional<std::string> normalizedHost(std::string_view address);

// True when the host equals a domain of the set (normalised the same way) or
// ends with "." followed by one. The host is compared as given.
bool hostMatchesAnyDomain(const std::optional<std::string>& host, const std::set<std::string>& domains);
bool hostMatchesAnyDomain(const std::optional<std::string>& host, const std::unordered_set<std::string>& domains);

}  // namespace dravel
