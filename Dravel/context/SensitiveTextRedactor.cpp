#include "Dravel/context/SensitiveTextRedactor.h"

#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace text = platform::text;

namespace {

bool holdsLetterAndDigit(std::string_view s) {
    const bool letter =
        std::any_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
    const bool digit = std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    return letter && digit;
}

}  // namespace

const std::vector<SensitiveTextRedactor::Pattern>& SensitiveTextRedactor::standardPatterns() {
    static const std::vector<Pattern> patterns{
        {"privateKeyBlockPattern",
         R"(-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?(?:-----END [A-Z ]*PRIVATE KEY-----|$))", Replacement::always},
        {"serviceTokenPattern",
         R"(\b(?:sk-[A-Za-z0-9_\-]{16,}|gh[pousr]_[A-Za-z0-9]{20,}|github_pat_[A-Za-z0-9_]{20,})"
         R"(|xox[baprs]-[A-Za-z0-9\-]{10,}|AKIA[A-Z0-9]{16}))",
         Replacement::always},
        {"cardNumberPattern", R"(\b(?:\d[ \-]?){12,18}\d\b)", Replacement::always},
        {"opaqueStringPattern", R"([A-Za-z0-9_\-+/=.]{24,})", Replacement::whenLettersAndDigits},
    };
    return patterns;
}

SensitiveTextRedactor::SensitiveTextRedactor() : SensitiveTextRedactor(standardPatterns()) {}

SensitiveTextRedactor::SensitiveTextRedactor(const std::vector<Pattern>& patterns) {
    for (const Pattern& pattern : patterns) {
        auto compiled = platform::Regex::compile(pattern.source);
        if (!compiled) {
            compileErrors_.push_back(pattern.name + ": " + compiled.error().description());
            continue;
        }
        patterns_.push_back({std::move(*compiled), pattern.replacement});
    }
}

std::optional<RedactedText> SensitiveTextRedactor::pass(const Compiled& pattern, const RedactedText& input) const {
    auto matches = pattern.regex.allMatchesOrError(input.text);
    if (!matches) return std::nullopt;
    if (matches->empty()) return input;

    const std::string_view source = input.text;
    const std::int64_t caret = input.caretOffset;
    RedactedText out;
    out.text.reserve(source.size());
    std::size_t readByte = 0;
    std::int64_t read = 0;          // UTF-16 offset of readByte
    std::int64_t outputLength = 0;  // UTF-16 length of out.text
    bool caretPending = true;
    for (const platform::RegexMatch& match : *matches) {
        const std::string_view before = source.substr(readByte, match.range.begin - readByte);
        const std::string_view matched = match.text(source);
        const auto beforeLength = static_cast<std::int64_t>(text::utf16Length(before));
        const std::int64_t start = read + beforeLength;
        const std::int64_t end = start + static_cast<std::int64_t>(text::utf16Length(matched));
        const bool replaces = pattern.replacement == Replacement::always || holdsLetterAndDigit(matched);
        const std::string_view replacement = replaces ? kReplacement : matched;
        const auto replacementLength = static_cast<std::int64_t>(replaces ? kReplacement.size() : end - start);
        if (caretPending && caret < end) {
            if (start < caret && replacement != matched)
                out.caretOffset = outputLength + (start - read) + replacementLength;
            else
                out.caretOffset = outputLength + (caret - read);
            caretPending = false;
        }
        out.text.append(before);
        out.text.append(replacement);
        outputLength += beforeLength + replacementLength;
        readByte = match.range.end;
        read = end;
    }
    out.text.append(source.substr(readByte));
    if (caretPending) out.caretOffset = outputLength + (caret - read);
    return out;
}

std::optional<RedactedText> SensitiveTextRedactor::redactSensitiveText(std::string_view input,
                                                                       std::int64_t caretOffset) const {
    if (!isUsable()) return std::nullopt;
    std::optional<RedactedText> current = RedactedText{std::string(input), caretOffset};
    for (const Compiled& pattern : patterns_) {
        current = pass(pattern, *current);
        if (!current) return std::nullopt;
    }
    return current;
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
