#pragma once

// Replaces secrets and card numbers with "[redacted]" before a text is
// stored or shown to a model: private-key blocks, service tokens, card
// numbers and long opaque strings that mix letters and digits.
//
// The plain patterns run on the text as it stands, one after the other; a
// token or opaque string they stop short of at a letter of another script
// (one that looks like an ASCII letter, or a combining or hidden one) is
// replaced with the rest of its token. The patterns on the normalized view
// then run together on the result's RedactionView (escapes read as what
// they stand for, every character folded by its Unicode properties, the
// stretches that can break a secret apart shown as one break), and what
// they find is replaced where it stands in the text: they catch the same
// secrets written with any separators, escaped, hidden, combining,
// look-alike or compatibility characters, broken over lines, cells or
// quote markers, written in groups, or in forms the plain patterns miss
// (keys as hex groups, byte arrays or long integers, key ids glued to a
// word, secrets encoded in base64). A pattern's rule decides which part of
// each match is a secret (SecretShapes, CardNumberShapes,
// KeyNotationShapes); a card they find must pass the Luhn check.
//
// It fails closed. Every pattern is compiled when the redactor is built;
// when one does not compile, or matching fails while a text is redacted,
// the answer is none and the caller must neither store nor send the text.
// Immutable after construction; any thread. Linear in the text.

#include "Platform/foundation/Regex.h"
#include "Platform/foundation/Text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

struct RedactedText {
    std::string text;
    std::int64_t caretOffset = 0;  // UTF-16 code units
    friend bool operator==(const RedactedText&, const RedactedText&) = default;
};

struct RedactedTextWithOffsets {
    std::string text;
    std::vector<std::int64_t> offsets;  // UTF-16 code units, in the order given
    friend bool operator==(const RedactedTextWithOffsets&, const RedactedTextWithOffsets&) = default;
};

struct SanitizedHistoryText {
    std::string text;
    std::int64_t typedLength = 0;  // characters of `text` before the caret
    friend bool operator==(const SanitizedHistoryText&, const SanitizedHistoryText&) = default;
};

class SensitiveTextRedactor {
public:
    static constexpr std::string_view kReplacement = "[redacted]";
    static constexpr std::size_t kMaximumHistoryCharacters = 12000;
    static constexpr std::size_t kMaximumHistoryCharactersAfterCaret = 2000;

    enum class Replacement {
        always,
        // Only a match that holds an ASCII letter and a digit is replaced.
        whenLettersAndDigits,
        // As whenLettersAndDigits; a run of 32 or more without a digit is
        // replaced when its letters switch case as a random string's do.
        // Runs parted by breaks join where each looks random itself
        // (SecretShapes::opaqueRuns).
        whenOpaque,
        // Only the card numbers among a chain of digit groups are replaced
        // (CardNumberShapes::cardNumbers).
        whenCardNumber,
        // The pieces of a token broken by breaks, up to where it ends
        // (SecretShapes::wrappedToken).
        whenWrappedToken,
        // Only a token whose groups are evenly long (SecretShapes::evenGroups).
        whenEvenGroups,
        // A token's prefix and groups, parted by any separators
        // (SecretShapes::separatedToken).
        whenSeparatedToken,
        // Only a key's bytes among hex groups (KeyNotationShapes::hexGroups).
        whenHexKeyDump,
        // Only the values of a byte array that look like a key's
        // (KeyNotationShapes::byteValues).
        whenKeyBytes,
        // Only an integer long enough to be a key
        // (KeyNotationShapes::longIntegers).
        whenLongInteger,
        // A run of base64 whose decoded text holds a secret that the
        // patterns on the normalized view find.
        whenEncodedSecret,
    };
    enum class Sees {
        text,            // the text as it stands
        normalizedView,  // its RedactionView
    };
    struct Pattern {
        std::string name;
        std::string source;  // ICU syntax, compiled without options
        Replacement replacement = Replacement::always;
        Sees sees = Sees::text;
        // For a pattern on the text: the ASCII punctuation that its tokens
        // hold besides letters and digits. When not empty, a replaced match
        // that stops at (or starts after) a letter of another script that
        // may stand for an ASCII one, or at a hidden or combining
        // character, takes in the rest of its token: such characters and
        // ASCII letters, digits and this punctuation.
        std::string tokenPunctuation = {};
        // How its matches are judged in text that was redacted and then
        // shaped (redactShapedText); absent: as anywhere.
        std::optional<Replacement> inShapedText = {};
    };

    // privateKeyBlockPattern, serviceTokenPattern, cardNumberPattern and
    // opaqueStringPattern on the text, in that order, then the patterns on
    // the normalized view: armoured keys, wrapped service tokens, AWS key
    // ids, separated service tokens, separated card numbers, hex key dumps,
    // byte arrays, long integers, base64 that encodes a secret, and
    // normalized opaque strings.
    static const std::vector<Pattern>& standardPatterns();

    SensitiveTextRedactor();
    explicit SensitiveTextRedactor(const std::vector<Pattern>& patterns);

    // False when a pattern did not compile; every redaction is then none.
    bool isUsable() const { return compileErrors_.empty(); }
    // "<name>: <description>" of each pattern that did not compile.
    const std::vector<std::string>& compileErrors() const { return compileErrors_; }

    // The text with every match replaced and the caret (UTF-16 offset)
    // moved to the same place; a caret inside a replaced match moves to just
    // after its "[redacted]". None when the text cannot be redacted.
    std::optional<RedactedText> redactSensitiveText(std::string_view text, std::int64_t caretOffset = 0) const;
    // The same, moving any number of offsets (UTF-16) as the caret moves,
    // in one redaction.
    std::optional<RedactedTextWithOffsets> redactSensitiveTextKeepingOffsets(std::string_view text,
                                                                           std::vector<std::int64_t> offsets) const;

    // The redaction of a text that was redacted as written and then shaped
    // for a prompt (cleaned, excerpted, cut): cleaning makes blanks of the
    // punctuation that parts the digits of dates, phone numbers, ISBNs or
    // order numbers, so the card pattern's runs are replaced here only
    // where they are cards (CardNumberShapes); every run it takes as
    // written was taken by the redaction before the shaping. The rest is
    // the same. None when the text cannot be redacted.
    std::optional<std::string> redactShapedText(std::string_view text) const;

    // One typing-history entry from the text before and after the caret:
    // redacted as one text, capped at 12,000 characters of which at most
    // 2,000 follow the caret, leading and trailing white space removed.
    // None when the text cannot be redacted.
    std::optional<SanitizedHistoryText> sanitizedHistoryText(std::string_view before, std::string_view after) const;

private:
    struct Compiled {
        platform::Regex regex;
        Replacement replacement;
        Replacement inShapedText;
        std::string tokenPunctuation;
    };
    using Spans = std::vector<platform::text::ByteRange>;

    std::optional<RedactedTextWithOffsets> redacting(std::string_view text, std::vector<std::int64_t> offsets,
                                                     bool shaped) const;
    std::optional<Spans> replacedParts(const Compiled& pattern, Replacement rule, std::string_view subject) const;
    std::optional<Spans> viewSpans(std::string_view text, bool decodesBase64) const;
    std::optional<bool> encodesSecret(std::string_view run) const;
    std::optional<RedactedTextWithOffsets> pass(const Compiled& pattern, const RedactedTextWithOffsets& input,
                                                bool shaped) const;
    std::optional<RedactedTextWithOffsets> viewPass(const RedactedTextWithOffsets& input) const;

    std::vector<Compiled> patterns_;      // on the text, in order
    std::vector<Compiled> viewPatterns_;  // on the normalized view, together
    std::vector<std::string> compileErrors_;
};

}  // namespace dravel
