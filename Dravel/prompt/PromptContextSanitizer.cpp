#include "Dravel/prompt/PromptContextSanitizer.h"

#include "Dravel/base/TextHelpers.h"
#include "Dravel/prompt/PromptPatterns.h"
#include "Dravel/prompt/PromptText.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

namespace dravel {

namespace text = platform::text;
using namespace prompt_text;

namespace {

bool isKeptScalar(char32_t c) {
    return text::contains(text::CharacterSet::alphanumerics, c) ||
           text::contains(text::CharacterSet::whitespacesAndNewlines, c) || c == U'@' || c == U'.';
}

struct WordTables {
    std::unordered_set<std::string_view> commonShortWords{
        "a", "i", "an", "am", "as", "at", "be", "by", "do", "go", "he", "if", "in",
        "is", "it", "me", "my", "no", "of", "on", "or", "so", "to", "up", "us", "we"};
    std::unordered_set<std::string_view> technicalWords{
        "ai", "api", "app", "apps", "ax", "bug", "bugs", "ci", "cmd", "css", "dom", "git", "gpu", "html", "http",
        "id", "ids", "io", "json", "llm", "ocr", "pdf", "pr", "prs", "qa", "sql", "ui", "url", "ux", "xpc"};
    std::unordered_set<std::string_view> acronyms{
        "AI", "API", "AX", "CI", "CPU", "CSS", "DOM", "GPU", "HTML", "HTTP", "ID", "IO",
        "JSON", "LLM", "OCR", "PDF", "PR", "QA", "SQL", "UI", "URL", "UX", "XPC"};
    std::array<std::string_view, 42> knownTerms{
        "accept", "app", "autocomplete", "button", "chat", "chrome", "class", "code", "velmoran", "context",
        "dravel", "document", "email", "error", "field", "file", "fix", "function", "github", "google",
        "issue", "jira", "linear", "message", "model", "notion", "pane", "prompt", "pull", "request",
        "safari", "screen", "setting", "slack", "summary", "swift", "task", "test", "token", "user",
        "view", "xcode"};
};

const WordTables& tables() {
    static const WordTables instance;
    return instance;
}

bool containsKnownTerm(std::string_view lower) {
    for (std::string_view term : tables().knownTerms)
        if (lower.find(term) != std::string_view::npos) return true;
    return false;
}

// Collapses the white-space runs of one line (the "\s+" class of the
// regular expression) and trims it. Lines without a run to collapse skip
// the regular expression.
std::string collapsedLine(std::string_view line) {
    bool needsCollapse = false;
    bool previousWasSpace = false;
    for (std::size_t offset = 0; offset < line.size();) {
        const char32_t c = text::decodeNext(line, offset);
        const bool space = isRegexSpaceScalar(c);
        if (space && (c != U' ' || previousWasSpace)) {
            needsCollapse = true;
            break;
        }
        previousWasSpace = space;
    }
    if (!needsCollapse) return std::string(text::trimming(line, text::CharacterSet::whitespacesAndNewlines));
    const std::string collapsed = prompt_patterns::whitespaceRun().replaceAllLiteral(line, " ");
    return std::string(text::trimming(collapsed, text::CharacterSet::whitespacesAndNewlines));
}

std::vector<std::string_view> splitLines(std::string_view s) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t offset = 0; offset < s.size();) {
        const std::size_t at = offset;
        if (text::isLineBreakScalar(text::decodeNext(s, offset))) {
            lines.push_back(s.substr(start, at - start));
            start = offset;
        }
    }
    lines.push_back(s.substr(start));
    return lines;
}

std::string limited(std::string_view s, std::optional<std::int64_t> maxCharacters) {
    if (maxCharacters) s = text::prefixGraphemes(s, static_cast<std::size_t>(std::max<std::int64_t>(0, *maxCharacters)));
    return std::string(text::trimming(s, text::CharacterSet::whitespacesAndNewlines));
}

std::vector<std::string_view> splitKeepingEmpty(std::string_view s, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = s.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(s.substr(start));
            return pieces;
        }
        pieces.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

template <class Predicate>
bool anyCharacter(std::string_view s, Predicate predicate) {
    text::GraphemeWalker walker(s);
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t after = walker.next(at);
        if (predicate(s.substr(at, after - at))) return true;
        at = after;
    }
    return false;
}

bool isDottedName(std::string_view token) {
    const auto pieces = splitKeepingEmpty(token, '.');
    if (pieces.size() < 2) return false;
    bool hasLetter = false;
    for (std::string_view piece : pieces) {
        if (piece.empty()) return false;
        if (anyCharacter(piece, isLetterCharacter)) hasLetter = true;
    }
    return hasLetter;
}

bool looksLikeEmailAddress(std::string_view token) {
    const auto pieces = splitKeepingEmpty(token, '@');
    return pieces.size() == 2 && anyCharacter(pieces[0], isLetterCharacter) && isDottedName(pieces[1]);
}

bool isDominatedByOneCharacter(std::string_view lower) {
    std::unordered_map<char32_t, std::size_t> counts;
    std::size_t total = 0;
    for (std::size_t offset = 0; offset < lower.size();) {
        const char32_t c = text::decodeNext(lower, offset);
        if (!text::contains(text::CharacterSet::alphanumerics, c)) continue;
        ++counts[c];
        ++total;
    }
    if (total < 4) return false;
    std::size_t most = 0;
    for (const auto& [scalar, count] : counts) most = std::max(most, count);
    return most * 2 >= total;
}

bool hasIrregularCapitals(std::string_view token, std::size_t characters, std::string_view lower) {
    if (characters >= 13) return false;
    std::size_t letters = 0, upper = 0, lowerCount = 0;
    bool firstLetterUpper = false;
    bool sawLetter = false;
    text::GraphemeWalker walker(token);
    for (std::size_t at = 0; at < token.size();) {
        const std::size_t after = walker.next(at);
        const std::string_view ch = token.substr(at, after - at);
        at = after;
        if (!isLetterCharacter(ch)) continue;
        ++letters;
        const bool isUpper = isUppercase(ch);
        if (!sawLetter) firstLetterUpper = isUpper;
        sawLetter = true;
        if (isUpper) ++upper;
        if (isLowercase(ch)) ++lowerCount;
    }
    if (letters < 4 || upper == 0 || lowerCount == 0) return false;
    if (containsKnownTerm(lower)) return false;
    return !firstLetterUpper || upper > 1;
}

struct OCRTokenAssessment {
    bool shouldKeep = false;
    bool isStrongSignal = false;
};

OCRTokenAssessment assess(std::string_view token) {
    const WordTables& t = tables();
    const std::string lower = text::lowercased(token);
    const std::size_t characters = text::graphemeCount(token);

    bool allNumbers = true;
    bool hasLetter = false;
    bool hasNumber = false;
    {
        text::GraphemeWalker walker(token);
        for (std::size_t at = 0; at < token.size();) {
            const std::size_t after = walker.next(at);
            const std::string_view ch = token.substr(at, after - at);
            at = after;
            const bool number = isNumberCharacter(ch);
            if (!number) allNumbers = false;
            if (number) hasNumber = true;
            if (isLetterCharacter(ch)) hasLetter = true;
        }
    }
    if (allNumbers) return {false, false};
    if (looksLikeEmailAddress(token)) return {true, true};
    if (isDottedName(token)) return {true, true};
    if (t.technicalWords.contains(lower)) return {true, true};
    if (t.acronyms.contains(token)) return {true, true};
    if (isDominatedByOneCharacter(lower)) return {false, false};
    for (std::size_t offset = 0; offset < token.size();) {
        const char32_t c = text::decodeNext(token, offset);
        if (c > 0x7F && text::isAlphabeticScalar(c)) return {true, true};
    }
    if (characters >= 3) {
        if (hasLetter && hasNumber) {
            const bool known = containsKnownTerm(lower);
            return {known, known};
        }
        if (hasIrregularCapitals(token, characters, lower) || !hasLetter) return {false, false};
        if (containsKnownTerm(lower)) return {true, true};
        const bool vowel = lower.find_first_of("aeiouy") != std::string::npos;
        return {vowel, vowel};
    }
    return {t.commonShortWords.contains(lower), false};
}

std::string filteredScreenLine(std::string_view line) {
    std::vector<std::string_view> tokens;
    for (std::string_view piece : splitKeepingEmpty(line, ' '))
        if (!piece.empty()) tokens.push_back(piece);
    if (tokens.empty()) return {};
    std::vector<std::string_view> kept;
    bool strong = false;
    for (std::string_view token : tokens) {
        const OCRTokenAssessment a = assess(token);
        if (a.shouldKeep) {
            kept.push_back(token);
            if (a.isStrongSignal) strong = true;
        }
    }
    if (kept.size() * 2 < tokens.size()) return {};
    if (!strong) return {};
    std::string out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) out += ' ';
        out += kept[i];
    }
    return out;
}

}  // namespace

std::string PromptContextSanitizer::sanitize(std::string_view input, std::optional<std::int64_t> maxCharacters) {
    std::string escaped;
    if (input.find('\x1B') != std::string_view::npos) {
        escaped = prompt_patterns::terminalEscape().replaceAllLiteral(input, " ");
        input = escaped;
    }
    std::string kept;
    kept.reserve(input.size());
    for (std::size_t offset = 0; offset < input.size();) {
        const std::size_t start = offset;
        const char32_t c = text::decodeNext(input, offset);
        if (isKeptScalar(c)) kept.append(input.substr(start, offset - start));
        else kept.push_back(' ');
    }
    std::string joined;
    joined.reserve(kept.size());
    for (std::string_view line : splitLines(kept)) {
        const std::string collapsed = collapsedLine(line);
        if (collapsed.empty()) continue;
        if (!joined.empty()) joined.push_back('\n');
        joined += collapsed;
    }
    return limited(joined, maxCharacters);
}

std::string PromptContextSanitizer::sanitizeScreenText(std::string_view input,
                                                       std::optional<std::int64_t> maxCharacters) {
    const std::string cleaned = sanitize(input);
    std::string joined;
    for (std::string_view line : splitLines(cleaned)) {
        const std::string filtered = filteredScreenLine(line);
        if (filtered.empty()) continue;
        if (!joined.empty()) joined.push_back('\n');
        joined += filtered;
    }
    return limited(joined, maxCharacters);
}

std::unordered_set<std::string> PromptContextSanitizer::words(std::string_view input, std::int64_t minimumLength) {
    std::unordered_set<std::string> result;
    const std::string lower = text::lowercased(input);
    const std::string_view s = lower;
    std::size_t start = 0;
    auto flush = [&](std::size_t end) {
        if (end > start) {
            const std::string_view piece = s.substr(start, end - start);
            if (static_cast<std::int64_t>(text::graphemeCount(piece)) >= minimumLength) result.emplace(piece);
        }
    };
    for (std::size_t offset = 0; offset < s.size();) {
        const std::size_t at = offset;
        if (!text::contains(text::CharacterSet::alphanumerics, text::decodeNext(s, offset))) {
            flush(at);
            start = offset;
        }
    }
    flush(s.size());
    return result;
}

std::string PromptContextSanitizer::collapsingWhitespace(std::string_view input) {
    const std::string collapsed = prompt_patterns::whitespaceRun().replaceAllLiteral(input, " ");
    return std::string(text::trimming(collapsed, text::CharacterSet::whitespacesAndNewlines));
}

std::string PromptContextSanitizer::alphanumericsOnly(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t offset = 0; offset < input.size();) {
        const std::size_t start = offset;
        if (text::contains(text::CharacterSet::alphanumerics, text::decodeNext(input, offset)))
            out.append(input.substr(start, offset - start));
    }
    return out;
}

}  // namespace dravel
