#include "Dravel/context/SensitiveTextRedactor.h"

#include "Dravel/context/RedactionView.h"
#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace text = platform::text;

namespace {

bool isASCIILetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }
bool isASCIIUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isASCIILower(char c) { return c >= 'a' && c <= 'z'; }

bool holdsLetterAndDigit(std::string_view s) {
    return std::any_of(s.begin(), s.end(), isASCIILetter) && std::any_of(s.begin(), s.end(), isASCIIDigit);
}

// A long run without digits whose case changes as often as a random
// string's: many upper-case letters after lower-case ones and many pairs of
// upper-case letters. Words, hyphenated chains, capitalised identifiers and
// upper-case constants do not qualify.
bool looksRandomWithoutDigits(std::string_view s) {
    if (s.size() < 32 || std::any_of(s.begin(), s.end(), isASCIIDigit)) return false;
    std::size_t upper = 0, lower = 0, lowerThenUpper = 0, upperPairs = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        upper += isASCIIUpper(s[i]);
        lower += isASCIILower(s[i]);
        if (i == 0 || !isASCIIUpper(s[i])) continue;
        lowerThenUpper += isASCIILower(s[i - 1]);
        upperPairs += isASCIIUpper(s[i - 1]);
    }
    return upper >= 8 && lower >= 8 && lowerThenUpper >= 5 && upperPairs >= 3;
}

// The digits pass the Luhn check, every group of digits but the last
// (groups are split by anything that is not a digit) has at least four, and
// at most one line break falls among them (a number wrapped once, not a
// column of figures).
bool looksLikeCardNumber(std::string_view s) {
    if (std::count(s.begin(), s.end(), '\n') > 1) return false;
    int sum = 0;
    bool doubled = false;
    for (auto it = s.rbegin(); it != s.rend(); ++it) {
        if (!isASCIIDigit(*it)) continue;
        int digit = *it - '0';
        if (doubled) digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
        sum += digit;
        doubled = !doubled;
    }
    if (sum % 10 != 0) return false;
    std::size_t group = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (isASCIIDigit(s[i])) {
            ++group;
            continue;
        }
        if (group > 0 && group < 4) return false;
        group = 0;
    }
    return true;
}

bool replaces(SensitiveTextRedactor::Replacement rule, std::string_view matched) {
    using Replacement = SensitiveTextRedactor::Replacement;
    switch (rule) {
        case Replacement::always:
            return true;
        case Replacement::whenLettersAndDigits:
            return holdsLetterAndDigit(matched);
        case Replacement::whenOpaque:
            return holdsLetterAndDigit(matched) || looksRandomWithoutDigits(matched);
        case Replacement::whenCardNumber:
            return looksLikeCardNumber(matched);
    }
    return true;
}

// Replaces each span (byte ranges of input.text, in order, not overlapping)
// with "[redacted]", moving the caret along: a caret inside a span moves to
// just after its replacement, one at its start stays before it.
RedactedText replacingSpans(const RedactedText& input, const std::vector<text::ByteRange>& spans) {
    if (spans.empty()) return input;
    constexpr std::string_view kReplacement = SensitiveTextRedactor::kReplacement;
    const std::string_view source = input.text;
    const std::int64_t caret = input.caretOffset;
    RedactedText out;
    out.text.reserve(source.size());
    std::size_t readByte = 0;
    std::int64_t read = 0;          // UTF-16 offset of readByte
    std::int64_t outputLength = 0;  // UTF-16 length of out.text
    bool caretPending = true;
    for (const text::ByteRange& span : spans) {
        const std::string_view before = source.substr(readByte, span.begin - readByte);
        const auto beforeLength = static_cast<std::int64_t>(text::utf16Length(before));
        const std::int64_t start = read + beforeLength;
        const std::int64_t end = start + static_cast<std::int64_t>(text::utf16Length(span.of(source)));
        const auto replacementLength = static_cast<std::int64_t>(kReplacement.size());
        if (caretPending && caret < end) {
            if (start < caret)
                out.caretOffset = outputLength + (start - read) + replacementLength;
            else
                out.caretOffset = outputLength + (caret - read);
            caretPending = false;
        }
        out.text.append(before);
        out.text.append(kReplacement);
        outputLength += beforeLength + replacementLength;
        readByte = span.end;
        read = end;
    }
    out.text.append(source.substr(readByte));
    if (caretPending) out.caretOffset = outputLength + (caret - read);
    return out;
}

// Where a hard wrap may have broken a secret: nothing, or one line break.
constexpr char kWrap[] = R"((?:\r?\n)?)";

// The characters of a literal, a line break allowed between any two.
std::string wrapping(std::string_view literal) {
    std::string out;
    for (const char c : literal) {
        if (!out.empty()) out += kWrap;
        out += c;
    }
    return out;
}

// At least `count` characters of the class (or exactly `count` when
// `exactly`), a line break allowed before each. A break counts for nothing.
std::string wrappingRun(std::string_view characterClass, int count, bool exactly = false) {
    return std::string("(?:") + kWrap + std::string(characterClass) + "){" + std::to_string(count) +
           (exactly ? "}" : ",}");
}

// A private key's armour marker ("-----BEGIN RSA PRIVATE KEY-----", "-----END
// PGP PRIVATE KEY BLOCK-----"), in any case: its words may be broken by a
// line break anywhere, each run of dashes by one line break, and blanks or
// line breaks may stand between its words. The type words between the first
// word and "PRIVATE" are a short run of letters, digits, blanks and line
// breaks.
//
// The opening dashes start at the first dash of a line's run (starting at
// every dash of a long rule would take quadratic time) and go on over a line
// break only when no word stands before them; the closing dashes go on over
// a line break only when no word follows them. So they never take in the
// dashes of a neighbouring marker.
std::string armourMarker(std::string_view word) {
    const std::string opening = R"((?:(?<![-A-Za-z0-9])-++\r?\n(?=-)|(?<!-))-++)";
    const std::string closing = R"(-++(?:\r?\n-++(?![ \t]*+[A-Za-z]))?)";
    const std::string gap = R"([ \t\r\n]*+)";
    return opening + gap + wrapping(word) + R"([A-Z0-9 \t\r\n]{0,40}?)" + wrapping("PRIVATE") + gap + wrapping("KEY") +
           "(?:" + gap + wrapping("BLOCK") + ")?" + gap + closing;
}

// The service tokens: a break may fall anywhere in the token, its prefix
// included.
std::string wrappedServiceTokens() {
    std::string aws;
    for (const std::string_view prefix :
         {"AKIA", "ASIA", "ABIA", "ACCA", "AGPA", "AIDA", "AIPA", "ANPA", "ANVA", "AROA", "APKA", "ASCA"}) {
        if (!aws.empty()) aws += '|';
        aws += wrapping(prefix);
    }
    return "(?<![A-Za-z0-9])(?:" + wrapping("sk-") + wrappingRun(R"([A-Za-z0-9_\-])", 16) + "|" + wrapping("gh") +
           kWrap + "[pousr]" + kWrap + "_" + wrappingRun("[A-Za-z0-9]", 20) + "|" + wrapping("github_pat_") +
           wrappingRun("[A-Za-z0-9_]", 20) + "|" + wrapping("xox") + kWrap + "[baprs]" + kWrap + "-" +
           wrappingRun(R"([A-Za-z0-9\-])", 10) + "|(?:" + aws + ")" + wrappingRun("[A-Z0-9]", 16, true) + ")";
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
        // PEM and PGP private-key armour in any case, its markers' words
        // possibly broken over lines.
        {"armouredPrivateKeyPattern", "(?i)" + armourMarker("BEGIN") + R"([\s\S]*?(?:)" + armourMarker("END") + "|$)",
         Replacement::always, Sees::normalizedView},
        // The service tokens, AWS access key ids of every kind, wrapped over
        // lines, after any character but an ASCII letter or digit.
        {"wrappedServiceTokenPattern", wrappedServiceTokens(), Replacement::always, Sees::normalizedView},
        // 13 to 19 digits between non-digits, separated by up to three
        // blanks, one of - . / with a blank either side, or a line break
        // with blanks and one of - . / on either side.
        {"separatedCardNumberPattern",
         R"((?<![0-9])[0-9](?:(?:[ \t]{1,3}|[ \t]?[\-./][ \t]?)"
         R"(|[ \t]*+[\-./]?[ \t]*+\r?\n[ \t]*+[\-./]?[ \t]*+)?[0-9]){12,18}(?![0-9]))",
         Replacement::whenCardNumber, Sees::normalizedView},
        {"normalizedOpaqueStringPattern", R"([A-Za-z0-9_\-+/=.]{24,})", Replacement::whenOpaque, Sees::normalizedView},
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
        auto& into = pattern.sees == Sees::text ? patterns_ : viewPatterns_;
        into.push_back({std::move(*compiled), pattern.replacement});
    }
}

std::optional<RedactedText> SensitiveTextRedactor::pass(const Compiled& pattern, const RedactedText& input) const {
    auto matches = pattern.regex.allMatchesOrError(input.text);
    if (!matches) return std::nullopt;
    std::vector<text::ByteRange> spans;
    for (const platform::RegexMatch& match : *matches)
        if (replaces(pattern.replacement, match.text(input.text))) spans.push_back(match.range);
    return replacingSpans(input, spans);
}

std::optional<RedactedText> SensitiveTextRedactor::viewPass(const RedactedText& input) const {
    if (viewPatterns_.empty()) return input;
    const RedactionView view(input.text);
    std::vector<text::ByteRange> spans;
    for (const Compiled& pattern : viewPatterns_) {
        auto matches = pattern.regex.allMatchesOrError(view.text());
        if (!matches) return std::nullopt;
        for (const platform::RegexMatch& match : *matches)
            if (replaces(pattern.replacement, match.text(view.text())))
                spans.push_back(view.originalRange(match.range));
    }
    // Where the patterns' finds overlap, one replacement covers them all.
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
    std::vector<text::ByteRange> merged;
    for (const text::ByteRange& span : spans) {
        if (span.empty()) continue;
        if (!merged.empty() && span.begin < merged.back().end)
            merged.back().end = std::max(merged.back().end, span.end);
        else
            merged.push_back(span);
    }
    return replacingSpans(input, merged);
}

std::optional<RedactedText> SensitiveTextRedactor::redactSensitiveText(std::string_view input,
                                                                       std::int64_t caretOffset) const {
    if (!isUsable()) return std::nullopt;
    std::optional<RedactedText> current = RedactedText{std::string(input), caretOffset};
    for (const Compiled& pattern : patterns_) {
        current = pass(pattern, *current);
        if (!current) return std::nullopt;
    }
    return viewPass(*current);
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
