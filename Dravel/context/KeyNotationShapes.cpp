#include "Dravel/context/KeyNotationShapes.h"

#include "Dravel/context/CardNumberShapes.h"

#include <algorithm>
#include <bitset>
#include <functional>
#include <optional>

namespace dravel {

namespace text = platform::text;
using text::ByteRange;

namespace {

constexpr std::size_t kShortestHexKey = 32;
constexpr std::size_t kShortestByteKey = 16;
constexpr std::size_t kShortestIntegerKey = 32;
constexpr std::size_t kShortestBrokenRun = 8;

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

// A hex digit as written or as text recognition misreads one ("O" for 0,
// "l" for 1, "S" for 5), or 0 for any other character.
char hexDigitReadAs(char c) { return text::isASCIIHexDigit(c) ? c : CardNumberShapes::digitReadAs(c); }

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
    // The words of the candidate, each with its number (so that only
    // neighbouring words make a run) and whether it is made of hex digits
    // and letters taken for digits.
    struct Group {
        ByteRange range;
        std::size_t length;
        std::size_t firstWord;
        std::size_t lastWord;
        bool readable;
    };
    std::vector<Group> groups;
    std::size_t word = 0;
    for (std::size_t i = 0; i < candidate.size();) {
        if (!text::isASCIIAlphanumeric(candidate[i])) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        bool hexLike = true;
        for (; i < candidate.size() && text::isASCIIAlphanumeric(candidate[i]); ++i)
            hexLike = hexLike && hexDigitReadAs(candidate[i]) != 0;
        groups.push_back({{begin, i}, i - begin, word, word, hexLike});
        ++word;
    }
    auto gapBefore = [&](const Group& a, const Group& b) {
        return candidate.substr(a.range.end, b.range.begin - a.range.end);
    };
    // A group that recognition split at a blank ("7C" read as "7 C") is
    // joined again where its pieces add up to the length of the groups on
    // either side of it (of the one beside it, at either end).
    std::vector<Group> joined;
    for (std::size_t k = 0; k < groups.size(); ++k) {
        if (k + 1 < groups.size() && groups[k].readable && groups[k + 1].readable &&
            gapBefore(groups[k], groups[k + 1]) == " ") {
            const std::size_t both = groups[k].length + groups[k + 1].length;
            const bool hasBefore = !joined.empty();
            const bool hasAfter = k + 2 < groups.size();
            const bool likeBefore = !hasBefore || joined.back().length == both;
            const bool likeAfter = !hasAfter || groups[k + 2].length == both;
            if ((hasBefore || hasAfter) && likeBefore && likeAfter) {
                joined.push_back({{groups[k].range.begin, groups[k + 1].range.end}, both, groups[k].firstWord,
                                  groups[k + 1].lastWord, true});
                ++k;
                continue;
            }
        }
        joined.push_back(groups[k]);
    }
    // Runs of groups of one length parted by one separator, from a readable
    // group to a readable group; one group in eight may be one recognition
    // could not read ("9e" read as "Ye").
    Spans out;
    for (std::size_t i = 0; i < joined.size();) {
        if (!joined[i].readable) {
            ++i;
            continue;
        }
        const std::size_t length = joined[i].length;
        std::size_t j = i + 1;
        bool otherSeparator = false;
        for (; j < joined.size() && joined[j].length == length && joined[j].firstWord == joined[j - 1].lastWord + 1;
             ++j) {
            otherSeparator =
                j > i + 1 && !sameSeparator(gapBefore(joined[j - 1], joined[j]), gapBefore(joined[i], joined[i + 1]));
            if (otherSeparator) break;
        }
        std::size_t end = j;
        while (end > i && !joined[end - 1].readable) --end;
        const auto unreadable = static_cast<std::size_t>(std::count_if(
            joined.begin() + static_cast<std::ptrdiff_t>(i), joined.begin() + static_cast<std::ptrdiff_t>(end),
            [](const Group& g) { return !g.readable; }));
        const ByteRange span{joined[i].range.begin, joined[end - 1].range.end};
        const std::string_view digits = span.of(candidate);
        const auto written = static_cast<std::size_t>(std::count_if(digits.begin(), digits.end(), text::isASCIIDigit));
        const bool wholeBytes = length == 2 || length == 4 || length == 8;
        const std::size_t total = length * (end - i);
        const bool key = wholeBytes && total >= kShortestHexKey && unreadable * 8 <= end - i &&
                         written * 4 >= total &&
                         std::any_of(digits.begin(), digits.end(),
                                     [](char c) { return text::isASCIIHexDigit(c) && !text::isASCIIDigit(c); });
        if (key) out.push_back(span);
        // Where the separator changed, the last group may begin the next run.
        i = otherSeparator && !key ? j - 1 : j;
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
    std::vector<std::size_t> runs;  // lengths of the runs of digits
    std::size_t total = 0;
    for (std::size_t i = 0; i < candidate.size();) {
        if (!text::isASCIIDigit(candidate[i])) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < candidate.size() && text::isASCIIDigit(candidate[i])) ++i;
        runs.push_back(i - begin);
        total += i - begin;
    }
    if (total < kShortestIntegerKey) return {};
    // Unbroken, or in groups of three after a first of one to three.
    const bool inThrees = runs.front() <= 3 && std::all_of(runs.begin() + 1, runs.end(), [](std::size_t n) {
        return n == 3;
    });
    // Broken at a few blanks, as text recognition breaks a long number: runs
    // of 8 digits or more, not all of one length (as a list of numbers is).
    const bool broken = std::all_of(runs.begin(), runs.end(), [](std::size_t n) { return n >= kShortestBrokenRun; }) &&
                        std::adjacent_find(runs.begin(), runs.end(), std::not_equal_to<>()) != runs.end();
    if (runs.size() > 1 && !inThrees && !broken) return {};
    return {{0, candidate.size()}};
}

}  // namespace dravel
