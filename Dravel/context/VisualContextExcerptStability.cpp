#include "Dravel/context/VisualContextExcerptStability.h"

#include "Platform/foundation/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dravel {

namespace text = platform::text;

namespace {

constexpr std::size_t kMaximumUnmatchedLines = 40;
constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max();

struct Line {
    std::vector<std::string> words;
    std::vector<char32_t> scalars;  // the words joined by single spaces
    std::string key;                // the same as UTF-8, for exact matching
};

bool isLineBreakCharacter(std::string_view character) { return text::isLineBreakScalar(text::firstScalar(character)); }

std::vector<Line> linesIn(std::string_view s) {
    std::vector<Line> out;
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    text::GraphemeWalker walker(s);
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t next = walker.next(at);
        if (isLineBreakCharacter(s.substr(at, next - at))) {
            if (at > start) pieces.push_back(s.substr(start, at - start));
            start = next;
        }
        at = next;
    }
    if (start < s.size()) pieces.push_back(s.substr(start));

    for (std::string_view piece : pieces) {
        const std::string lower = text::lowercased(piece);
        Line line;
        std::string token;
        std::size_t letters = 0;
        auto flush = [&] {
            if (letters >= 2) line.words.push_back(token);
            token.clear();
            letters = 0;
        };
        for (std::string_view character : text::graphemes(lower)) {
            const char32_t first = text::firstScalar(character);
            if (text::isWhiteSpaceScalar(first)) {
                flush();
            } else if (!text::contains(text::CharacterSet::decimalDigits, first)) {
                token.append(character);
                if (text::isAlphabeticScalar(first)) ++letters;
            }
        }
        flush();
        if (line.words.empty()) continue;
        for (std::size_t i = 0; i < line.words.size(); ++i) {
            if (i > 0) line.key.push_back(' ');
            line.key += line.words[i];
        }
        line.scalars = text::scalars(line.key);
        out.push_back(std::move(line));
    }
    return out;
}

bool isIdeographCharacter(std::string_view character) {
    const char32_t first = text::firstScalar(character);
    return u_hasBinaryProperty(static_cast<UChar32>(first), UCHAR_IDEOGRAPHIC) || (first >= 0x3040 && first <= 0x30FF);
}

bool isSubstantial(const Line& line) {
    std::size_t characters = line.words.size() - 1;
    std::size_t words = 0;
    for (const std::string& word : line.words) {
        const auto all = text::graphemes(word);
        const auto ideographs = static_cast<std::size_t>(std::count_if(all.begin(), all.end(), isIdeographCharacter));
        characters += all.size() + ideographs;
        words += std::max<std::size_t>(1, ideographs);
    }
    return words >= 3 && characters >= 12;
}

// Levenshtein distance within the band |row - column| <= limit, or none when
// it exceeds the limit or the shared budget runs out. Every row's band is
// charged to the budget before the row is computed.
template <typename T>
std::optional<std::int64_t> boundedEditDistance(const std::vector<T>& a, const std::vector<T>& b, std::int64_t limit,
                                                std::int64_t& budget) {
    const auto n = static_cast<std::int64_t>(a.size());
    const auto m = static_cast<std::int64_t>(b.size());
    if (limit < 0 || std::abs(n - m) > limit) return std::nullopt;
    limit = std::min(limit, std::max(n, m));  // a wider band changes nothing
    const std::int64_t cap = limit + 1;
    std::vector<std::int64_t> previous(static_cast<std::size_t>(m + 1), cap);
    std::vector<std::int64_t> current(static_cast<std::size_t>(m + 1), cap);
    for (std::int64_t j = 0; j <= std::min(m, limit); ++j) previous[static_cast<std::size_t>(j)] = j;

    for (std::int64_t i = 1; i <= n; ++i) {
        const std::int64_t low = std::max<std::int64_t>(0, i - limit);
        const std::int64_t high = std::min(m, i + limit);
        budget -= high - low + 1;
        std::int64_t rowMinimum = cap;
        if (low > 0) current[static_cast<std::size_t>(low - 1)] = cap;
        for (std::int64_t j = low; j <= high; ++j) {
            const auto uj = static_cast<std::size_t>(j);
            std::int64_t value;
            if (j == 0) {
                value = i;
            } else {
                const std::int64_t substitution =
                    previous[uj - 1] + (a[static_cast<std::size_t>(i - 1)] == b[uj - 1] ? 0 : 1);
                const std::int64_t deletion = previous[uj] + 1;
                const std::int64_t insertion = (j - 1 >= low ? current[uj - 1] : cap) + 1;
                value = std::min({substitution, deletion, insertion});
            }
            value = std::min(value, cap);
            current[uj] = value;
            rowMinimum = std::min(rowMinimum, value);
        }
        if (high + 1 <= m) current[static_cast<std::size_t>(high + 1)] = cap;
        if (rowMinimum > limit || budget < 0) return std::nullopt;
        std::swap(previous, current);
    }
    const std::int64_t distance = previous[static_cast<std::size_t>(m)];
    if (distance > limit) return std::nullopt;
    return distance;
}

bool isPrefix(const std::vector<char32_t>& shorter, const std::vector<char32_t>& longer) {
    return shorter.size() <= longer.size() && std::equal(shorter.begin(), shorter.end(), longer.begin());
}

// The added line gained one word, which made it substantial, and the word
// was not merely reflowed from the start of a neighbouring line.
bool isLineGrowth(const Line& added, const Line& partner, const std::vector<const Line*>& removedLines,
                  const std::vector<Line>& newLines) {
    if (added.words.size() != partner.words.size() + 1) return false;
    if (!std::equal(partner.words.begin(), partner.words.end(), added.words.begin())) return false;
    if (!isSubstantial(added) || isSubstantial(partner)) return false;
    const std::string& extra = added.words.back();
    for (const Line* removed : removedLines) {
        if (removed->words == partner.words || removed->words.front() != extra) continue;
        if (removed->words.size() == 1) return false;
        const std::vector<std::string> rest(removed->words.begin() + 1, removed->words.end());
        for (const Line& line : newLines)
            if (line.words == rest) return false;
    }
    return true;
}

}  // namespace

bool VisualContextExcerptStability::isMeaningfulChange(std::string_view from, std::string_view to,
                                                       std::int64_t operationBudget) {
    if (from == to) return false;
    const std::vector<Line> oldLines = linesIn(from);
    const std::vector<Line> newLines = linesIn(to);
    if (oldLines.empty()) return !newLines.empty();

    // Exact matching: each new line takes the first old line left with the
    // same words.
    std::unordered_map<std::string, std::deque<std::size_t>> oldByKey;
    for (std::size_t i = 0; i < oldLines.size(); ++i) oldByKey[oldLines[i].key].push_back(i);
    std::vector<bool> oldTaken(oldLines.size(), false);
    std::vector<const Line*> added;
    for (const Line& line : newLines) {
        auto found = oldByKey.find(line.key);
        if (found == oldByKey.end() || found->second.empty()) {
            added.push_back(&line);
            continue;
        }
        oldTaken[found->second.front()] = true;
        found->second.pop_front();
    }
    std::vector<const Line*> removed;
    for (std::size_t i = 0; i < oldLines.size(); ++i)
        if (!oldTaken[i]) removed.push_back(&oldLines[i]);
    if (removed.size() > kMaximumUnmatchedLines || added.size() > kMaximumUnmatchedLines) return true;

    std::int64_t budget = operationBudget;
    std::int64_t matchedDistance = 0;
    std::vector<const Line*> leftover;
    std::vector<const Line*> unpaired = removed;
    for (const Line* line : added) {
        std::optional<std::size_t> best;
        std::int64_t limit = kUnlimited;
        for (std::size_t k = 0; k < unpaired.size(); ++k) {
            const Line& old = *unpaired[k];
            const auto longer = static_cast<std::int64_t>(std::max(line->scalars.size(), old.scalars.size()));
            const auto shorter = static_cast<std::int64_t>(std::min(line->scalars.size(), old.scalars.size()));
            const std::int64_t difference = longer - shorter;
            const bool prefix = line->scalars.size() <= old.scalars.size() ? isPrefix(line->scalars, old.scalars)
                                                                           : isPrefix(old.scalars, line->scalars);
            const bool acceptable = shorter < 12 ? difference <= 3 : difference <= shorter / 4;
            const std::int64_t belowLimit = limit == kUnlimited ? kUnlimited : limit - 1;
            if (prefix && acceptable) {
                if (difference < limit) {
                    best = k;
                    limit = difference;
                }
            } else {
                const std::int64_t tolerance = longer < 10 ? 2 : longer / 5;
                if (auto d = boundedEditDistance(line->scalars, old.scalars, std::min(belowLimit, tolerance), budget)) {
                    best = k;
                    limit = *d;
                } else if (tolerance < std::min(belowLimit, longer) && line->words.size() >= 2 &&
                           old.words.size() >= 2 && boundedEditDistance(line->words, old.words, 1, budget)) {
                    if (auto wide =
                            boundedEditDistance(line->scalars, old.scalars, std::min(belowLimit, longer), budget)) {
                        best = k;
                        limit = *wide;
                    }
                }
            }
            if (budget < 0) return true;
        }
        if (!best) {
            leftover.push_back(line);
            continue;
        }
        if (isLineGrowth(*line, *unpaired[*best], removed, newLines)) return true;
        unpaired.erase(unpaired.begin() + static_cast<std::ptrdiff_t>(*best));
        matchedDistance += limit;
    }
    leftover.insert(leftover.end(), unpaired.begin(), unpaired.end());

    for (const Line* line : leftover)
        if (isSubstantial(*line)) return true;
    std::int64_t total = matchedDistance;
    for (const Line* line : leftover) total += static_cast<std::int64_t>(line->scalars.size());
    const auto oldCharacters = static_cast<std::int64_t>(text::graphemeCount(from));
    const std::int64_t threshold = oldCharacters < 800 ? 40 : oldCharacters / 20;
    return total > threshold;
}

}  // namespace dravel
