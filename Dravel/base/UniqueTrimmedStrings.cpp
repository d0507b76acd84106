#include "Dravel/base/UniqueTrimmedStrings.h"

#include "Dravel/base/IdentityText.h"

#include <algorithm>

namespace dravel {

std::vector<std::string> uniqueTrimmedStrings(const std::vector<std::string>& values, std::size_t limit,
                                              std::size_t maxLength) {
    std::vector<std::string> result;
    if (limit == 0) return result;
    std::vector<std::string> seen;  // lower-cased keys; the lists are short
    for (const std::string& value : values) {
        std::string trimmed = identity_text::trimmedWhitespaceAndNewlines(value);
        if (trimmed.empty()) continue;
        std::string cut = identity_text::prefixCharacters(trimmed, maxLength);
        if (cut.empty()) continue;
        std::string key = identity_text::lowercased(cut);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(std::move(key));
        result.push_back(std::move(cut));
        if (result.size() >= limit) break;
    }
    return result;
}

}  // namespace dravel
