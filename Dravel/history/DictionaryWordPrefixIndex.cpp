#include "Dravel/history/DictionaryWordPrefixIndex.h"

#include "Dravel/history/DictionaryLines.h"

#include "Dravel/base/ASCIICharacterTable.h"
#include "Dravel/base/TextHelpers.h"
#include "Dravel/base/WordBoundaryHelpers.h"
#include "Platform/foundation/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <numeric>

namespace dravel {

namespace text = platform::text;

namespace {

using dictionary_lines::parseSignedInteger;
using dictionary_lines::whitespaceFields;

// An upper-case letter: the Uppercase property, or a cased character that
// upper-casing leaves unchanged.
bool isUppercaseCharacter(std::string_view character) {
    auto scalars = text::scalars(character);
    if (scalars.size() == 1 && u_hasBinaryProperty(static_cast<UChar32>(scalars[0]), UCHAR_UPPERCASE)) return true;
    bool cased = std::any_of(scalars.begin(), scalars.end(),
                             [](char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED); });
    return cased && text::uppercased(character) == character;
}

std::string lower(std::string_view s, const std::optional<std::string>& locale) {
    return text::lowercased(s, locale ? std::string_view(*locale) : std::string_view());
}

}  // namespace

DictionaryWordPrefixIndex::DictionaryWordPrefixIndex(std::string_view dictionaryText, std::optional<std::string> locale,
                                                     const platform::CancellationToken& cancellation)
    : locale_(std::move(locale)) {
    constexpr std::size_t kItemsBetweenChecks = 256;
    std::size_t items = 0;
    const auto cancelled = [&] { return ++items % kItemsBetweenChecks == 0 && cancellation.isCancelled(); };
    std::vector<Candidate> parsed;
    std::size_t lineStart = 0;
    auto useLine = [&](std::string_view line) {
        if (line.empty()) return;
        auto fields = whitespaceFields(line, 2);
        if (fields.size() < 2) return;
        auto count = parseSignedInteger(fields[1]);
        if (!count || *count <= 0) return;
        for (auto character : text::graphemes(fields[0]))
            if (!isLetterCategoryCharacter(character)) return;
        parsed.push_back({std::string(fields[0]), *count});
    };
    // A line feed ends a line unless a carriage return precedes it: the two
    // form one character together.
    for (std::size_t i = 0; i < dictionaryText.size(); ++i) {
        if (dictionaryText[i] != '\n' || (i > 0 && dictionaryText[i - 1] == '\r')) continue;
        if (cancelled()) return;
        useLine(dictionaryText.substr(lineStart, i - lineStart));
        lineStart = i + 1;
    }
    if (lineStart < dictionaryText.size()) useLine(dictionaryText.substr(lineStart));

    std::vector<std::string> keys;
    keys.reserve(parsed.size());
    for (const auto& c : parsed) {
        if (cancelled()) return;
        keys.push_back(text::isASCII(c.word) ? c.word : text::normalizedNFC(c.word));
    }
    std::vector<std::size_t> order(parsed.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    words_.reserve(parsed.size());
    keys_.reserve(parsed.size());
    for (std::size_t i : order) {
        words_.push_back(std::move(parsed[i]));
        keys_.push_back(std::move(keys[i]));
    }
}

std::vector<WordPrefixIndex::Candidate> DictionaryWordPrefixIndex::candidates(std::string_view prefix) const {
    std::string lowered = lower(prefix, locale_);
    if (text::graphemeCount(lowered) < kMinimumFragmentLength) return {};
    if (!text::isASCII(lowered)) lowered = text::normalizedNFC(lowered);
    auto it = std::lower_bound(keys_.begin(), keys_.end(), lowered);
    std::vector<Candidate> collected;
    for (; it != keys_.end() && text::hasGraphemePrefix(*it, lowered); ++it) {
        if (collected.size() >= kMaximumMatchingWords) return {};
        if (*it == lowered) continue;
        collected.push_back(words_[static_cast<std::size_t>(it - keys_.begin())]);
    }
    // Already in word order; a stable sort keeps it among equal frequencies.
    std::stable_sort(collected.begin(), collected.end(),
                     [](const Candidate& a, const Candidate& b) { return a.frequency > b.frequency; });
    if (collected.size() > kMaximumCandidates) collected.resize(kMaximumCandidates);
    return collected;
}

std::set<std::string> DictionaryWordPrefixIndex::gatherContextWords(std::string_view precedingText,
                                                                    std::string_view trailingText,
                                                                    std::string_view extraText) {
    std::string_view before = text::suffixGraphemes(precedingText, kPrecedingContextLength);
    if (auto fragment = trailingWordFragment(before))
        before = text::dropLastGraphemes(before, text::graphemeCount(*fragment));
    std::string joined;
    joined.reserve(before.size() + 2 + kTrailingContextLength + kExtraContextLength);
    joined.append(before);
    joined.push_back(' ');
    joined.append(text::prefixGraphemes(trailingText, kTrailingContextLength));
    joined.push_back(' ');
    joined.append(text::prefixGraphemes(extraText, kExtraContextLength));

    // Words are runs of letters, apostrophes and hyphens that start and end
    // with a letter. One walk over the characters, in place.
    static const ASCIICharacterTable isLetter(isLetterCategoryCharacter);
    static const ASCIICharacterTable isWordJoiner([](std::string_view character) {
        const char32_t c = text::firstScalar(character);
        return (c == U'\'' || c == U'\u2019' || c == U'-') && text::scalarCount(character) == 1;
    });
    std::set<std::string> words;
    const std::string_view all = joined;
    text::GraphemeWalker walker(all);
    std::size_t runStart = 0;
    std::size_t runEnd = 0;
    bool inRun = false;
    bool startsWithLetter = false;
    bool endsWithLetter = false;
    auto flush = [&] {
        if (inRun && startsWithLetter && endsWithLetter)
            words.insert(std::string(all.substr(runStart, runEnd - runStart)));
        inRun = false;
    };
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t after = walker.next(at);
        const std::string_view character = all.substr(at, after - at);
        const bool letter = isLetter(character);
        if (letter || isWordJoiner(character)) {
            if (!inRun) {
                inRun = true;
                runStart = at;
                startsWithLetter = letter;
            }
            endsWithLetter = letter;
            runEnd = after;
        } else {
            flush();
        }
        at = after;
    }
    flush();
    return words;
}

std::optional<std::string> DictionaryWordPrefixIndex::completion(std::string_view fragment,
                                                                 const std::set<std::string>& contextWords,
                                                                 const std::vector<Candidate>& candidates,
                                                                 const std::optional<std::string>& locale) {
    auto fragmentCharacters = text::graphemes(fragment);
    std::size_t n = fragmentCharacters.size();
    if (n < kMinimumFragmentLength) return std::nullopt;
    for (auto character : fragmentCharacters)
        if (!isLetterCategoryCharacter(character)) return std::nullopt;
    std::string loweredFragment = lower(fragment, locale);

    std::vector<const std::string*> matching;
    std::set<std::string> distinct;
    for (const auto& word : contextWords) {
        if (text::graphemeCount(word) <= n) continue;
        std::string lowered = lower(word, locale);
        if (!text::hasGraphemePrefix(lowered, loweredFragment)) continue;
        matching.push_back(&word);
        distinct.insert(std::move(lowered));
    }

    std::string completionWord;
    if (distinct.size() == 1) {
        auto order = [](const std::string* a, const std::string* b) {
            return text::normalizedNFC(*a) < text::normalizedNFC(*b);
        };
        completionWord = **std::min_element(matching.begin(), matching.end(), order);
    } else if (!distinct.empty()) {
        return std::nullopt;
    } else if (candidates.empty()) {
        return std::nullopt;
    } else if (candidates.size() == 1 ||
               static_cast<double>(candidates[0].frequency) >= kDominance * static_cast<double>(candidates[1].frequency)) {
        completionWord = candidates[0].word;
    } else {
        return std::nullopt;
    }

    if (text::graphemeCount(completionWord) <= n) return std::nullopt;
    if (lower(text::prefixGraphemes(completionWord, n), locale) != loweredFragment) return std::nullopt;
    std::string rest(text::dropFirstGraphemes(completionWord, n));
    bool allUpper = std::all_of(fragmentCharacters.begin(), fragmentCharacters.end(),
                                [](std::string_view c) { return isUppercaseCharacter(c); });
    if (allUpper) return text::uppercased(rest, locale ? std::string_view(*locale) : std::string_view());
    return rest;
}

}  // namespace dravel
