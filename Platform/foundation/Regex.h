#pragma once

// Regular expressions on ICU (the ICU syntax, as the platform's regular
// expression class uses). Subjects are UTF-8; match and group ranges are
// byte ranges into the subject.
//
// A compiled Regex is immutable and may be used from several threads at
// once: every call makes its own matcher. Copies share the compiled pattern.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/foundation/Text.h"

namespace dravel::platform {

struct RegexOptions {
    bool caseInsensitive = false;
    bool multiline = false;  // ^ and $ match at line starts and ends
    bool dotAll = false;     // . matches line terminators too
};

struct RegexError {
    enum class Kind {
        invalidPattern,      // the pattern does not compile
        invalidReplacement,  // a replacement template refers to a missing group or is malformed
        matchFailed,         // ICU gave up while matching (stack or time limit)
    };
    Kind kind = Kind::invalidPattern;
    std::string detail;  // ICU's error name
    long offset = -1;    // offset in the pattern (UTF-16 units) where known
    std::string description() const;
};

struct RegexMatch {
    text::ByteRange range;
    // Group 1..n; an empty optional for a group that did not take part.
    std::vector<std::optional<text::ByteRange>> groups;

    // Group 0 is the whole match.
    std::optional<text::ByteRange> group(std::size_t index) const;
    std::string_view text(std::string_view subject) const { return range.of(subject); }
    std::string_view groupText(std::string_view subject, std::size_t index) const;
};

class Regex {
public:
    static std::expected<Regex, RegexError> compile(std::string_view pattern, RegexOptions options = {});

    const std::string& pattern() const;
    RegexOptions options() const;
    std::size_t groupCount() const;
    // The number of a named group "(?<name>...)", if it exists.
    std::optional<std::size_t> groupIndex(std::string_view name) const;

    // The whole subject matches.
    bool matches(std::string_view subject) const;
    // Some part of the subject matches.
    bool containsMatch(std::string_view subject) const;
    // The first match that starts at or after byte `from`.
    std::optional<RegexMatch> firstMatch(std::string_view subject, std::size_t from = 0) const;
    std::vector<RegexMatch> allMatches(std::string_view subject) const;
    // Every match, or the error that stopped the search part-way, for
    // callers that must not act on an incomplete list.
    std::expected<std::vector<RegexMatch>, RegexError> allMatchesOrError(std::string_view subject) const;
    std::size_t numberOfMatches(std::string_view subject) const;
    // The matches left to right, each handed to `resumeAt`, which answers
    // where the search goes on (the match's end, or earlier where the caller
    // used only part of it; never at or before the match's start, which is
    // taken as just after it), or the error that stopped the search.
    std::expected<void, RegexError> scanMatches(std::string_view subject,
                                                const std::function<std::size_t(const RegexMatch&)>& resumeAt) const;

    // Replaces every match with the template ("$1", "${name}", "\\$" for a
    // literal dollar), as the platform's template replacement does.
    std::expected<std::string, RegexError> replaceAll(std::string_view subject,
                                                      std::string_view replacementTemplate) const;
    // Replaces every match with the literal text (no template expansion).
    std::string replaceAllLiteral(std::string_view subject, std::string_view replacement) const;
    // Replaces every match with what the callback returns for it.
    std::string replaceAll(std::string_view subject,
                           const std::function<std::string(const RegexMatch&)>& replacement) const;
    // The pieces between matches (an empty subject gives no pieces; empty
    // pieces between adjacent matches are kept, trailing empty ones too).
    std::vector<std::string_view> split(std::string_view subject) const;

    // Escapes a literal text for use inside a pattern.
    static std::string escapedPattern(std::string_view literal);
    // Escapes a literal text for use as a replacement template.
    static std::string escapedTemplate(std::string_view literal);

    struct Impl;

private:
    explicit Regex(std::shared_ptr<const Impl> impl);
    std::shared_ptr<const Impl> impl_;
};

}  // namespace dravel::platform
