#include "Platform/foundation/Regex.h"

#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cctype>

namespace dravel::platform {

struct Regex::Impl {
    std::string pattern;
    RegexOptions options;
    std::unique_ptr<icu::RegexPattern> compiled;
};

namespace {

// A UTF-8 UText over a subject for the length of one call.
class Utf8Text {
public:
    explicit Utf8Text(std::string_view s) {
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&text_, s.data(), static_cast<int64_t>(s.size()), &status);
        ok_ = U_SUCCESS(status);
    }
    ~Utf8Text() { utext_close(&text_); }
    Utf8Text(const Utf8Text&) = delete;
    Utf8Text& operator=(const Utf8Text&) = delete;
    UText* get() { return &text_; }
    bool ok() const { return ok_; }

private:
    UText text_ = UTEXT_INITIALIZER;
    bool ok_ = false;
};

// A matcher of the shared pattern reset to the subject; null on failure.
std::unique_ptr<icu::RegexMatcher> makeMatcher(const icu::RegexPattern& pattern, Utf8Text& subject) {
    if (!subject.ok()) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(status));
    if (U_FAILURE(status) || !matcher) return nullptr;
    matcher->reset(subject.get());
    return matcher;
}

RegexMatch currentMatch(icu::RegexMatcher& matcher) {
    RegexMatch match;
    UErrorCode status = U_ZERO_ERROR;
    match.range = {static_cast<std::size_t>(matcher.start64(status)),
                   static_cast<std::size_t>(matcher.end64(status))};
    const int32_t groups = matcher.groupCount();
    match.groups.reserve(static_cast<std::size_t>(groups));
    for (int32_t g = 1; g <= groups; ++g) {
        status = U_ZERO_ERROR;
        const int64_t start = matcher.start64(g, status);
        const int64_t end = matcher.end64(g, status);
        if (U_FAILURE(status) || start < 0 || end < 0) {
            match.groups.emplace_back(std::nullopt);
        } else {
            match.groups.emplace_back(text::ByteRange{static_cast<std::size_t>(start), static_cast<std::size_t>(end)});
        }
    }
    return match;
}

}  // namespace

std::string RegexError::description() const {
    switch (kind) {
    case Kind::invalidPattern: {
        std::string s = "The regular expression pattern is invalid (" + detail;
        if (offset >= 0) s += " at offset " + std::to_string(offset);
        return s + ").";
    }
    case Kind::invalidReplacement:
        return "The replacement template is invalid (" + detail + ").";
    case Kind::matchFailed:
        return "The regular expression could not be matched (" + detail + ").";
    }
    return "Regular expression error.";
}

std::optional<text::ByteRange> RegexMatch::group(std::size_t index) const {
    if (index == 0) return range;
    if (index > groups.size()) return std::nullopt;
    return groups[index - 1];
}

std::string_view RegexMatch::groupText(std::string_view subject, std::size_t index) const {
    const auto g = group(index);
    return g ? g->of(subject) : std::string_view();
}

Regex::Regex(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

std::expected<Regex, RegexError> Regex::compile(std::string_view pattern, RegexOptions options) {
    uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.multiline) flags |= UREGEX_MULTILINE;
    if (options.dotAll) flags |= UREGEX_DOTALL;
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status) || !compiled) {
        return std::unexpected(RegexError{RegexError::Kind::invalidPattern, u_errorName(status),
                                          parseError.offset >= 0 ? static_cast<long>(parseError.offset) : -1});
    }
    auto impl = std::make_shared<Impl>();
    impl->pattern.assign(pattern);
    impl->options = options;
    impl->compiled = std::move(compiled);
    return Regex(std::move(impl));
}

const std::string& Regex::pattern() const { return impl_->pattern; }
RegexOptions Regex::options() const { return impl_->options; }

std::size_t Regex::groupCount() const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(impl_->compiled->matcher(status));
    return U_SUCCESS(status) && matcher ? static_cast<std::size_t>(matcher->groupCount()) : 0;
}

std::optional<std::size_t> Regex::groupIndex(std::string_view name) const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = impl_->compiled->groupNumberFromName(name.data(), static_cast<int32_t>(name.size()), status);
    if (U_FAILURE(status) || n <= 0) return std::nullopt;
    return static_cast<std::size_t>(n);
}

bool Regex::matches(std::string_view subject) const {
    Utf8Text text(subject);
    auto matcher = makeMatcher(*impl_->compiled, text);
    if (!matcher) return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool result = matcher->matches(status);
    return U_SUCCESS(status) && result;
}

bool Regex::containsMatch(std::string_view subject) const { return firstMatch(subject).has_value(); }

std::optional<RegexMatch> Regex::firstMatch(std::string_view subject, std::size_t from) const {
    if (from > subject.size()) return std::nullopt;
    Utf8Text text(subject);
    auto matcher = makeMatcher(*impl_->compiled, text);
    if (!matcher) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher->find(static_cast<int64_t>(from), status) || U_FAILURE(status)) return std::nullopt;
    return currentMatch(*matcher);
}

std::vector<RegexMatch> Regex::allMatches(std::string_view subject) const {
    std::vector<RegexMatch> out;
    Utf8Text text(subject);
    auto matcher = makeMatcher(*impl_->compiled, text);
    if (!matcher) return out;
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find(status) && U_SUCCESS(status)) out.push_back(currentMatch(*matcher));
    return out;
}

std::expected<std::vector<RegexMatch>, RegexError> Regex::allMatchesOrError(std::string_view subject) const {
    Utf8Text text(subject);
    auto matcher = makeMatcher(*impl_->compiled, text);
    if (!matcher) return std::unexpected(RegexError{RegexError::Kind::matchFailed, "no matcher", -1});
    std::vector<RegexMatch> out;
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const bool found = matcher->find(status);
        if (U_FAILURE(status))
            return std::unexpected(RegexError{RegexError::Kind::matchFailed, u_errorName(status), -1});
        if (!found) return out;
        out.push_back(currentMatch(*matcher));
    }
}

std::expected<void, RegexError> Regex::scanMatches(
    std::string_view subject, const std::function<std::size_t(const RegexMatch&)>& resumeAt) const {
    Utf8Text text(subject);
    auto matcher = makeMatcher(*impl_->compiled, text);
    if (!matcher) return std::unexpected(RegexError{RegexError::Kind::matchFailed, "no matcher", -1});
    std::size_t from = 0;
    while (from <= subject.size()) {
        UErrorCode status = U_ZERO_ERROR;
        const bool found = matcher->find(static_cast<int64_t>(from), status);
        if (U_FAILURE(status))
            return std::unexpected(RegexError{RegexError::Kind::matchFailed, u_errorName(status), -1});
        if (!found) return {};
        const RegexMatch match = currentMatch(*matcher);
        from = std::max(resumeAt(match), match.range.begin + 1);
        // Never inside a character: on at its end.
        while (from < subject.size() && (static_cast<unsigned char>(subject[from]) & 0xC0) == 0x80) ++from;
    }
    return {};
}

std::size_t Regex::numberOfMatches(std::string_view subject) const {
    Utf8Text text(subject);
    auto matcher = makeMatcher(*impl_->compiled, text);
    if (!matcher) return 0;
    std::size_t count = 0;
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find(status) && U_SUCCESS(status)) ++count;
    return count;
}

std::expected<std::string, RegexError> Regex::replaceAll(std::string_view subject,
                                                         std::string_view replacementTemplate) const {
    Utf8Text text(subject);
    auto matcher = makeMatcher(*impl_->compiled, text);
    if (!matcher) return std::unexpected(RegexError{RegexError::Kind::matchFailed, "no matcher", -1});
    const icu::UnicodeString replacement = icu::UnicodeString::fromUTF8(
        icu::StringPiece(replacementTemplate.data(), static_cast<int32_t>(replacementTemplate.size())));
    // Expand match by match, copying the text between matches as bytes so
    // that the unmatched parts come back unchanged. The template syntax:
    // "$n" (the longest digit run that names a group), "${name}", and a
    // backslash that makes the next character literal.
    std::string out;
    out.reserve(subject.size());
    std::size_t copied = 0;
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const auto start = static_cast<std::size_t>(matcher->start64(status));
        const auto end = static_cast<std::size_t>(matcher->end64(status));
        out.append(subject.substr(copied, start - copied));
        // Expand the template from this match's groups.
        icu::UnicodeString expanded;
        icu::RegexMatcher& m = *matcher;
        UErrorCode expandStatus = U_ZERO_ERROR;
        const int32_t len = replacement.length();
        for (int32_t i = 0; i < len;) {
            const char16_t c = replacement.charAt(i);
            if (c == u'\\') {
                if (i + 1 >= len) {
                    return std::unexpected(RegexError{RegexError::Kind::invalidReplacement, "trailing backslash", i});
                }
                const UChar32 escaped = replacement.char32At(i + 1);
                expanded.append(escaped);
                i += 1 + U16_LENGTH(escaped);
            } else if (c == u'$') {
                ++i;
                int64_t group = -1;
                if (i < len && replacement.charAt(i) == u'{') {
                    const int32_t close = replacement.indexOf(u'}', i);
                    if (close < 0) {
                        return std::unexpected(
                            RegexError{RegexError::Kind::invalidReplacement, "unterminated group name", i});
                    }
                    std::string name;
                    replacement.tempSubString(i + 1, close - i - 1).toUTF8String(name);
                    const auto index = groupIndex(name);
                    if (!index) {
                        return std::unexpected(
                            RegexError{RegexError::Kind::invalidReplacement, "unknown group name " + name, i});
                    }
                    group = static_cast<int64_t>(*index);
                    i = close + 1;
                } else {
                    // As many digits as still name an existing group.
                    const int32_t groups = m.groupCount();
                    while (i < len && replacement.charAt(i) >= u'0' && replacement.charAt(i) <= u'9') {
                        const int64_t next = (group < 0 ? 0 : group * 10) + (replacement.charAt(i) - u'0');
                        if (group >= 0 && next > groups) break;
                        group = next;
                        ++i;
                    }
                    if (group < 0) {
                        return std::unexpected(
                            RegexError{RegexError::Kind::invalidReplacement, "'$' without a group number", i});
                    }
                    if (group > groups) {
                        return std::unexpected(RegexError{RegexError::Kind::invalidReplacement,
                                                          "no group " + std::to_string(group), i});
                    }
                }
                const int64_t gs = m.start64(static_cast<int32_t>(group), expandStatus);
                const int64_t ge = m.end64(static_cast<int32_t>(group), expandStatus);
                if (U_SUCCESS(expandStatus) && gs >= 0 && ge >= gs) {
                    expanded.append(icu::UnicodeString::fromUTF8(icu::StringPiece(
                        subject.data() + gs, static_cast<int32_t>(ge - gs))));
                }
            } else {
                expanded.append(c);
                ++i;
            }
        }
        expanded.toUTF8String(out);
        copied = end;
    }
    if (U_FAILURE(status)) {
        return std::unexpected(RegexError{RegexError::Kind::matchFailed, u_errorName(status), -1});
    }
    out.append(subject.substr(copied));
    return out;
}

std::string Regex::replaceAllLiteral(std::string_view subject, std::string_view replacement) const {
    return replaceAll(subject, [&](const RegexMatch&) { return std::string(replacement); });
}

std::string Regex::replaceAll(std::string_view subject,
                              const std::function<std::string(const RegexMatch&)>& replacement) const {
    std::string out;
    out.reserve(subject.size());
    std::size_t copied = 0;
    for (const RegexMatch& match : allMatches(subject)) {
        out.append(subject.substr(copied, match.range.begin - copied));
        out += replacement(match);
        copied = match.range.end;
    }
    out.append(subject.substr(copied));
    return out;
}

std::vector<std::string_view> Regex::split(std::string_view subject) const {
    std::vector<std::string_view> out;
    if (subject.empty()) return out;
    std::size_t previous = 0;
    for (const RegexMatch& match : allMatches(subject)) {
        if (match.range.empty() && (match.range.begin == 0 || match.range.begin == subject.size())) continue;
        out.push_back(subject.substr(previous, match.range.begin - previous));
        previous = match.range.end;
    }
    out.push_back(subject.substr(previous));
    return out;
}

std::string Regex::escapedPattern(std::string_view literal) {
    std::string out;
    out.reserve(literal.size() * 2);
    for (char c : literal) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && std::ispunct(u)) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string Regex::escapedTemplate(std::string_view literal) {
    std::string out;
    out.reserve(literal.size() + 4);
    for (char c : literal) {
        if (c == '\\' || c == '$') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace dravel::platform
