#include "Dravel/app/updates/FeedAddress.h"

#include "Platform/foundation/URL.h"

namespace dravel {

bool isAbsoluteHTTPSAddress(std::string_view text) {
    const auto url = platform::URL::parse(text, platform::URL::Characters::lenient);
    return url && url->scheme() == "https" && url->hasAuthority() && !url->host().empty();
}

}  // namespace dravel
