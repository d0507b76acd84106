#include "Dravel/app/updates/FeedAddress.h"

#include <cctype>

namespace dravel {

bool isAbsoluteHTTPSAddress(std::string_view text) {
    constexpr std::string_view scheme = "https://";
    if (text.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != scheme[i]) return false;
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return false;
    std::string_view rest = text.substr(scheme.size());
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        std::string_view after = host.substr(close + 1);
        if (!after.empty() && after.front() != ':') return false;
        host = host.substr(0, close + 1);
        authority = after;
    } else {
        auto colon = host.find(':');
        authority = colon == std::string_view::npos ? std::string_view{} : host.substr(colon);
        host = host.substr(0, colon);
    }
    if (host.empty()) return false;
    if (!authority.empty()) {  // ":port"
        std::string_view port = authority.substr(1);
        if (port.empty() || port.size() > 5) return false;
        for (char c : port)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace dravel
