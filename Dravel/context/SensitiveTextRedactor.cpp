#include "Dravel/context/SensitiveTextRedactor.h"

#include "Dravel/context/CardNumberShapes.h"
#include "Dravel/context/KeyNotationShapes.h"
#include "Dravel/context/RedactionView.h"
#include "Dravel/context/ScalarFolder.h"
#include "Dravel/context/SecretPatterns.h"
#include "Dravel/context/SecretShapes.h"
#include "Platform/foundation/Base64.h"

#include <algorithm>
#include <iterator>

namespace dravel {

namespace text = platform::text;

namespace {

using Replacement = SensitiveTextRedactor::Replacement;

constexpr int kMostViewLooks = 4;

// The parts of a match that its rule replaces, as byte ranges of the match
// (every rule but whenEncodedSecret, which needs the patterns themselves).
SecretShapes::Spans replacedSpans(Replacement rule, std::string_view matched) {
    const SecretShapes::Spans whole{{0, matched.size()}};
    switch (rule) {
        case Replacement::always:
        case Replacement::whenEncodedSecret:
            return whole;
        case Replacement::whenLettersAndDigits:
            return SecretShapes::holdsLetterAndDigit(matched) ? whole : SecretShapes::Spans{};
        case Replacement::whenOpaque:
            return SecretShapes::opaqueRuns(matched);
        case Replacement::whenCardNumber:
            return CardNumberShapes::cardNumbers(matched);
        case Replacement::whenWrappedToken:
            return SecretShapes::wrappedToken(matched);
        case Replacement::whenEvenGroups:
            return SecretShapes::evenGroups(matched);
        case Replacement::whenSeparatedToken:
            return SecretShapes::separatedToken(matched);
        case Replacement::whenHexKeyDump:
            return KeyNotationShapes::hexGroups(matched);
        case Replacement::whenKeyBytes:
            return KeyNotationShapes::byteValues(matched);
        case Replacement::whenLongInteger:
            return KeyNotationShapes::longIntegers(matched);
    }
    return whole;
}

// Rules that keep only the start of a match, or nothing of it (a token that
// ends before the words the pattern ran on into, or prose after a token's
// prefix): the search goes on inside the match, so that a secret among
// those words is still found.
bool keepsStart(Replacement rule) {
    return rule == Replacement::whenWrappedToken || rule == Replacement::whenEvenGroups ||
           rule == Replacement::whenSeparatedToken;
}

bool isHidden(char32_t scalar) { return ScalarFolder::fold(scalar).kind == FoldedScalar::Kind::hidden; }

// A span of a token widened over the rest of its token, where the pattern
// stopped at a character of another script: after it, over such characters
// and ASCII letters, digits and the token's punctuation; before it, the
// same, when a letter of another script stands right before it.
text::ByteRange wholeToken(std::string_view subject, text::ByteRange span, std::string_view punctuation) {
    auto belongs = [&](char32_t c) {
        if (c < 0x80) {
            const char a = static_cast<char>(c);
            return text::isASCIILetter(a) || text::isASCIIDigit(a) || punctuation.find(a) != std::string_view::npos;
        }
        return ScalarFolder::continuesASCIIToken(c);
    };
    std::size_t after = span.end;
    if (after < subject.size() && ScalarFolder::continuesASCIIToken(text::decodeNext(subject, after))) {
        span.end = after;
        while (span.end < subject.size()) {
            std::size_t next = span.end;
            if (!belongs(text::decodeNext(subject, next))) break;
            span.end = next;
        }
    }
    std::size_t before = span.begin;
    if (before > 0) {
        const char32_t c = text::decodePrevious(subject, before);
        if (c >= 0x80 && ScalarFolder::continuesASCIIToken(c) && !isHidden(c)) {
            span.begin = before;
            while (span.begin > 0) {
                std::size_t previous = span.begin;
                if (!belongs(text::decodePrevious(subject, previous))) break;
                span.begin = previous;
            }
        }
    }
    return span;
}

// Spans in order, those that overlap or touch joined.
std::vector<text::ByteRange> merged(std::vector<text::ByteRange> spans) {
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
    std::vector<text::ByteRange> out;
    for (const text::ByteRange& span : spans) {
        if (span.empty()) continue;
        if (!out.empty() && span.begin <= out.back().end) out.back().end = std::max(out.back().end, span.end);
        else out.push_back(span);
    }
    return out;
}

// Text a base64 run may decode to: UTF-8 without control characters other
// than tabs and line breaks.
bool isPlainText(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t start = at;
        const char32_t c = text::decodeNext(bytes, at);
        if (c == 0xFFFD && bytes.substr(start, at - start) != "\xEF\xBF\xBD") return false;
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return false;
    }
    return true;
}

// Replaces each span (byte ranges of input.text, in order, not overlapping)
// with "[redacted]", moving every offset along as a caret moves: one inside
// a span moves to just after its replacement, one at its start stays before
// it, one after it shifts by the change of length.
RedactedTextWithOffsets replacingSpans(const RedactedTextWithOffsets& input,
                                       const std::vector<text::ByteRange>& spans) {
    if (spans.empty()) return input;
    constexpr auto kReplacementLength = static_cast<std::int64_t>(SensitiveTextRedactor::kReplacement.size());
    // Each span's UTF-16 range in the input and where its replacement
    // starts in the output.
    struct Edit {
        std::int64_t start;
        std::int64_t end;
        std::int64_t outputStart;
    };
    std::vector<Edit> edits;
    edits.reserve(spans.size());
    const std::string_view source = input.text;
    RedactedTextWithOffsets out;
    out.text.reserve(source.size());
    std::size_t readByte = 0;
    std::int64_t read = 0;          // UTF-16 offset of readByte
    std::int64_t outputLength = 0;  // UTF-16 length of out.text
    for (const text::ByteRange& span : spans) {
        const std::string_view before = source.substr(readByte, span.begin - readByte);
        const auto beforeLength = static_cast<std::int64_t>(text::utf16Length(before));
        const std::int64_t start = read + beforeLength;
        const std::int64_t end = start + static_cast<std::int64_t>(text::utf16Length(span.of(source)));
        edits.push_back({start, end, outputLength + beforeLength});
        out.text.append(before);
        out.text.append(SensitiveTextRedactor::kReplacement);
        outputLength += beforeLength + kReplacementLength;
        readByte = span.end;
        read = end;
    }
    out.text.append(source.substr(readByte));
    out.offsets.reserve(input.offsets.size());
    for (const std::int64_t offset : input.offsets) {
        // The first span that ends after the offset decides.
        const auto next =
            std::partition_point(edits.begin(), edits.end(), [&](const Edit& e) { return e.end <= offset; });
        if (next != edits.end() && next->start < offset) {
            out.offsets.push_back(next->outputStart + kReplacementLength);
        } else if (next == edits.begin()) {
            out.offsets.push_back(offset);
        } else {
            const Edit& previous = *std::prev(next);
            out.offsets.push_back(previous.outputStart + kReplacementLength + (offset - previous.end));
        }
    }
    return out;
}

}  // namespace

const std::vector<SensitiveTextRedactor::Pattern>& SensitiveTextRedactor::standardPatterns() {
    return SecretPatterns::standard();
}

SensitiveTextRedactor::SensitiveTextRedactor() : SensitiveTextRedactor(standardPatterns()) {}

SensitiveTextRedactor::SensitiveTextRedactor(const std::vector<Pattern>& patterns) {
    for (const Pattern& pattern : patterns) {
        auto compiled = platform::Regex::compile(pattern.source);
        if (!compiled) {
            compileErrors_.push_back(pattern.name + ": " + compiled.error().description());
            continue;
        }
        auto& into = pattern.sees == Sees::text ? patterns_ : viewPatterns_;
        into.push_back({std::move(*compiled), pattern.replacement, pattern.inShapedText.value_or(pattern.replacement),
                        pattern.tokenPunctuation});
    }
}

std::optional<SensitiveTextRedactor::Spans> SensitiveTextRedactor::replacedParts(const Compiled& pattern,
                                                                                 Replacement rule,
                                                                                 std::string_view subject) const {
    Spans spans;
    bool failed = false;
    const auto scanned = pattern.regex.scanMatches(subject, [&](const platform::RegexMatch& match) {
        const std::string_view matched = match.text(subject);
        SecretShapes::Spans parts;
        if (rule == Replacement::whenEncodedSecret) {
            const std::optional<bool> encodes = encodesSecret(matched);
            if (!encodes) failed = true;
            else if (*encodes) parts.push_back({0, matched.size()});
        } else {
            parts = replacedSpans(rule, matched);
        }
        for (const text::ByteRange& part : parts)
            spans.push_back({match.range.begin + part.begin, match.range.begin + part.end});
        if (!keepsStart(rule)) return match.range.end;
        // A token that ends early, or none, where another may start inside
        // what the pattern ran on into: the search goes on right after the
        // part kept, or right after the match's start.
        return parts.empty() ? match.range.begin : match.range.begin + parts.back().end;
    });
    if (!scanned || failed) return std::nullopt;
    return spans;
}

std::optional<bool> SensitiveTextRedactor::encodesSecret(std::string_view run) const {
    const auto decoded = platform::base64Decoded(run, platform::Base64Alphabet::either);
    if (!decoded || !isPlainText(*decoded)) return false;
    const auto found = viewSpans(*decoded, false);
    if (!found) return std::nullopt;
    return !found->empty();
}

std::optional<SensitiveTextRedactor::Spans> SensitiveTextRedactor::viewSpans(std::string_view text,
                                                                             bool decodesBase64) const {
    const RedactionView view(text);
    Spans spans;
    for (const Compiled& pattern : viewPatterns_) {
        // Decoded text is not decoded again.
        if (!decodesBase64 && pattern.replacement == Replacement::whenEncodedSecret) continue;
        auto parts = replacedParts(pattern, pattern.replacement, view.text());
        if (!parts) return std::nullopt;
        for (const text::ByteRange& part : *parts) spans.push_back(view.originalRange(part));
    }
    // Where the patterns' finds overlap, one replacement covers them all.
    return merged(std::move(spans));
}

std::optional<RedactedTextWithOffsets> SensitiveTextRedactor::pass(const Compiled& pattern,
                                                                  const RedactedTextWithOffsets& input,
                                                                  bool shaped) const {
    auto spans = replacedParts(pattern, shaped ? pattern.inShapedText : pattern.replacement, input.text);
    if (!spans) return std::nullopt;
    if (!pattern.tokenPunctuation.empty()) {
        for (text::ByteRange& span : *spans) span = wholeToken(input.text, span, pattern.tokenPunctuation);
        *spans = merged(std::move(*spans));
    }
    return replacingSpans(input, *spans);
}

std::optional<RedactedTextWithOffsets> SensitiveTextRedactor::viewPass(const RedactedTextWithOffsets& input) const {
    if (viewPatterns_.empty()) return input;
    // A replacement can make a boundary where a word went on (a token's
    // prefix glued to a card's digits stands free once they are gone), so
    // the patterns look again at what they left until they find nothing.
    // Every replacement is at least as long as the mark it leaves, so this
    // ends; a few looks are the most any text needs.
    RedactedTextWithOffsets current = input;
    for (int look = 0; look < kMostViewLooks; ++look) {
        auto spans = viewSpans(current.text, true);
        if (!spans) return std::nullopt;
        if (spans->empty()) break;
        current = replacingSpans(current, *spans);
    }
    return current;
}

std::optional<RedactedTextWithOffsets> SensitiveTextRedactor::redacting(std::string_view input,
                                                                       std::vector<std::int64_t> offsets,
                                                                       bool shaped) const {
    if (!isUsable()) return std::nullopt;
    std::optional<RedactedTextWithOffsets> current = RedactedTextWithOffsets{std::string(input), std::move(offsets)};
    for (const Compiled& pattern : patterns_) {
        current = pass(pattern, *current, shaped);
        if (!current) return std::nullopt;
    }
    return viewPass(*current);
}

std::optional<RedactedTextWithOffsets> SensitiveTextRedactor::redactSensitiveTextKeepingOffsets(
    std::string_view input, std::vector<std::int64_t> offsets) const {
    return redacting(input, std::move(offsets), false);
}

std::optional<std::string> SensitiveTextRedactor::redactShapedText(std::string_view input) const {
    auto redacted = redacting(input, {}, true);
    if (!redacted) return std::nullopt;
    return std::move(redacted->text);
}

std::optional<RedactedText> SensitiveTextRedactor::redactSensitiveText(std::string_view input,
                                                                       std::int64_t caretOffset) const {
    auto redacted = redactSensitiveTextKeepingOffsets(input, {caretOffset});
    if (!redacted) return std::nullopt;
    return RedactedText{std::move(redacted->text), redacted->offsets.front()};
}

std::optional<SanitizedHistoryText> SensitiveTextRedactor::sanitizedHistoryText(std::string_view before,
                                                                                std::string_view after) const {
    std::string joined;
    joined.reserve(before.size() + after.size());
    joined.append(before);
    joined.append(after);
    const auto redacted = redactSensitiveText(joined, static_cast<std::int64_t>(text::utf16Length(before)));
    if (!redacted) return std::nullopt;

    const std::string_view all = redacted->text;
    const std::size_t caretByte =
        text::byteOffsetForUTF16Offset(all, static_cast<std::size_t>(std::max<std::int64_t>(0, redacted->caretOffset)));
    std::string_view head = all.substr(0, caretByte);
    std::string_view tail = all.substr(caretByte);

    const std::size_t headCharacters = text::graphemeCount(head);
    const std::size_t tailCharacters = text::graphemeCount(tail);
    if (headCharacters + tailCharacters > kMaximumHistoryCharacters) {
        const std::size_t keptTail = std::min(tailCharacters, kMaximumHistoryCharactersAfterCaret);
        tail = text::prefixGraphemes(tail, keptTail);
        head = text::suffixGraphemes(head, kMaximumHistoryCharacters - keptTail);
    }
    head = text::trimmingStart(head, text::isWhiteSpaceScalar);
    tail = text::trimmingEnd(tail, text::isWhiteSpaceScalar);
    if (tail.empty()) head = text::trimmingEnd(head, text::isWhiteSpaceScalar);

    SanitizedHistoryText result;
    result.text.reserve(head.size() + tail.size());
    result.text.append(head);
    result.text.append(tail);
    result.typedLength = static_cast<std::int64_t>(text::graphemeCount(head));
    return result;
}

}  // namespace dravel
