#pragma once

#include <string_view>

namespace dravel {

// Whether `text` is an absolute https address with a host: "https://" (any
// case), then a non-empty host (an IPv6 literal in brackets), optionally a
// port up to 65535, path, query or fragment, and no white space or control
// characters anywhere. Update feeds and update archives are fetched only
// from such addresses.
bool isAbsoluteHTTPSAddress(std::string_view text);

}  // namespace dravel
