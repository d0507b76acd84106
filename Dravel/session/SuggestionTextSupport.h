#pragma once

// Character tests and comparisons shared by the session-state records.
// "Character" is a user-perceived character (grapheme cluster); its class is
// that of its first scalar. Positions are UTF-8 byte offsets into the text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dravel::suggestion_text {

bool isWhitespaceScalar(char32_t scalar);   // White_Space, line breaks included
bool isAlphabeticScalar(char32_t scalar);   // Alphabetic property
bool isNumericScalar(char32_t scalar);      // Numeric_Type other than None
char32_t firstScalar(std::string_view text);  // 0 for empty text

// Walks the grapheme clusters of one text without allocating.
class GraphemeCursor {
public:
    explicit GraphemeCursor(std::string_view text);
    ~GraphemeCursor();
    GraphemeCursor(const GraphemeCursor&) = delete;
    GraphemeCursor& operator=(const GraphemeCursor&) = delete;

    std::string_view text() const { return text_; }
    // The end of the character that starts at `offset` (the text's end at or
    // past it).
    std::size_t next(std::size_t offset);
    // The start of the character that ends at `offset` (0 at or before 0).
    std::size_t previous(std::size_t offset);
    std::string_view characterAt(std::size_t offset) { return text_.substr(offset, next(offset) - offset); }
    // Byte offset after `count` characters from `offset` (clamped to the end).
    std::size_t advance(std::size_t offset, std::size_t count);
    // Number of characters between two offsets.
    std::size_t count(std::size_t from, std::size_t to);

private:
    std::string_view text_;
    void* state_ = nullptr;
};

bool isWhitespaceCharacter(std::string_view character);
bool isLetterOrNumberCharacter(std::string_view character);

// The text with every no-break space (U+00A0) replaced by a space; allocates
// only when the text holds one.
class SpacedText {
public:
    explicit SpacedText(std::string_view text);
    SpacedText(const SpacedText&) = delete;
    SpacedText& operator=(const SpacedText&) = delete;
    std::string_view view() const { return view_; }

private:
    std::optional<std::string> storage_;
    std::string_view view_;
};

// Canonically equivalent texts ("é" precomposed or decomposed) are equal.
bool textsEqual(std::string_view a, std::string_view b);
// True when `text` begins with `prefix` character by character under
// canonical equivalence: the prefix's end falls on a character boundary of
// the text. `matchedBytes`, when given, receives the byte length of the
// matching part of `text` (only meaningful on true).
bool hasTextPrefix(std::string_view text, std::string_view prefix, std::size_t* matchedBytes = nullptr);

}  // namespace dravel::suggestion_text
