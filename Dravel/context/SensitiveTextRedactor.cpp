#include "Dravel/context/SensitiveTextRedactor.h"

#include "Dravel/context/RedactionView.h"
#include "Dravel/context/SecretShapes.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <iterator>

namespace dravel {

namespace text = platform::text;

namespace {

// The parts of a match that its rule replaces, as byte ranges of the match.
SecretShapes::Spans replacedSpans(SensitiveTextRedactor::Replacement rule, std::string_view matched) {
    using Replacement = SensitiveTextRedactor::Replacement;
    const SecretShapes::Spans whole{{0, matched.size()}};
    switch (rule) {
        case Replacement::always:
            return whole;
        case Replacement::whenLettersAndDigits:
            return SecretShapes::holdsLetterAndDigit(matched) ? whole : SecretShapes::Spans{};
        case Replacement::whenOpaque:
            return SecretShapes::opaqueRuns(matched);
        case Replacement::whenCardNumber:
            return SecretShapes::cardNumbers(matched);
        case Replacement::whenWrappedToken:
            return SecretShapes::wrappedToken(matched);
        case Replacement::whenEvenGroups:
            return SecretShapes::evenGroups(matched);
        case Replacement::whenHexKeyDump:
            return SecretShapes::hexKeyDumps(matched);
    }
    return whole;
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

// Where a secret may have been broken apart, as the normalized view shows
// it: nothing, or one break between cells, or one between lines with the
// next line's number from an editor's gutter after it ("\n5 ").
constexpr char kBreak[] = R"((?:\n(?:[0-9]{1,5}[ \t])?|\t))";
constexpr char kWrap[] = R"((?:\n(?:[0-9]{1,5}[ \t])?|\t)?)";

// The characters of a literal, a break allowed between any two.
std::string wrapping(std::string_view literal) {
    std::string out;
    for (const char c : literal) {
        if (!out.empty()) out += kWrap;
        out += c;
    }
    return out;
}

// At least `count` characters of the class (or exactly `count` when
// `exactly`), each after an optional `gap`. A gap counts for nothing.
std::string wrappingRun(std::string_view characterClass, int count, bool exactly = false,
                        std::string_view gap = kWrap) {
    return "(?:" + std::string(gap) + std::string(characterClass) + "){" + std::to_string(count) +
           (exactly ? "}" : ",}");
}

// A private key's armour marker ("-----BEGIN RSA PRIVATE KEY-----", "-----END
// PGP PRIVATE KEY BLOCK-----"), in any case: its words may be broken by a
// break anywhere, each run of dashes by one break, and blanks or breaks may
// stand between its words. The type words between the first word and
// "PRIVATE" are a short run of letters, digits, blanks and breaks.
//
// The opening dashes start at the first dash of a line's run (starting at
// every dash of a long rule would take quadratic time) and go on over a
// break only when no word stands before them; the closing dashes go on over
// a break only when no word follows them. So they never take in the dashes
// of a neighbouring marker.
std::string armourMarker(std::string_view word) {
    const std::string opening = R"((?:(?<![-A-Za-z0-9])-++[\n\t](?=-)|(?<!-))-++)";
    const std::string closing = R"(-++(?:[\n\t]-++(?![ \t]*+[A-Za-z]))?)";
    const std::string gap = R"([ \t\n]*+)";
    return opening + gap + wrapping(word) + R"([A-Z0-9 \t\n]{0,40}?)" + wrapping("PRIVATE") + gap + wrapping("KEY") +
           "(?:" + gap + wrapping("BLOCK") + ")?" + gap + closing;
}

// The prefixes of the service tokens other than AWS key ids, a break
// allowed anywhere in them.
std::string serviceTokenPrefixes() {
    return "(?:" + wrapping("sk-") + "|" + wrapping("gh") + kWrap + "[pousr]" + kWrap + "_|" +
           wrapping("github_pat_") + "|" + wrapping("xox") + kWrap + "[baprs]" + kWrap + "-)";
}

// The service tokens, broken by a break anywhere, their prefix included.
std::string wrappedServiceTokens() {
    return "(?<![A-Za-z0-9])(?:" + wrapping("sk-") + wrappingRun(R"([A-Za-z0-9_\-])", 16) + "|" + wrapping("gh") +
           kWrap + "[pousr]" + kWrap + "_" + wrappingRun("[A-Za-z0-9]", 20) + "|" + wrapping("github_pat_") +
           wrappingRun("[A-Za-z0-9_]", 20) + "|" + wrapping("xox") + kWrap + "[baprs]" + kWrap + "-" +
           wrappingRun(R"([A-Za-z0-9\-])", 10) + ")";
}

// AWS access key ids of every kind: a prefix and 16 capitals or digits,
// after any character (glued to a word too), broken by breaks or written in
// groups parted by blanks or hyphens.
std::string awsAccessKeyIds() {
    std::string prefixes;
    for (const std::string_view prefix :
         {"AKIA", "ASIA", "ABIA", "ACCA", "AGPA", "AIDA", "AIPA", "ANPA", "ANVA", "AROA", "APKA", "ASCA"}) {
        if (!prefixes.empty()) prefixes += '|';
        prefixes += wrapping(prefix);
    }
    return "(?:" + prefixes + ")" + wrappingRun("[A-Z0-9]", 16, true, R"([ \-\n\t]?)");
}

// A service token written in groups of three to eight letters and digits
// parted by blanks or hyphens ("sk-abcd efgh ijkl mnop").
std::string groupedServiceTokens() {
    const std::string group = R"([A-Za-z0-9]{3,8}+(?![A-Za-z0-9]))";
    return "(?<![A-Za-z0-9])" + serviceTokenPrefixes() + R"([ \-]?)" + group + R"((?:[ \-\n\t])" + group + "){2,}+";
}

// The class of characters an opaque string is made of.
constexpr char kOpaque[] = R"([A-Za-z0-9_\-+/=.])";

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
        // The service tokens broken over lines or cells, after any character
        // but an ASCII letter or digit.
        {"wrappedServiceTokenPattern", wrappedServiceTokens(), Replacement::whenWrappedToken,
         Sees::normalizedView},
        {"awsAccessKeyIdPattern", awsAccessKeyIds(), Replacement::whenEvenGroups, Sees::normalizedView},
        {"groupedServiceTokenPattern", groupedServiceTokens(), Replacement::whenEvenGroups, Sees::normalizedView},
        // Chains of digit groups parted by up to three characters that are
        // neither letters nor digits (blanks, any punctuation or symbol,
        // breaks); the rule finds the card numbers among them.
        {"separatedCardNumberPattern", R"((?<![0-9])[0-9]++(?:[^\p{L}\p{N}]{1,3}+[0-9]++)*+)",
         Replacement::whenCardNumber, Sees::normalizedView},
        // Hex digits in groups parted by colons, blanks or breaks, as dumps
        // of a key's bytes print them.
        {"hexKeyDumpPattern",
         R"((?<![0-9A-Za-z:])[0-9A-Fa-f]{2,8}+(?![0-9A-Za-z]))"
         R"((?:(?::[ \n\t]?|[ \n\t])[0-9A-Fa-f]{2,8}+(?![0-9A-Za-z])){3,}+)",
         Replacement::whenHexKeyDump, Sees::normalizedView},
        // Runs of the opaque class and the runs that follow them across
        // breaks; the rule weighs their length and look.
        {"normalizedOpaqueStringPattern", std::string(kOpaque) + "++(?:" + kBreak + kOpaque + "++)*+",
         Replacement::whenOpaque, Sees::normalizedView},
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

namespace {

// The parts of the subject that the pattern's rule replaces, in order. Where
// a rule keeps only the start of a match (a token that ends before the
// words the pattern ran on into), the search goes on right after it, so
// that a secret among those words is still found.
std::optional<std::vector<text::ByteRange>> replacedParts(const platform::Regex& regex,
                                                          SensitiveTextRedactor::Replacement rule,
                                                          std::string_view subject) {
    std::vector<text::ByteRange> spans;
    const auto scanned = regex.scanMatches(subject, [&](const platform::RegexMatch& match) {
        const SecretShapes::Spans parts = replacedSpans(rule, match.text(subject));
        for (const text::ByteRange& part : parts)
            spans.push_back({match.range.begin + part.begin, match.range.begin + part.end});
        const bool keepsStart = rule == SensitiveTextRedactor::Replacement::whenWrappedToken ||
                                rule == SensitiveTextRedactor::Replacement::whenEvenGroups;
        return keepsStart && !parts.empty() ? match.range.begin + parts.back().end : match.range.end;
    });
    if (!scanned) return std::nullopt;
    return spans;
}

}  // namespace

std::optional<RedactedTextWithOffsets> SensitiveTextRedactor::pass(const Compiled& pattern,
                                                                  const RedactedTextWithOffsets& input) const {
    auto spans = replacedParts(pattern.regex, pattern.replacement, input.text);
    if (!spans) return std::nullopt;
    return replacingSpans(input, *spans);
}

std::optional<RedactedTextWithOffsets> SensitiveTextRedactor::viewPass(const RedactedTextWithOffsets& input) const {
    if (viewPatterns_.empty()) return input;
    const RedactionView view(input.text);
    std::vector<text::ByteRange> spans;
    for (const Compiled& pattern : viewPatterns_) {
        auto parts = replacedParts(pattern.regex, pattern.replacement, view.text());
        if (!parts) return std::nullopt;
        for (const text::ByteRange& part : *parts) spans.push_back(view.originalRange(part));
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

std::optional<RedactedTextWithOffsets> SensitiveTextRedactor::redactSensitiveTextKeepingOffsets(
    std::string_view input, std::vector<std::int64_t> offsets) const {
    if (!isUsable()) return std::nullopt;
    std::optional<RedactedTextWithOffsets> current = RedactedTextWithOffsets{std::string(input), std::move(offsets)};
    for (const Compiled& pattern : patterns_) {
        current = pass(pattern, *current);
        if (!current) return std::nullopt;
    }
    return viewPass(*current);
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
