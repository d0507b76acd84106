#include "Dravel/context/CardNumberShapes.h"

#include <algorithm>
#include <string>

namespace dravel {

namespace text = platform::text;
using text::ByteRange;

namespace {

constexpr std::size_t kShortestCard = 13;
constexpr std::size_t kLongestCard = 19;
constexpr std::size_t kShortestPrintedGroup = 4;
constexpr std::size_t kLongestShortSeparator = 3;
constexpr std::size_t kLongestSeparator = 8;

// The groups of a chain: runs of digits as written; or, reading look-alikes,
// whole words (runs of ASCII letters and digits) made of digits and letters
// taken for digits.
std::vector<ByteRange> groupsOf(std::string_view chain, bool readingLookAlikes) {
    std::vector<ByteRange> out;
    auto member = readingLookAlikes ? text::isASCIIAlphanumeric : text::isASCIIDigit;
    for (std::size_t i = 0; i < chain.size();) {
        if (!member(chain[i])) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < chain.size() && member(chain[i])) ++i;
        const ByteRange run{begin, i};
        const std::string_view word = run.of(chain);
        if (!readingLookAlikes || std::all_of(word.begin(), word.end(), [](char c) {
                return CardNumberShapes::digitReadAs(c) != 0;
            }))
            out.push_back(run);
    }
    return out;
}

// One to three characters, none of them a letter or a digit.
bool isShortSeparator(std::string_view gap) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < gap.size();) {
        const char32_t c = text::decodeNext(gap, at);
        if (++characters > kLongestShortSeparator) return false;
        if (text::isLetterScalar(c) || text::isNumericScalar(c)) return false;
    }
    return characters > 0;
}

// One to eight characters, over at most one line break.
bool isSeparator(std::string_view gap) {
    if (gap.empty() || std::count(gap.begin(), gap.end(), '\n') > 1) return false;
    return text::scalarCount(gap) <= kLongestSeparator;
}

void findCards(std::string_view chain, bool readingLookAlikes, CardNumberShapes::Spans& out) {
    const std::vector<ByteRange> groups = groupsOf(chain, readingLookAlikes);
    auto gapBefore = [&](std::size_t j) {
        return chain.substr(groups[j - 1].end, groups[j].begin - groups[j - 1].end);
    };
    std::string digits;
    for (std::size_t i = 0; i < groups.size();) {
        std::size_t best = groups.size();
        digits.clear();
        std::size_t writtenDigits = 0;
        std::size_t lineBreaks = 0;
        bool printed = true;  // short separators, groups of four or more but the last
        bool evenlyParted = true;  // one separator throughout
        std::string_view separator;
        for (std::size_t j = i; j < groups.size(); ++j) {
            if (j > i) {
                const std::string_view gap = gapBefore(j);
                if (!isShortSeparator(gap) || groups[j - 1].length() < kShortestPrintedGroup) printed = false;
                if (j == i + 1) {
                    separator = gap;
                    evenlyParted = isSeparator(gap);
                } else if (gap != separator) {
                    evenlyParted = false;
                }
                if (!printed && !evenlyParted) break;
                lineBreaks += static_cast<std::size_t>(std::count(gap.begin(), gap.end(), '\n'));
            }
            for (const char c : groups[j].of(chain)) {
                digits.push_back(CardNumberShapes::digitReadAs(c));
                writtenDigits += text::isASCIIDigit(c);
            }
            if (digits.size() > kLongestCard) break;
            if (digits.size() < kShortestCard || writtenDigits == 0 || !CardNumberShapes::passesLuhn(digits))
                continue;
            const bool issuer = CardNumberShapes::hasCardIssuerPrefix(digits);
            if (printed) {
                const bool alone = !readingLookAlikes && lineBreaks <= 1 &&
                                   (i == 0 || !isShortSeparator(gapBefore(i))) &&
                                   (j + 1 == groups.size() || !isShortSeparator(gapBefore(j + 1)));
                if (alone || issuer) best = j;
            }
            if (evenlyParted && j > i && issuer) best = j;
        }
        if (best == groups.size()) {
            ++i;
            continue;
        }
        out.push_back({groups[i].begin, groups[best].end});
        i = best + 1;
    }
}

}  // namespace

bool CardNumberShapes::passesLuhn(std::string_view s) {
    int sum = 0;
    bool doubled = false;
    for (auto it = s.rbegin(); it != s.rend(); ++it) {
        if (!text::isASCIIDigit(*it)) continue;
        int digit = *it - '0';
        if (doubled) digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
        sum += digit;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

bool CardNumberShapes::hasCardIssuerPrefix(std::string_view digits) {
    if (digits.size() < 4) return false;
    const char first = digits[0];
    if (first >= '3' && first <= '6') return true;
    if (first != '2') return false;
    int four = 0;
    for (const char c : digits.substr(0, 4)) four = four * 10 + (c - '0');
    return (four >= 2200 && four <= 2204) || (four >= 2221 && four <= 2720);
}

char CardNumberShapes::digitReadAs(char c) {
    if (text::isASCIIDigit(c)) return c;
    switch (c) {
        case 'O': case 'o': case 'D': case 'Q': return '0';
        case 'I': case 'l': case 'i': return '1';
        case 'Z': case 'z': return '2';
        case 'A': return '4';
        case 'S': case 's': return '5';
        case 'G': case 'b': return '6';
        case 'T': return '7';
        case 'B': return '8';
        case 'g': case 'q': return '9';
        default: return 0;
    }
}

CardNumberShapes::Spans CardNumberShapes::cardNumbers(std::string_view chain) {
    Spans out;
    findCards(chain, false, out);
    findCards(chain, true, out);
    std::sort(out.begin(), out.end(), [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
    Spans merged;
    for (const ByteRange& span : out) {
        if (!merged.empty() && span.begin <= merged.back().end) merged.back().end = std::max(merged.back().end, span.end);
        else merged.push_back(span);
    }
    return merged;
}

}  // namespace dravel
