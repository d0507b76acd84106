#include "Dravel/prompt/TextHelpers.h"

#include "Dravel/prompt/PromptText.h"
#include "Platform/foundation/Text.h"

namespace dravel {

using prompt_text::GraphemeWalker;

std::vector<std::string_view> whitespaceWords(std::string_view text, std::optional<std::size_t> maxSplits) {
    std::vector<std::string_view> words;
    if (text.empty()) return words;
    if (maxSplits && *maxSplits == 0) {
        words.push_back(text);
        return words;
    }
    GraphemeWalker walker(text);
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t after = walker.next(at);
        if (prompt_text::isWhitespace(text.substr(at, after - at))) {
            const bool appended = at > start;
            if (appended) words.push_back(text.substr(start, at - start));
            start = after;
            at = after;
            if (appended && maxSplits && words.size() == *maxSplits) break;
            continue;
        }
        at = after;
    }
    if (start < text.size()) words.push_back(text.substr(start));
    return words;
}

std::vector<std::string_view> letterWords(std::string_view text) {
    std::vector<std::string_view> words;
    GraphemeWalker walker(text);
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t after = walker.next(at);
        const std::string_view ch = text.substr(at, after - at);
        const bool inWord = prompt_text::isLetter(ch) || prompt_text::isNumber(ch) || ch == "'";
        if (!inWord) {
            if (at > start) words.push_back(text.substr(start, at - start));
            start = after;
        }
        at = after;
    }
    if (start < text.size()) words.push_back(text.substr(start));
    return words;
}

std::optional<std::string_view> firstCharacter(std::string_view text) {
    if (text.empty()) return std::nullopt;
    GraphemeWalker walker(text);
    return walker.characterAt(0);
}

std::optional<std::string_view> lastCharacter(std::string_view text) {
    if (text.empty()) return std::nullopt;
    GraphemeWalker walker(text);
    return walker.characterBefore(text.size());
}

std::optional<char32_t> lastScalar(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return prompt_text::lastScalar(text);
}

std::string_view lastCharacters(std::size_t n, std::string_view text) {
    GraphemeWalker walker(text);
    std::size_t at = text.size();
    for (std::size_t i = 0; i < n && at > 0; ++i) at = walker.previous(at);
    return text.substr(at);
}

std::string_view droppingFirstCharacters(std::size_t n, std::string_view text) {
    GraphemeWalker walker(text);
    std::size_t at = 0;
    for (std::size_t i = 0; i < n && at < text.size(); ++i) at = walker.next(at);
    return text.substr(at);
}

std::string_view droppingLastCharacters(std::size_t n, std::string_view text) {
    GraphemeWalker walker(text);
    std::size_t at = text.size();
    for (std::size_t i = 0; i < n && at > 0; ++i) at = walker.previous(at);
    return text.substr(0, at);
}

void removeFirstCharacters(std::string& text, std::size_t n) {
    const std::size_t cut = text.size() - droppingFirstCharacters(n, text).size();
    text.erase(0, cut);
}

void removeLastCharacter(std::string& text) {
    if (text.empty()) return;
    GraphemeWalker walker(text);
    text.resize(walker.previous(text.size()));
}

void removeLastScalar(std::string& text) {
    if (text.empty()) return;
    std::size_t offset = text.size();
    platform::text::decodePrevious(text, offset);
    text.resize(offset);
}

std::string_view leadingScalarRun(std::string_view text, bool (*inSet)(char32_t)) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t next = offset;
        if (!inSet(platform::text::decodeNext(text, next))) break;
        offset = next;
    }
    return text.substr(0, offset);
}

bool containsLineBreak(std::string_view run) {
    for (std::size_t offset = 0; offset < run.size();)
        if (prompt_text::isNewlineScalar(platform::text::decodeNext(run, offset))) return true;
    return false;
}

}  // namespace dravel
