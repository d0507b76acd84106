#include "Dravel/prompt/SurfaceContext.h"

#include "Dravel/base/HostNormalization.h"
#include "Dravel/prompt/PromptText.h"
#include "Dravel/prompt/SuggestionRequest.h"
#include "Platform/foundation/Text.h"

#include <array>

namespace dravel {

namespace text = platform::text;

std::vector<std::string> SurfaceContext::promptLines() const {
    std::string_view format;
    switch (surfaceClass) {
        case AppSurfaceClass::email: format = "email"; break;
        case AppSurfaceClass::chat: format = "chat"; break;
        case AppSurfaceClass::browser: format = "web text"; break;
        case AppSurfaceClass::other: format = "text"; break;
        case AppSurfaceClass::codeEditor:
        case AppSurfaceClass::terminal: return {};
    }
    std::string line = "Format: " + std::string(format) + "; App: " + applicationName;
    if (surfaceClass == AppSurfaceClass::browser && domain) line += "; Domain: " + *domain;
    if (windowTitle) line += "; Title: " + *windowTitle;
    if (fieldPlaceholder) line += "; Field: " + *fieldPlaceholder;
    line += ".";
    return {line};
}

std::optional<std::string> SurfaceContext::normalizedDomain(const std::optional<std::string>& address) {
    if (!address || address->empty()) return std::nullopt;
    auto host = normalizedHost(*address);
    // The shared host helper keeps a host that is "www." alone; here the
    // prefix goes in every case, which leaves nothing.
    if (!host || host->empty() || *host == "www.") return std::nullopt;
    return host;
}

std::optional<std::string> SurfaceContext::cleanedWindowTitle(const std::optional<std::string>& title,
                                                              const std::string& applicationName) {
    if (!title) return std::nullopt;
    const std::string cleaned = SuggestionRequest::removingControlCharactersAndQuotes(*title);
    std::string joined;
    for (std::string_view word : prompt_text::whitespaceWords(cleaned)) {
        if (!joined.empty()) joined.push_back(' ');
        joined += word;
    }
    if (joined.empty()) return std::nullopt;
    for (std::string_view separator : {" - ", " \u2014 ", " \u2013 "}) {
        const std::string suffix = std::string(separator) + applicationName;
        if (!text::hasSuffixCaseInsensitive(joined, suffix)) continue;
        // Cut before the last occurrence of the separator that starts the suffix.
        std::size_t cut = joined.rfind(separator);
        while (cut != std::string::npos && !text::caseInsensitiveEquals(std::string_view(joined).substr(cut), suffix)) {
            if (cut == 0) {
                cut = std::string::npos;
                break;
            }
            cut = joined.rfind(separator, cut - 1);
        }
        if (cut != std::string::npos) joined.resize(cut);
        break;
    }
    const std::string_view trimmed = text::trimming(joined, text::CharacterSet::whitespacesAndNewlines);
    if (trimmed.empty()) return std::nullopt;
    return std::string(text::prefixGraphemes(trimmed, 80));
}

}  // namespace dravel
