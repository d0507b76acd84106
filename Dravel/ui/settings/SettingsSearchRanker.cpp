#include "Dravel/ui/settings/SettingsSearchRanker.h"

#include "Platform/foundation/Text.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace dravel {

namespace text = platform::text;

namespace {

void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool isMark(char32_t c) { return text::contains(text::CharacterSet::letters, c) && !text::isLetterScalar(c); }

bool isWordScalar(char32_t c) { return text::contains(text::CharacterSet::alphanumerics, c) && !isMark(c); }

bool isASCII(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::size_t characterCount(std::string_view s) { return isASCII(s) ? s.size() : text::graphemeCount(s); }

// Turkish and Azerbaijani lower-case "I" to a dotless "ı"; every other
// locale lower-cases ASCII letters as ASCII does.
bool lowercasesASCIIAlike(std::string_view text, std::string_view locale) {
    const std::string_view language = locale.substr(0, locale.find_first_of("_-@."));
    return (language != "tr" && language != "az") || text.find('I') == std::string_view::npos;
}

}  // namespace

std::string SettingsSearchQuery::trimmedText() const { return std::string(text::trimmingWhitespace(text)); }

std::string SettingsSearchRanker::fold(std::string_view input, std::string_view locale) {
    if (isASCII(input) && lowercasesASCIIAlike(input, locale)) return text::asciiLowercased(input);
    // The locale's own case rules first, then case folding for the rest.
    const std::string decomposed = text::normalizedNFD(text::caseFolded(text::lowercased(input, locale)));
    std::string stripped;
    stripped.reserve(decomposed.size());
    for (char32_t c : text::scalars(decomposed))
        if (!isMark(c)) appendUTF8(stripped, c);
    return text::lowercased(text::normalizedNFC(stripped), locale);
}

std::vector<std::string> SettingsSearchRanker::words(std::string_view folded) {
    std::vector<std::string> out;
    std::string current;
    if (isASCII(folded)) {
        for (char c : folded) {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                current.push_back(c);
            } else if (!current.empty()) {
                out.push_back(std::move(current));
                current.clear();
            }
        }
    } else {
        for (char32_t c : text::scalars(folded)) {
            if (isWordScalar(c) || isMark(c)) {
                appendUTF8(current, c);
            } else if (!current.empty()) {
                out.push_back(std::move(current));
                current.clear();
            }
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

SettingsSearchRanker::FoldedField SettingsSearchRanker::foldedField(std::string_view input, std::string_view locale) {
    FoldedField field;
    field.text = fold(input, locale);
    field.words = words(field.text);
    return field;
}

const SettingsSearchRanker::FoldedEntry& SettingsSearchRanker::foldedEntry(SettingsItem item, std::string_view locale,
                                                                          const Wording* wording) {
    // The catalogue is fixed at build time, so its folded text changes only
    // with the locale and the wording: folded on first use and again for
    // another locale or table.
    static std::vector<FoldedEntry> entries;
    static std::string foldedLocale;
    static std::size_t foldedWording = 0;
    const std::size_t fingerprint = wording ? wording->fingerprint() : 0;
    if (entries.empty() || foldedLocale != locale || foldedWording != fingerprint) {
        auto fieldShown = [&](std::string_view text) {
            return foldedField(wording ? wording->reworded(text) : std::string(text), locale);
        };
        entries.clear();
        entries.reserve(kSettingsItemCount);
        for (SettingsItem i : allSettingsItems()) {
            FoldedEntry e;
            e.title = fieldShown(title(i));
            for (auto k : keywords(i)) e.keywords.push_back(fieldShown(k));
            e.categoryTitle = fieldShown(title(category(i)));
            e.description = fieldShown(description(i));
            entries.push_back(std::move(e));
        }
        foldedLocale.assign(locale);
        foldedWording = fingerprint;
    }
    return entries[static_cast<std::size_t>(item)];
}

std::vector<std::string> SettingsSearchRanker::tokens(std::string_view query, std::string_view locale) {
    std::vector<std::string> out;
    const std::string_view trimmed = text::trimmingWhitespace(query);
    std::size_t i = 0, pieces = 0;
    while (i < trimmed.size() && pieces < maxTokens) {
        // Skip white space, then take the run up to the next.
        std::size_t start = i;
        while (start < trimmed.size()) {
            std::size_t next = start;
            if (!text::isWhiteSpaceScalar(text::decodeNext(trimmed, next))) break;
            start = next;
        }
        std::size_t end = start;
        while (end < trimmed.size()) {
            std::size_t next = end;
            if (text::isWhiteSpaceScalar(text::decodeNext(trimmed, next))) break;
            end = next;
        }
        if (end > start) {
            ++pieces;
            std::string folded = fold(trimmed.substr(start, end - start), locale);
            if (!folded.empty()) out.push_back(std::move(folded));
        }
        i = end;
    }
    return out;
}

bool SettingsSearchRanker::isSubsequence(std::string_view needle, std::string_view haystack) {
    if (isASCII(needle) && isASCII(haystack)) {
        std::size_t h = 0;
        for (char c : needle) {
            while (h < haystack.size() && haystack[h] != c) ++h;
            if (h == haystack.size()) return false;
            ++h;
        }
        return true;
    }
    const auto n = text::scalars(needle), hs = text::scalars(haystack);
    std::size_t h = 0;
    for (char32_t c : n) {
        while (h < hs.size() && hs[h] != c) ++h;
        if (h == hs.size()) return false;
        ++h;
    }
    return true;
}

std::optional<double> SettingsSearchRanker::fieldScore(std::string_view token, const FoldedField& field,
                                                       const FieldWeights& weights) {
    const std::string_view f = field.text;
    if (f.empty()) return std::nullopt;
    if (token == f) return weights.exact;
    if (f.starts_with(token)) return weights.prefix;
    const std::size_t tokenLength = characterCount(token);
    if (tokenLength >= 4 && characterCount(f) >= 4 && token.starts_with(f)) return weights.prefix;
    for (const auto& word : field.words) {
        if (std::string_view(word).starts_with(token)) return weights.wordPrefix;
        if (tokenLength >= 4 && characterCount(word) >= 4 && token.starts_with(word)) return weights.wordPrefix;
    }
    if (f.find(token) != std::string_view::npos) return weights.contains;
    if (weights.fuzzy && tokenLength >= 3 && isSubsequence(token, f)) return weights.fuzzy;
    return std::nullopt;
}

std::optional<double> SettingsSearchRanker::score(SettingsItem item, std::span<const std::string> tokens,
                                                  std::string_view joinedQuery, std::string_view locale,
                                                  const Wording* wording) {
    const FoldedEntry& e = foldedEntry(item, locale, wording);
    double total = 0;
    std::size_t titleBest = 0;
    for (const auto& token : tokens) {
        double best = 0;
        bool fromTitle = false;
        if (auto s = fieldScore(token, e.title, titleWeights)) {
            best = *s;
            fromTitle = true;
        }
        for (const auto& keyword : e.keywords) {
            if (auto s = fieldScore(token, keyword, keywordWeights); s && *s > best) {
                best = *s;
                fromTitle = false;
            }
        }
        if (auto s = fieldScore(token, e.categoryTitle, categoryWeights); s && *s > best) {
            best = *s;
            fromTitle = false;
        }
        if (auto s = fieldScore(token, e.description, descriptionWeights); s && *s > best) {
            total += *s;
            continue;
        }
        if (best == 0) return std::nullopt;
        total += best;
        if (fromTitle) ++titleBest;
    }
    if (titleBest == tokens.size()) total += allInTitleBonus;
    if (e.title.text == joinedQuery) total += wholeTitleBonus;
    return total;
}

std::vector<SettingsSearchRanker::Match> SettingsSearchRanker::rankedMatches(std::string_view query,
                                                                            std::span<const SettingsItem> items,
                                                                            std::string_view locale,
                                                                            const Wording* wording) {
    std::vector<Match> matches;
    const auto toks = tokens(query, locale);
    if (toks.empty()) return matches;
    std::string joined;
    for (const auto& t : toks) {
        if (!joined.empty()) joined.push_back(' ');
        joined += t;
    }
    matches.reserve(items.size());
    for (SettingsItem item : items)
        if (auto s = score(item, toks, joined, locale, wording)) matches.push_back({item, *s});
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.score > b.score; });
    return matches;
}

std::vector<SettingsItem> SettingsSearchRanker::rankedItems(std::string_view query, std::span<const SettingsItem> items,
                                                            std::string_view locale, const Wording* wording) {
    std::vector<SettingsItem> out;
    for (const auto& m : rankedMatches(query, items, locale, wording)) out.push_back(m.item);
    return out;
}

}  // namespace dravel
