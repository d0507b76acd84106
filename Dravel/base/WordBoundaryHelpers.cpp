#include "Dravel/base/WordBoundaryHelpers.h"

#include "Dravel/base/TextHelpers.h"
#include "Platform/foundation/Text.h"

#include <array>

namespace dravel {
namespace {

namespace text = platform::text;

// True when the character is exactly the one scalar `c`.
bool isSingleScalar(std::string_view character, char32_t c) {
    if (character.empty()) return false;
    std::size_t offset = 0;
    return text::decodeNext(character, offset) == c && offset == character.size();
}

template <std::size_t N>
bool isOneOf(std::string_view character, const std::array<char32_t, N>& set) {
    if (character.empty()) return false;
    std::size_t offset = 0;
    char32_t c = text::decodeNext(character, offset);
    if (offset != character.size()) return false;
    for (char32_t member : set)
        if (member == c) return true;
    return false;
}

// Built once, on first use; a constant table is thread-safe by construction.
const std::array<char32_t, 8>& wordJoiners() {
    static constexpr std::array<char32_t, 8> joiners{U':', U'@', U'.', U'/', U'-', U'_', U'\'', U'\u2019'};
    return joiners;
}

constexpr std::array<char32_t, 7> kOpeningMarks{U'(', U'"', U'\'', U'\u201C', U'\u2018', U'\u00AB', U'\u2039'};
constexpr std::array<char32_t, 5> kCompletionPunctuation{U',', U';', U':', U'!', U'?'};

// The character starting at byte `offset`.
std::string_view characterAt(std::string_view s, std::size_t offset) {
    if (offset >= s.size()) return {};
    // Past the first scalar, then on to the end of its cluster.
    std::size_t end = offset;
    (void)text::decodeNext(s, end);
    end = text::graphemeBoundaryAtOrAfter(s, end);
    return s.substr(offset, end - offset);
}

bool inUnspacedScript(char32_t c) {
    return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x20000 && c <= 0x3134F);
}

bool isRejectedScalar(char32_t c) {
    if (c <= 0x1F) return c != 0x0A;
    return (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x180E || c == 0x200B || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || c == 0xFFFD || (c >= 0xE0000 && c <= 0xE007F);
}

bool isInvisibleAllowedScalar(char32_t c) {
    return text::contains(text::CharacterSet::whitespacesAndNewlines, c) || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0x200C && c <= 0x200F) || c == 0x061C || (c >= 0xE0100 && c <= 0xE01EF);
}

bool isTagDigitOrSmallLetter(char32_t c) {
    return (c >= 0xE0030 && c <= 0xE0039) || (c >= 0xE0061 && c <= 0xE007A);
}

}  // namespace

bool isCaretInsideWord(std::string_view precedingText, std::string_view trailingText) {
    if (precedingText.empty()) return false;
    if (!isLetterOrNumberCharacter(text::lastGrapheme(precedingText))) return false;
    if (trailingText.empty()) return false;
    std::string_view first = text::firstGrapheme(trailingText);
    if (isLetterOrNumberCharacter(first)) return true;
    if (isOneOf(first, wordJoiners())) {
        std::string_view next = characterAt(trailingText, first.size());
        return isLetterOrNumberCharacter(next);
    }
    return false;
}

std::optional<std::string> trailingWordFragment(std::string_view s) {
    // The token after the last white-space character.
    std::size_t tokenStart = s.size();
    while (tokenStart > 0) {
        std::size_t previous = text::graphemeBoundaryAtOrBefore(s, tokenStart - 1);
        if (isWhitespaceCharacter(s.substr(previous, tokenStart - previous))) break;
        tokenStart = previous;
    }
    std::string_view token = s.substr(tokenStart);

    std::size_t offset = 0;
    while (offset < token.size()) {
        std::string_view character = characterAt(token, offset);
        if (!isOneOf(character, kOpeningMarks)) break;
        offset += character.size();
    }
    std::string_view rest = token.substr(offset);
    if (rest.empty() || !isLetterCharacter(characterAt(rest, 0))) return std::nullopt;

    for (std::size_t at = 0; at < rest.size();) {
        std::string_view character = characterAt(rest, at);
        bool allowed = isLetterCharacter(character) || isSingleScalar(character, U'\'') ||
                       isSingleScalar(character, U'\u2019') || isSingleScalar(character, U'-');
        if (!allowed) return std::nullopt;
        at += character.size();
    }
    if (containsUnspacedScript(rest)) return std::nullopt;
    return std::string(rest);
}

std::optional<std::string> NonWhitespaceTrailingWordReader::trailingWord(std::string_view s) const {
    if (s.empty()) return std::nullopt;
    std::size_t start = s.size();
    while (start > 0) {
        std::size_t previous = text::graphemeBoundaryAtOrBefore(s, start - 1);
        if (isWhitespaceCharacter(s.substr(previous, start - previous))) break;
        start = previous;
    }
    if (start == s.size()) return std::nullopt;
    return std::string(s.substr(start));
}

std::optional<CompletedWord> trailingCompletedWord(std::string_view s, const TrailingWordReading& spellChecker) {
    std::string separator;
    if (isSingleScalar(text::lastGrapheme(s), U' ')) {
        s.remove_suffix(1);
        separator = " ";
    }
    std::string_view last = text::lastGrapheme(s);
    if (isOneOf(last, kCompletionPunctuation)) {
        separator.insert(0, last);
        s.remove_suffix(last.size());
    }
    if (separator.empty()) return std::nullopt;

    std::optional<std::string> checked = spellChecker.trailingWord(s);
    if (!checked) return std::nullopt;
    std::optional<std::string> fragment = trailingWordFragment(s);
    if (!fragment || *fragment != *checked) return std::nullopt;
    return CompletedWord{std::move(*fragment), std::move(separator)};
}

std::optional<CompletedWord> trailingCompletedWord(std::string_view s) {
    static const NonWhitespaceTrailingWordReader reader;
    return trailingCompletedWord(s, reader);
}

bool containsUnspacedScript(std::string_view s) {
    for (std::size_t offset = 0; offset < s.size();)
        if (inUnspacedScript(text::decodeNext(s, offset))) return true;
    return false;
}

bool isCleanVisibleText(std::string_view s) {
    if (s.empty()) return false;
    bool visible = false;
    std::size_t offset = 0;
    while (offset < s.size()) {
        char32_t c = text::decodeNext(s, offset);
        if (c == 0x1F3F4) {
            // A subdivision flag: the black flag, 3 to 7 tag digits or small
            // letters, and the cancel tag, all one visible character.
            std::size_t scan = offset;
            std::size_t tags = 0;
            bool endedBeforeEnd = false;
            while (scan < s.size()) {
                std::size_t next = scan;
                char32_t t = text::decodeNext(s, next);
                if (!isTagDigitOrSmallLetter(t)) {
                    endedBeforeEnd = true;
                    break;
                }
                scan = next;
                ++tags;
            }
            if (endedBeforeEnd && tags >= 3 && tags <= 7) {
                std::size_t next = scan;
                if (text::decodeNext(s, next) == 0xE007F) {
                    visible = true;
                    offset = next;
                    continue;
                }
            }
            visible = true;  // an ordinary black flag; tags after it reject below
            continue;
        }
        if (isRejectedScalar(c)) return false;
        if (!isInvisibleAllowedScalar(c)) visible = true;
    }
    return visible;
}

bool isMultilineOrLong(std::string_view s, bool pasteInsertionEnabled) {
    if (!pasteInsertionEnabled) return false;
    std::size_t characters = 0;
    for (std::size_t offset = 0; offset < s.size();) {
        std::string_view character = characterAt(s, offset);
        if (isLineBreakCharacter(character)) return true;
        if (++characters > 79) return true;  // long enough, whatever follows
        offset += character.size();
    }
    return false;
}

}  // namespace dravel
