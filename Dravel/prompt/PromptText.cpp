#include "Dravel/prompt/PromptText.h"

#include "Dravel/base/ASCIICharacterTable.h"
#include "Dravel/base/TextHelpers.h"
#include "Platform/foundation/Text.h"

#include <unicode/uchar.h>

#include <cstdint>

namespace dravel::prompt_text {

namespace text = platform::text;

unsigned generalCategoryMask(char32_t c) { return U_GET_GC_MASK(static_cast<UChar32>(c)); }
bool isControlScalar(char32_t c) { return (generalCategoryMask(c) & U_GC_CC_MASK) != 0; }
bool isFormatScalar(char32_t c) { return (generalCategoryMask(c) & U_GC_CF_MASK) != 0; }
bool isRegexSpaceScalar(char32_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || (generalCategoryMask(c) & U_GC_Z_MASK) != 0;
}

bool isPunctuation(std::string_view ch) {
    return !ch.empty() && text::contains(text::CharacterSet::punctuationCharacters, text::firstScalar(ch));
}
bool isSymbol(std::string_view ch) {
    return !ch.empty() && text::contains(text::CharacterSet::symbols, text::firstScalar(ch));
}
bool isUppercase(std::string_view ch) { return !ch.empty() && text::isUppercaseScalar(text::firstScalar(ch)); }
bool isLowercase(std::string_view ch) { return !ch.empty() && text::isLowercaseScalar(text::firstScalar(ch)); }

std::optional<std::string_view> firstCharacter(std::string_view s) {
    if (s.empty()) return std::nullopt;
    return text::firstGrapheme(s);
}

std::optional<std::string_view> lastCharacter(std::string_view s) {
    if (s.empty()) return std::nullopt;
    return text::lastGrapheme(s);
}

std::vector<std::string_view> whitespaceWords(std::string_view s, std::optional<std::size_t> maxSplits) {
    std::vector<std::string_view> words;
    if (s.empty()) return words;
    if (maxSplits && *maxSplits == 0) {
        words.push_back(s);
        return words;
    }
    static const ASCIICharacterTable isWhitespace(isWhitespaceCharacter);
    text::GraphemeWalker walker(s);
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < s.size()) {
        const std::size_t after = walker.next(at);
        if (isWhitespace(s.substr(at, after - at))) {
            const bool appended = at > start;
            if (appended) words.push_back(s.substr(start, at - start));
            start = after;
            at = after;
            if (appended && maxSplits && words.size() == *maxSplits) break;
            continue;
        }
        at = after;
    }
    if (start < s.size()) words.push_back(s.substr(start));
    return words;
}

std::vector<std::string_view> letterWords(std::string_view s) {
    std::vector<std::string_view> words;
    text::GraphemeWalker walker(s);
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < s.size()) {
        const std::size_t after = walker.next(at);
        const std::string_view ch = s.substr(at, after - at);
        const bool inWord = isLetterOrNumberCharacter(ch) || ch == "'";
        if (!inWord) {
            if (at > start) words.push_back(s.substr(start, at - start));
            start = after;
        }
        at = after;
    }
    if (start < s.size()) words.push_back(s.substr(start));
    return words;
}

namespace {

bool isASCIIBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One word start in this many is an anchor.
constexpr std::uint32_t kWordAnchorSpacing = 32;

bool isAnchorWord(std::string_view word) {
    std::uint32_t hash = 2166136261u;  // FNV-1a over the word's first 32 bytes
    for (std::size_t k = 0; k < word.size() && k < 32 && !isASCIIBlank(word[k]); ++k) {
        hash = (hash ^ static_cast<unsigned char>(word[k])) * 16777619u;
    }
    return hash % kWordAnchorSpacing == 0;
}

}  // namespace

std::string_view fromFirstAnchor(std::string_view s, std::size_t searchBytes) {
    const std::size_t end = std::min(s.size(), searchBytes);
    std::optional<std::size_t> wordAnchor;
    std::optional<std::size_t> sentenceAnchor;
    // Position 0 is never an anchor: what precedes it is not known.
    for (std::size_t p = 1; p < end; ++p) {
        const char before = s[p - 1];
        if (isASCIIBlank(s[p]) || !isASCIIBlank(before)) continue;
        if (before == '\n' || before == '\r') return s.substr(p);
        if (!wordAnchor && isAnchorWord(s.substr(p))) wordAnchor = p;
        if (!sentenceAnchor && p >= 2 && (s[p - 2] == '.' || s[p - 2] == '!' || s[p - 2] == '?')) sentenceAnchor = p;
    }
    if (wordAnchor) return s.substr(*wordAnchor);
    return sentenceAnchor ? s.substr(*sentenceAnchor) : s;
}

void removeFirstCharacters(std::string& s, std::size_t n) {
    s.erase(0, s.size() - text::dropFirstGraphemes(s, n).size());
}

void removeLastCharacter(std::string& s) {
    if (s.empty()) return;
    text::GraphemeWalker walker(s);
    s.resize(walker.previous(s.size()));
}

void removeLastScalar(std::string& s) {
    if (s.empty()) return;
    std::size_t offset = s.size();
    text::decodePrevious(s, offset);
    s.resize(offset);
}

std::string_view leadingScalarRun(std::string_view s, bool (*inSet)(char32_t)) {
    return s.substr(0, s.size() - text::trimmingStart(s, inSet).size());
}

}  // namespace dravel::prompt_text
