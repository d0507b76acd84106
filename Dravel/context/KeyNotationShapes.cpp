#include "Dravel/context/KeyNotationShapes.h"

#include <algorithm>
#include <bitset>
#include <optional>

namespace dravel {

namespace text = platform::text;
using text::ByteRange;

namespace {

constexpr std::size_t kShortestHexKey = 32;
constexpr std::size_t kShortestByteKey = 16;
constexpr std::size_t kShortestIntegerKey = 32;

// A separator with its blanks and line breaks left out: "4a:3b" and
// "e3:\n f4" are parted alike, ":" and "," are not.
bool sameSeparator(std::string_view a, std::string_view b) {
    auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\t'; };
    auto ia = a.begin(), ib = b.begin();
    while (true) {
        while (ia != a.end() && isSpace(*ia)) ++ia;
        while (ib != b.end() && isSpace(*ib)) ++ib;
        if (ia == a.end() || ib == b.end()) return ia == a.end() && ib == b.end();
        if (*ia++ != *ib++) return false;
    }
}

struct ByteValue {
    int value;
    ByteRange range;
};

// The number written at `at`: "0x4a", "\x4a", "%4A", "74" or "-100".
std::optional<ByteValue> valueAt(std::string_view s, std::size_t at) {
    const bool hexPrefix = at + 1 < s.size() && (s[at] == '0' || s[at] == '\\') && (s[at + 1] == 'x' || s[at + 1] == 'X');
    if (hexPrefix || s[at] == '%') {
        std::size_t end = at + (hexPrefix ? 2 : 1);
        int value = 0;
        const std::size_t digitsStart = end;
        while (end < s.size() && end - digitsStart < 2 && text::asciiHexDigitValue(s[end]) >= 0) value = value * 16 + text::asciiHexDigitValue(s[end++]);
        if (end == digitsStart) return std::nullopt;
        return ByteValue{value, {at, end}};
    }
    const bool negative = s[at] == '-';
    std::size_t end = at + (negative ? 1 : 0);
    const std::size_t digitsStart = end;
    int value = 0;
    while (end < s.size() && end - digitsStart < 4 && text::isASCIIDigit(s[end])) value = value * 10 + (s[end++] - '0');
    if (end == digitsStart || (end < s.size() && text::isASCIIDigit(s[end]))) return std::nullopt;
    return ByteValue{negative ? -value : value, {at, end}};
}

}  // namespace

KeyNotationShapes::Spans KeyNotationShapes::hexGroups(std::string_view candidate) {
    std::vector<ByteRange> groups;
    for (std::size_t i = 0; i < candidate.size();) {
        if (!text::isASCIIHexDigit(candidate[i])) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < candidate.size() && text::isASCIIHexDigit(candidate[i])) ++i;
        groups.push_back({begin, i});
    }
    auto gapBefore = [&](std::size_t j) {
        return candidate.substr(groups[j - 1].end, groups[j].begin - groups[j - 1].end);
    };
    Spans out;
    for (std::size_t i = 0; i < groups.size();) {
        const std::size_t length = groups[i].length();
        std::size_t j = i + 1;
        while (j < groups.size() && groups[j].length() == length &&
               (j == i + 1 || sameSeparator(gapBefore(j), gapBefore(i + 1))))
            ++j;
        const ByteRange span{groups[i].begin, groups[j - 1].end};
        const std::string_view digits = span.of(candidate);
        const bool wholeBytes = length == 2 || length == 4 || length == 8;
        if (wholeBytes && length * (j - i) >= kShortestHexKey &&
            std::any_of(digits.begin(), digits.end(), text::isASCIIDigit) &&
            std::any_of(digits.begin(), digits.end(), text::isASCIILetter))
            out.push_back(span);
        i = j;
    }
    return out;
}

KeyNotationShapes::Spans KeyNotationShapes::byteValues(std::string_view candidate) {
    std::vector<ByteValue> values;
    for (std::size_t at = 0; at < candidate.size();) {
        const char c = candidate[at];
        if (!text::isASCIIDigit(c) && c != '-' && c != '\\' && c != '%') {
            ++at;
            continue;
        }
        const auto value = valueAt(candidate, at);
        if (!value) {
            ++at;
            continue;
        }
        values.push_back(*value);
        at = value->range.end;
    }
    if (values.size() < kShortestByteKey) return {};
    std::bitset<384> seen;
    std::size_t distinct = 0;
    bool outsideASCII = false;
    for (const ByteValue& v : values) {
        if (v.value < -128 || v.value > 255) return {};
        outsideASCII = outsideASCII || v.value < 0 || v.value > 127;
        const auto index = static_cast<std::size_t>(v.value + 128);
        distinct += !seen.test(index);
        seen.set(index);
    }
    if (!outsideASCII || distinct * 2 < values.size()) return {};
    return {{values.front().range.begin, values.back().range.end}};
}

KeyNotationShapes::Spans KeyNotationShapes::longIntegers(std::string_view candidate) {
    std::size_t firstRun = 0;
    while (firstRun < candidate.size() && text::isASCIIDigit(candidate[firstRun])) ++firstRun;
    // Digits in groups of three follow a first group of one to three.
    const bool grouped = firstRun < candidate.size() && firstRun <= 3;
    const std::size_t end = grouped ? candidate.size() : firstRun;
    const auto digits = static_cast<std::size_t>(
        std::count_if(candidate.begin(), candidate.begin() + static_cast<std::ptrdiff_t>(end), text::isASCIIDigit));
    if (digits < kShortestIntegerKey) return {};
    return {{0, end}};
}

}  // namespace dravel
