#include "Dravel/prompt/CompletionSeamGuard.h"

#include "Dravel/base/TextHelpers.h"
#include "Dravel/base/WordBoundaryHelpers.h"
#include "Dravel/prompt/PromptText.h"
#include "Platform/foundation/Text.h"

namespace dravel {

namespace text = platform::text;
using namespace prompt_text;
using Assessment = CompletionSeamGuard::SpellingAssessment;

namespace {

bool isUnspacedScalar(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF65 && c <= 0xFF9F);
}

bool containsUnspacedScalar(std::string_view s) {
    for (std::size_t offset = 0; offset < s.size();)
        if (isUnspacedScalar(text::decodeNext(s, offset))) return true;
    return false;
}

bool isConnector(std::string_view ch) { return ch == "'" || ch == "\u2019" || ch == "-"; }
bool isWordCharacter(std::string_view ch) { return isLetterCharacter(ch) || isConnector(ch); }

// A non-empty word whose first and last characters are letters and whose
// characters are all word characters.
bool isPlainWord(std::string_view w) {
    if (w.empty()) return false;
    text::GraphemeWalker walker(w);
    std::string_view first, last;
    for (std::size_t at = 0; at < w.size();) {
        const std::size_t after = walker.next(at);
        const std::string_view ch = w.substr(at, after - at);
        if (!isWordCharacter(ch)) return false;
        if (first.empty()) first = ch;
        last = ch;
        at = after;
    }
    return isLetterCharacter(first) && isLetterCharacter(last);
}

// The end (byte offset) of the run of characters from `from` that satisfy
// the predicate.
template <class Predicate>
std::size_t runEnd(text::GraphemeWalker& walker, std::size_t from, Predicate predicate) {
    const std::string_view s = walker.text();
    std::size_t at = from;
    while (at < s.size()) {
        const std::size_t after = walker.next(at);
        if (!predicate(s.substr(at, after - at))) break;
        at = after;
    }
    return at;
}

}  // namespace

bool CompletionSeamGuard::hasJunkPunctuationRun(std::string_view precedingText, std::string_view completion) {
    text::GraphemeWalker walker(completion);
    std::string_view runCharacter;
    std::size_t runStart = 0;
    std::size_t runLength = 0;
    for (std::size_t at = 0; at < completion.size();) {
        const std::size_t after = walker.next(at);
        const std::string_view ch = completion.substr(at, after - at);
        if (ch == runCharacter) {
            ++runLength;
        } else {
            runCharacter = ch;
            runStart = at;
            runLength = 1;
        }
        if (runLength == 4 && (isPunctuation(ch) || isSymbol(ch))) {
            if (runStart != 0) return true;
            std::size_t endings = 0;
            std::string_view rest = precedingText;
            while (!rest.empty()) {
                const auto last = lastCharacter(rest);
                if (*last != ch) break;
                ++endings;
                rest.remove_suffix(last->size());
            }
            if (endings < 2) return true;
        }
        at = after;
    }
    return false;
}

std::optional<std::string> CompletionSeamGuard::seamWord(std::string_view precedingText, std::string_view completion) {
    const auto last = lastCharacter(precedingText);
    const auto first = firstCharacter(completion);
    if (!last || !first || !isLetterCharacter(*last) || !isLetterCharacter(*first)) return std::nullopt;
    text::GraphemeWalker typed(precedingText);
    std::size_t start = precedingText.size();
    while (start > 0) {
        const std::size_t previous = typed.previous(start);
        if (!isLetterCharacter(precedingText.substr(previous, start - previous))) break;
        start = previous;
    }
    text::GraphemeWalker walker(completion);
    const std::size_t end = runEnd(walker, 0, isLetterCharacter);
    std::string word = std::string(precedingText.substr(start)) + std::string(completion.substr(0, end));
    if (text::graphemeCount(word) <= 3) return std::nullopt;
    if (!isLowercase(*firstCharacter(word))) return std::nullopt;
    if (containsUnspacedScalar(word)) return std::nullopt;
    return word;
}

CompletionSeamGuard::LeadingWord CompletionSeamGuard::leadingWord(std::string_view precedingText,
                                                                  std::string_view completion) {
    using Kind = LeadingWord::Kind;
    if (completion.empty()) return {Kind::notYetJudgeable, {}, false};
    text::GraphemeWalker walker(completion);
    std::size_t firstLetter = completion.size();
    bool allInert = true;  // white space, punctuation or symbols only
    for (std::size_t at = 0; at < completion.size();) {
        const std::size_t after = walker.next(at);
        const std::string_view ch = completion.substr(at, after - at);
        if (isLetterCharacter(ch)) {
            firstLetter = at;
            break;
        }
        if (!(isWhitespaceCharacter(ch) || isPunctuation(ch) || isSymbol(ch))) allInert = false;
        at = after;
    }
    if (firstLetter == completion.size())
        return {allInert ? Kind::notYetJudgeable : Kind::nothingToCheck, {}, false};

    const std::string_view before = completion.substr(0, firstLetter);
    bool beforeHasNumber = false;
    bool beforeOnlyConnectors = true;
    {
        text::GraphemeWalker b(before);
        for (std::size_t at = 0; at < before.size();) {
            const std::size_t after = b.next(at);
            const std::string_view ch = before.substr(at, after - at);
            if (isNumberCharacter(ch)) beforeHasNumber = true;
            if (!isConnector(ch)) beforeOnlyConnectors = false;
            at = after;
        }
    }
    if (beforeHasNumber) return {Kind::nothingToCheck, {}, false};
    const std::size_t tokenEnd =
        runEnd(walker, firstLetter, [](std::string_view ch) { return !isWhitespaceCharacter(ch); });
    {
        const std::string_view token = completion.substr(firstLetter, tokenEnd - firstLetter);
        text::GraphemeWalker t(token);
        if (runEnd(t, 0, [](std::string_view ch) { return !isNumberCharacter(ch); }) != token.size())
            return {Kind::nothingToCheck, {}, false};
    }
    const auto typedLast = lastCharacter(precedingText);
    if (typedLast && isLetterCharacter(*typedLast) && beforeOnlyConnectors) return {Kind::nothingToCheck, {}, false};

    // The word: letters, and a connector followed by a letter.
    std::size_t at = firstLetter;
    std::size_t letters = 0;
    bool followedByMore = true;
    while (true) {
        if (at >= completion.size()) {
            followedByMore = false;
            break;
        }
        const std::size_t after = walker.next(at);
        const std::string_view ch = completion.substr(at, after - at);
        if (isLetterCharacter(ch)) {
            ++letters;
            at = after;
            continue;
        }
        if (isConnector(ch)) {
            if (after < completion.size() && isLetterCharacter(walker.characterAt(after))) {
                at = after;
                continue;
            }
            followedByMore = after < completion.size();
            break;
        }
        followedByMore = true;
        break;
    }
    const std::string_view word = completion.substr(firstLetter, at - firstLetter);
    {
        text::GraphemeWalker w(word);
        bool first = true;
        for (std::size_t i = 0; i < word.size();) {
            const std::size_t after = w.next(i);
            const std::string_view ch = word.substr(i, after - i);
            if (isLetterCharacter(ch)) {
                if (first && !isLowercase(ch)) return {Kind::nothingToCheck, {}, false};
                if (!first && isUppercase(ch)) return {Kind::nothingToCheck, {}, false};
                first = false;
            }
            i = after;
        }
    }
    if (containsUnspacedScalar(word)) return {Kind::nothingToCheck, {}, false};
    if (letters < 4) return {followedByMore ? Kind::nothingToCheck : Kind::notYetJudgeable, {}, false};
    return {Kind::candidate, std::string(word), followedByMore};
}

std::optional<CompletionSeamGuard::Outcome> CompletionSeamGuard::fragmentOutcome(std::string_view fragment,
                                                                                 std::string_view completion,
                                                                                 bool isFinal,
                                                                                 const Assessor& assessor) {
    if (completion.empty()) return std::nullopt;
    text::GraphemeWalker walker(completion);
    if (!isWordCharacter(walker.characterAt(0))) return std::nullopt;
    const std::size_t headEnd = runEnd(walker, 0, isWordCharacter);
    const std::string_view head = completion.substr(0, headEnd);
    const std::string_view rest = completion.substr(headEnd);
    if (!rest.empty()) {
        const std::string_view restFirst = walker.characterAt(headEnd);
        if (isNumberCharacter(restFirst) || restFirst == "_") return std::nullopt;
    }
    const std::string joined = std::string(fragment) + std::string(head);
    const auto headLast = lastCharacter(head);
    if (!isFinal) {
        if (headEnd < completion.size() && isConnector(*headLast)) return Outcome::undecided();
        if (headEnd == completion.size()) {
            if (isConnector(*headLast)) return Outcome::undecided();
            if (text::graphemeCount(joined) < 4 || assessor(joined) != Assessment::known) return Outcome::undecided();
        }
    }
    const Assessment joinedAssessment = assessor(joined);
    if (isLowercase(*firstCharacter(joined)) && text::graphemeCount(joined) >= 4 &&
        joinedAssessment == Assessment::correctableTypo) {
        if (isPlainWord(fragment) && isPlainWord(head) && assessor(fragment) == Assessment::known &&
            assessor(head) == Assessment::known)
            return Outcome::accept(" " + std::string(completion), false);
        return Outcome::reject(Verdict::seamMisspelling(joined));
    }
    if (joinedAssessment != Assessment::known) return Outcome::accept(std::string(head), true);
    return Outcome::accept(std::string(completion), false);
}

CompletionSeamGuard::Verdict CompletionSeamGuard::coreVerdict(std::string_view precedingText,
                                                              std::string_view completion, const Assessor& assessor) {
    if (hasJunkPunctuationRun(precedingText, completion)) return Verdict::junkPunctuationRun();
    if (const auto word = seamWord(precedingText, completion); word && assessor(*word) == Assessment::correctableTypo)
        return Verdict::seamMisspelling(*word);
    const LeadingWord leading = leadingWord(precedingText, completion);
    if (leading.kind == LeadingWord::Kind::candidate && assessor(leading.word) == Assessment::correctableTypo)
        return Verdict::leadingWordMisspelling(leading.word);
    return Verdict::allow();
}

CompletionSeamGuard::Outcome CompletionSeamGuard::verdict(std::string_view precedingText, std::string_view completion,
                                                          bool isFinal, const Assessor& assessor) {
    if (hasJunkPunctuationRun(precedingText, completion)) return Outcome::reject(Verdict::junkPunctuationRun());
    if (completion.empty()) return Outcome::undecided();
    if (const auto fragment = trailingWordFragment(precedingText)) {
        if (auto outcome = fragmentOutcome(*fragment, completion, isFinal, assessor)) return *outcome;
        text::GraphemeWalker walker(completion);
        if (isWhitespaceCharacter(walker.characterAt(0))) {
            const std::size_t start = runEnd(walker, 0, isWhitespaceCharacter);
            const std::size_t end = runEnd(walker, start, isLetterCharacter);
            const std::string_view next = completion.substr(start, end - start);
            if (text::graphemeCount(*fragment) < text::graphemeCount(next) &&
                text::lowercased(next).starts_with(text::lowercased(*fragment)))
                return Outcome::reject(Verdict::abandonedWord(*fragment));
            if (assessor(*fragment) == Assessment::correctableTypo)
                return Outcome::reject(Verdict::abandonedWord(*fragment));
        }
    }
    if (!isFinal) {
        const LeadingWord leading = leadingWord(precedingText, completion);
        if (leading.kind == LeadingWord::Kind::notYetJudgeable) return Outcome::undecided();
        if (leading.kind == LeadingWord::Kind::candidate && !leading.followedByMore) {
            const auto last = lastCharacter(completion);
            if (isConnector(*last) || text::graphemeCount(leading.word) < 4 ||
                assessor(leading.word) != Assessment::known)
                return Outcome::undecided();
        }
    }
    const Verdict core = coreVerdict(precedingText, completion, assessor);
    if (core.kind == Verdict::Kind::allow) return Outcome::accept(std::string(completion), false);
    return Outcome::reject(core);
}

}  // namespace dravel
