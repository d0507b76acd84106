#pragma once

// Small pure text functions shared by the suggestion flow: whether the caret
// stands inside a word, the word being typed, the word just completed, clean
// visible text and the paste decision. "Character" means a user-perceived
// character (grapheme cluster), "scalar" a Unicode code point. Letters,
// numbers and white space are judged by a character's first scalar.

#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// True when the caret stands between two parts of one word: a letter or number
// before it, and after it a letter or number, or a word joiner (":@./-_'’")
// followed by a letter or number.
bool isCaretInsideWord(std::string_view precedingText, std::string_view trailingText);

// The word being typed at the end of the text: the last white-space-delimited
// token less its leading opening marks, made only of letters, apostrophes and
// hyphens, starting with a letter, and in no script written without spaces.
std::optional<std::string> trailingWordFragment(std::string_view text);

// Reads the word at the end of a text the way the spell checker does. The
// spell checker implements this; `NonWhitespaceTrailingWordReader` is the
// structural part of its test (the run of non-white-space characters at the
// end) for callers that have no checker.
class TrailingWordReading {
public:
    virtual ~TrailingWordReading() = default;
    virtual std::optional<std::string> trailingWord(std::string_view text) const = 0;
};

class NonWhitespaceTrailingWordReader final : public TrailingWordReading {
public:
    std::optional<std::string> trailingWord(std::string_view text) const override;
};

struct CompletedWord {
    std::string word;
    std::string separator;  // " ", ", ", "!", ...
    friend bool operator==(const CompletedWord&, const CompletedWord&) = default;
};

// The word that a separator (one space, one of ",;:!?", or such a mark followed
// by one space) has just completed; absent when the text does not end with a
// separator or the two word readers disagree.
std::optional<CompletedWord> trailingCompletedWord(std::string_view text, const TrailingWordReading& spellChecker);
std::optional<CompletedWord> trailingCompletedWord(std::string_view text);

// True when any scalar belongs to a script written without spaces between
// words (Thai and Lao, kana, CJK ideographs, Hangul syllables).
bool containsUnspacedScript(std::string_view text);

// True when the text has at least one visible scalar and no control,
// formatting or replacement scalar (a line feed is allowed; tag characters
// only inside a subdivision flag).
bool isCleanVisibleText(std::string_view text);

// True when the inserter is to paste the text instead of typing it: paste
// insertion is enabled and the text holds a line break or 80 or more
// characters.
bool isMultilineOrLong(std::string_view text, bool pasteInsertionEnabled);

}  // namespace dravel
