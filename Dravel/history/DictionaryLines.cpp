#include "Dravel/history/DictionaryLines.h"

#include "Platform/foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace dravel::dictionary_lines {

namespace text = platform::text;

std::vector<std::string_view> whitespaceFields(std::string_view line, std::size_t limit) {
    std::vector<std::string_view> fields;
    std::size_t offset = 0;
    std::size_t start = std::string_view::npos;
    while (offset < line.size()) {
        std::size_t before = offset;
        char32_t c = text::decodeNext(line, offset);
        if (text::isWhiteSpaceScalar(c)) {
            if (start != std::string_view::npos) {
                fields.push_back(line.substr(start, before - start));
                start = std::string_view::npos;
                if (fields.size() >= limit) return fields;
            }
        } else if (start == std::string_view::npos) {
            start = before;
        }
    }
    if (start != std::string_view::npos) fields.push_back(line.substr(start));
    return fields;
}

std::optional<std::int64_t> parseSignedInteger(std::string_view field) {
    std::string_view digits = field;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::string signedText = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    if (error != std::errc() || end != signedText.data() + signedText.size()) return std::nullopt;
    return value;
}

}  // namespace dravel::dictionary_lines
