#include "Dravel/context/OCRTextHygiene.h"

#include "Dravel/prompt/PromptContextSanitizer.h"
#include "Platform/foundation/Regex.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <cmath>

namespace dravel {

namespace text = platform::text;

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool isLetterCharacter(std::string_view character) { return text::isAlphabeticScalar(text::firstScalar(character)); }
bool isNumberCharacter(std::string_view character) { return text::isNumericScalar(text::firstScalar(character)); }
bool isWhitespaceCharacter(std::string_view character) {
    return text::isWhiteSpaceScalar(text::firstScalar(character));
}

bool isLowercaseCharacter(std::string_view character) {
    std::size_t offset = 0;
    const char32_t first = text::decodeNext(character, offset);
    if (offset == character.size()) return text::isLowercaseScalar(first);
    return text::lowercased(character) == character && text::uppercased(character) != character;
}

// The characters (grapheme clusters) of a text.
std::vector<std::string_view> characters(std::string_view s) { return text::graphemes(s); }

// The words of a text split at white-space characters, empty ones left out.
std::vector<std::vector<std::string_view>> wordsAsCharacters(std::string_view s) {
    std::vector<std::vector<std::string_view>> words(1);
    for (std::string_view character : characters(s)) {
        if (isWhitespaceCharacter(character)) {
            if (!words.back().empty()) words.emplace_back();
        } else {
            words.back().push_back(character);
        }
    }
    if (words.back().empty()) words.pop_back();
    return words;
}

// Substring search under which canonically equivalent texts match; both
// arguments are in canonical composition already.
bool containsComposed(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

const platform::Regex& whitespaceRun() {
    static const platform::Regex regex = *platform::Regex::compile("\\s+");
    return regex;
}

template <typename Keep>
std::vector<OCRLine> keeping(std::vector<OCRLine> lines, Keep keep) {
    std::erase_if(lines, [&](const OCRLine& line) { return !keep(line); });
    return lines;
}

}  // namespace

const std::unordered_set<char32_t>& OCRTextHygiene::allowedSymbols() {
    static const std::unordered_set<char32_t> symbols{
        U'.', U',', U'!', U'?', U';', U':', U'\'', U'"', U'(', U')', U'[', U']', U'{', U'}', U'-',  U'/',
        U'&', U'%', U'$', U'#', U'@', U'*', U'+',  U'=', U'<', U'>', U'`', U'~', U'_', U'|', U'\\',
    };
    return symbols;
}

std::vector<OCRLine> OCRTextHygiene::filteringLowConfidence(std::vector<OCRLine> lines, float minimumConfidence) {
    // A NaN confidence fails the comparison and is dropped.
    return keeping(std::move(lines), [&](const OCRLine& line) { return line.confidence >= minimumConfidence; });
}

std::vector<OCRLine> OCRTextHygiene::removingReplacementCharacters(std::vector<OCRLine> lines) {
    return keeping(std::move(lines), [](const OCRLine& line) {
        for (std::size_t offset = 0; offset < line.text.size();)
            if (text::decodeNext(line.text, offset) == kReplacementCharacter) return false;
        return true;
    });
}

std::vector<OCRLine> OCRTextHygiene::removingSymbolNoise(std::vector<OCRLine> lines, double maximumNoiseRatio) {
    const auto& allowed = allowedSymbols();
    return keeping(std::move(lines), [&](const OCRLine& line) {
        const auto all = characters(line.text);
        if (all.empty()) return true;
        std::size_t noise = 0;
        for (std::string_view character : all) {
            if (character == " ") continue;
            if (character.size() == 1 && allowed.contains(static_cast<unsigned char>(character[0]))) continue;
            if (!text::allScalars(character, text::CharacterSet::alphanumerics)) ++noise;
        }
        return static_cast<double>(noise) / static_cast<double>(all.size()) <= maximumNoiseRatio;
    });
}

namespace {

bool isConfused(const std::vector<std::string_view>& word) {
    // Whether a letter follows position i, for every i.
    std::vector<bool> letterAfter(word.size() + 1, false);
    for (std::size_t i = word.size(); i-- > 0;) letterAfter[i] = letterAfter[i + 1] || isLetterCharacter(word[i]);
    bool lowerBefore = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lowerBefore && isNumberCharacter(word[i]) && letterAfter[i + 1]) return true;
        lowerBefore = lowerBefore || isLowercaseCharacter(word[i]);
    }
    return false;
}

}  // namespace

bool OCRTextHygiene::hasDigitLetterConfusion(std::string_view word) {
    for (const auto& piece : wordsAsCharacters(word))
        if (isConfused(piece)) return true;
    return false;
}

std::vector<OCRLine> OCRTextHygiene::removingDigitLetterConfusion(std::vector<OCRLine> lines) {
    return keeping(std::move(lines), [](const OCRLine& line) { return !hasDigitLetterConfusion(line.text); });
}

double OCRTextHygiene::alphanumericRatio(std::string_view s) {
    std::size_t total = 0;
    std::size_t alphanumeric = 0;
    for (std::size_t offset = 0; offset < s.size();) {
        const char32_t scalar = text::decodeNext(s, offset);
        if (text::contains(text::CharacterSet::whitespacesAndNewlines, scalar)) continue;
        ++total;
        if (text::contains(text::CharacterSet::alphanumerics, scalar)) ++alphanumeric;
    }
    return total == 0 ? 0.0 : static_cast<double>(alphanumeric) / static_cast<double>(total);
}

std::vector<OCRLine> OCRTextHygiene::filteringLowAlphanumeric(std::vector<OCRLine> lines, double minimumRatio) {
    return keeping(std::move(lines), [&](const OCRLine& line) { return alphanumericRatio(line.text) >= minimumRatio; });
}

std::string OCRTextHygiene::fieldKey(std::string_view fieldText) {
    return text::normalizedNFC(PromptContextSanitizer::collapsingWhitespace(text::lowercased(fieldText)));
}

std::vector<OCRLine> OCRTextHygiene::removingFieldEcho(std::vector<OCRLine> lines, std::string_view fieldKey,
                                                       std::size_t minimumLength) {
    if (fieldKey.empty()) return lines;
    return keeping(std::move(lines), [&](const OCRLine& line) {
        const std::string collapsed = whitespaceRun().replaceAllLiteral(text::lowercased(line.text), " ");
        const std::string key = text::normalizedNFC(text::trimmingWhitespace(collapsed));
        if (text::graphemeCount(key) < minimumLength) return true;
        return !containsComposed(fieldKey, key);
    });
}

std::string OCRTextHygiene::cleanedText(const std::vector<OCRLine>& lines, std::string_view fieldText, int maxLines,
                                        int maxCharacters) {
    return cleanedTextWithFieldKey(lines, fieldKey(fieldText), maxLines, maxCharacters);
}

std::string OCRTextHygiene::cleanedTextWithFieldKey(const std::vector<OCRLine>& lines, std::string_view fieldKey,
                                                    int maxLines, int maxCharacters) {
    if (maxLines <= 0 || maxCharacters <= 0) return {};
    std::vector<OCRLine> kept = filteringLowConfidence(lines);
    kept = removingReplacementCharacters(std::move(kept));
    kept = removingSymbolNoise(std::move(kept));
    kept = removingDigitLetterConfusion(std::move(kept));
    kept = filteringLowAlphanumeric(std::move(kept));
    kept = removingFieldEcho(std::move(kept), fieldKey);

    std::string joined;
    int taken = 0;
    for (const OCRLine& line : kept) {
        if (taken == maxLines) break;
        const std::string_view trimmed = text::trimmingWhitespace(line.text);
        if (trimmed.empty()) continue;
        if (taken++ > 0) joined.push_back('\n');
        joined.append(trimmed);
    }
    return std::string(text::prefixGraphemes(joined, static_cast<std::size_t>(maxCharacters)));
}

std::vector<std::string_view> OCRTextHygiene::lines(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t at = s.find('\n'); at != std::string_view::npos; at = s.find('\n', at + 1)) {
        if (at > 0 && s[at - 1] == '\r') continue;  // "\r\n" is one character
        if (at > start) out.push_back(s.substr(start, at - start));
        start = at + 1;
    }
    if (start < s.size()) out.push_back(s.substr(start));
    return out;
}

std::string OCRTextHygiene::matchKey(std::string_view s) {
    const std::string lower = text::lowercased(s);
    std::string key;
    bool inRun = false;
    for (std::string_view character : characters(lower)) {
        if (isLetterCharacter(character) || isNumberCharacter(character)) {
            if (!inRun && !key.empty()) key.push_back(' ');
            key.append(character);
            inRun = true;
        } else {
            inRun = false;
        }
    }
    return text::normalizedNFC(key);
}

bool OCRTextHygiene::isNovelLine(std::string_view line, const std::unordered_set<std::string>& knownKeys,
                                 const std::vector<std::string>& fieldKeys) {
    const std::string key = matchKey(line);
    const auto keyCharacters = characters(key);
    const auto letters = std::count_if(keyCharacters.begin(), keyCharacters.end(),
                                       [](std::string_view c) { return isLetterCharacter(c); });
    if (letters < 4) return false;
    if (knownKeys.contains(key)) return false;
    // A trailing icon or bar read as "i", "l" or "1" on one pass only.
    std::string variant = key;
    const std::string_view last = keyCharacters.back();
    if (last == "i" || last == "l" || last == "1")
        variant = std::string(text::trimming(text::dropLastGraphemes(key, 1), text::CharacterSet::whitespaces));
    for (const std::string& fieldKey : fieldKeys)
        if (containsComposed(fieldKey, key) || containsComposed(fieldKey, variant)) return false;
    return true;
}

bool OCRTextHygiene::hasNovelLine(std::string_view candidate, std::string_view reference,
                                  const std::vector<std::string>& fieldTexts) {
    std::unordered_set<std::string> knownKeys;
    for (std::string_view line : lines(reference)) knownKeys.insert(matchKey(line));
    std::vector<std::string> fieldKeys;
    fieldKeys.reserve(fieldTexts.size());
    for (const std::string& fieldText : fieldTexts) fieldKeys.push_back(matchKey(fieldText));
    for (std::string_view line : lines(candidate))
        if (isNovelLine(line, knownKeys, fieldKeys)) return true;
    return false;
}

}  // namespace dravel
