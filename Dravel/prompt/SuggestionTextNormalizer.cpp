#include "Dravel/prompt/SuggestionTextNormalizer.h"

#include "Dravel/base/WordBoundaryHelpers.h"
#include "Dravel/prompt/DegenerateOutputChecks.h"
#include "Dravel/prompt/PromptEchoCut.h"
#include "Dravel/prompt/PromptPatterns.h"
#include "Dravel/prompt/PromptText.h"
#include "Dravel/prompt/SeamSpacing.h"
#include "Dravel/prompt/TextHelpers.h"
#include "Platform/foundation/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <string>

namespace dravel {

namespace text = platform::text;
using namespace prompt_text;
using Reason = SuggestionSuppressionReason;

namespace {

constexpr std::array<std::string_view, 9> kOpeningTokens{
    "<|im_start|>", "<start_of_turn>", "<|user|>", "<|assistant|>", "<|system|>",
    "<|start_header_id|>", "<|end_header_id|>", "[INST]", "[/INST]"};
constexpr std::array<std::string_view, 5> kEndTokens{"<|im_end|>", "<|endoftext|>", "<|end|>", "<end_of_turn>",
                                                     "<|eot_id|>"};

struct Label {
    std::string text;
    std::size_t characters;
};

// The scaffolding labels, longest first (a stable sort of the defining order).
const std::vector<Label>& scaffoldingLabels() {
    static const std::vector<Label> labels = [] {
        std::vector<Label> list;
        for (const char* l : {"Your style preferences:", "Text before the caret:", "Text after the caret:",
                              "User Profile Context:", "Text before caret:", "Final instruction:", "Text after caret:",
                              "User's clipboard:", "Screen context:", "Screen content:", "Continuation:",
                              "Application:", "Task:", "App:"})
            list.push_back({l, text::graphemeCount(l)});
        std::stable_sort(list.begin(), list.end(),
                         [](const Label& a, const Label& b) { return a.characters > b.characters; });
        return list;
    }();
    return labels;
}

bool isBlankRunScalar(char32_t c) { return isControlScalar(c) || isWhitespaceOrNewlineScalar(c); }
bool isControlOrNewlineScalar(char32_t c) { return isControlScalar(c) || isNewlineScalar(c); }

bool leadingBlankRunHasLineBreak(std::string_view s) { return containsLineBreak(leadingScalarRun(s, isBlankRunScalar)); }

std::string_view trimmingScalars(std::string_view s, bool (*inSet)(char32_t)) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t next = begin;
        if (!inSet(text::decodeNext(s, next))) break;
        begin = next;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t previous = end;
        if (!inSet(text::decodePrevious(s, previous))) break;
        end = previous;
    }
    return s.substr(begin, end - begin);
}

// The text without its leading white-space characters.
std::string_view droppingLeadingWhitespace(std::string_view s) {
    GraphemeWalker walker(s);
    std::size_t at = 0;
    while (at < s.size()) {
        const std::size_t after = walker.next(at);
        if (!isWhitespace(s.substr(at, after - at))) break;
        at = after;
    }
    return s.substr(at);
}

void removeAll(std::string& s, std::string_view what) {
    std::size_t at = s.find(what);
    if (at == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    std::size_t start = 0;
    for (; at != std::string::npos; at = s.find(what, start)) {
        out.append(s, start, at - start);
        start = at + what.size();
    }
    out.append(s, start, std::string::npos);
    s = std::move(out);
}

void stripChatTemplateTokens(std::string& s) {
    if (s.find("<|start_header_id|>") != std::string::npos)
        s = prompt_patterns::chatHeader().replaceAllLiteral(s, "");

    // An opening token that starts a later line (after real content) ends
    // the completion there.
    std::size_t firstContent = s.size();
    {
        GraphemeWalker walker(s);
        for (std::size_t at = 0; at < s.size();) {
            const std::size_t after = walker.next(at);
            if (!isWhitespace(std::string_view(s).substr(at, after - at))) {
                firstContent = at;
                break;
            }
            at = after;
        }
    }
    std::size_t cut = std::string::npos;
    for (std::string_view token : kOpeningTokens) {
        for (std::size_t at = s.find(token); at != std::string::npos; at = s.find(token, at + 1)) {
            std::size_t end = at;
            while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
            if (end == 0) continue;
            if (!isNewlineScalar(prompt_text::lastScalar(std::string_view(s).substr(0, end)))) continue;
            if (firstContent >= end) continue;
            cut = std::min(cut, at);
            break;
        }
    }
    if (cut != std::string::npos) s.resize(cut);

    for (std::string_view token : kOpeningTokens) removeAll(s, token);

    std::size_t endCut = std::string::npos;
    for (std::string_view token : kEndTokens) endCut = std::min(endCut, s.find(token));
    if (endCut != std::string::npos) s.resize(endCut);
}

void stripReasoningBlocks(std::string& s) {
    if (s.find("<think>") == std::string::npos) return;
    if (const auto match = prompt_patterns::closedReasoningBlock().firstMatch(s))
        s.erase(match->range.begin, match->range.length());
    if (const auto match = prompt_patterns::unclosedReasoningBlock().firstMatch(s))
        s.erase(match->range.begin, match->range.length());
}

// Removes a copy of the prompt (or of the text before the caret) that the
// model put in front of its continuation. Returns whether the rest began on
// a new line.
bool stripEchoedPrefixes(std::string& s, const SuggestionRequest& request,
                         const std::vector<std::string>& extraPromptTexts) {
    bool startedOnNewLine = false;
    const std::string& prefixText = request.prefixText;
    auto stripCandidate = [&](const std::string& candidate) {
        if (candidate.empty() || !hasCharacterPrefix(s, candidate)) return;
        s.erase(0, candidate.size());
        startedOnNewLine = leadingBlankRunHasLineBreak(s);
        if (!startedOnNewLine || request.isMultiLineEnabled) {
            s = std::string(trimmingScalars(s, isControlOrNewlineScalar));
            return;
        }
        GraphemeWalker walker(s);
        std::size_t at = 0;
        while (at < s.size()) {
            if (!prefixText.empty() && hasCharacterPrefix(std::string_view(s).substr(at), prefixText)) break;
            const std::size_t after = walker.next(at);
            const std::string_view ch = std::string_view(s).substr(at, after - at);
            bool blank = true;
            for (std::size_t offset = 0; offset < ch.size() && blank;)
                blank = isBlankRunScalar(text::decodeNext(ch, offset));
            if (!blank) break;
            at = after;
        }
        s.erase(0, at);
    };
    stripCandidate(request.prompt);
    for (const std::string& extra : extraPromptTexts) stripCandidate(extra);
    if (!prefixText.empty() && hasCharacterPrefix(s, prefixText)) {
        s.erase(0, prefixText.size());
        startedOnNewLine = false;
    }
    return startedOnNewLine;
}

// Whether a label begins the text, compared without regard to letter case.
bool beginsWithLabel(std::string_view rest, const Label& label) {
    const std::string_view head = text::prefixGraphemes(rest, label.characters);
    if (head.size() == label.text.size() && std::equal(head.begin(), head.end(), label.text.begin(), [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? a + 32 : a) == (b >= 'A' && b <= 'Z' ? b + 32 : b);
        }))
        return true;
    if (text::isASCII(head)) return false;
    return text::lowercased(head) == text::lowercased(label.text);
}

bool canTakeSeparatingSpace(std::string_view ch) {
    if (isLetter(ch) || isNumber(ch) || ch == "\"" || ch == "'") return true;
    const unsigned mask = generalCategoryMask(firstScalar(ch));
    return (mask & (U_GC_PS_MASK | U_GC_PI_MASK | U_GC_SM_MASK | U_GC_SC_MASK | U_GC_SK_MASK | U_GC_SO_MASK)) != 0;
}

bool isUnspacedScriptScalar(char32_t c) {
    return (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0x0E00 && c <= 0x0EFF) ||
           (c >= 0x3040 && c <= 0x30FF) || (c >= 0x20000 && c <= 0x3134F);
}

bool containsUnspacedScriptScalar(std::string_view ch) {
    for (std::size_t offset = 0; offset < ch.size();)
        if (isUnspacedScriptScalar(text::decodeNext(ch, offset))) return true;
    return false;
}

std::string withOpeningQuoteSubstitution(std::string_view s) {
    if (s.starts_with('"')) return "\u201C" + std::string(s.substr(1));
    if (s.starts_with('\'')) return "\u2018" + std::string(s.substr(1));
    return std::string(s);
}

NormalizedSuggestion suppressed(Reason reason) { return {std::string(), reason}; }

}  // namespace

NormalizedSuggestion SuggestionTextNormalizer::normalize(std::string_view rawText, const SuggestionRequest& request,
                                                         const std::vector<std::string>& extraPromptTexts) {
    const std::string_view precedingText = request.context.precedingText;
    const bool multiLine = request.isMultiLineEnabled;

    // 1. Whether the raw text has content.
    const bool rawHasContent = !text::trimmingWhitespace(rawText).empty();

    // 2. No carriage returns.
    std::string s;
    s.reserve(rawText.size());
    for (char c : rawText)
        if (c != '\r') s.push_back(c);

    // 3.-5. Chat-template tokens, reasoning blocks, echoed prefixes.
    stripChatTemplateTokens(s);
    stripReasoningBlocks(s);
    bool startedOnNewLine = stripEchoedPrefixes(s, request, extraPromptTexts);

    // 6.
    if (!startedOnNewLine) startedOnNewLine = leadingBlankRunHasLineBreak(s);

    // 7. Control characters and line breaks at the ends; spaces stay.
    s = std::string(trimmingScalars(trimmingScalars(s, isControlOrNewlineScalar), isNewlineScalar));

    // 8. Scaffolding labels.
    bool labelAfterLineBreak = false;
    while (true) {
        const std::string_view rest = droppingLeadingWhitespace(s);
        const Label* found = nullptr;
        for (const Label& label : scaffoldingLabels())
            if (beginsWithLabel(rest, label)) {
                found = &label;
                break;
            }
        if (!found) break;
        if (leadingBlankRunHasLineBreak(std::string_view(s).substr(0, s.size() - rest.size())))
            labelAfterLineBreak = true;
        s = std::string(text::dropFirstGraphemes(rest, found->characters));
    }

    // 9.
    if (labelAfterLineBreak) startedOnNewLine = true;
    if (!startedOnNewLine) startedOnNewLine = leadingBlankRunHasLineBreak(s);

    // 10. Line breaks at the ends, then echoes of the prompt's scaffolding.
    s = trimmingEchoedPromptLines(trimmingScalars(s, isNewlineScalar));

    // 11. The allowed lines.
    if (multiLine) {
        if (const std::size_t at = s.find("\n\n"); at != std::string::npos) s.resize(at);
        while (!s.empty() && isWhitespaceOrNewlineScalar(prompt_text::lastScalar(s))) removeLastScalar(s);
    } else {
        std::string_view view = s;
        if (startedOnNewLine) view = droppingLeadingWhitespace(view);
        std::string first;
        std::size_t start = 0;
        while (start <= view.size()) {
            const std::size_t at = view.find('\n', start);
            const std::size_t end = at == std::string_view::npos ? view.size() : at;
            if (end > start) {
                first = std::string(view.substr(start, end - start));
                break;
            }
            if (at == std::string_view::npos) break;
            start = at + 1;
        }
        s = std::move(first);
    }

    // 12. A repeat of the text after the caret.
    if (completionRepeatsTrailingText(s, request.context.trailingText)) return suppressed(Reason::duplicatesTrailingText);

    // 13. Overlap with the typed words.
    const bool wasEmpty = s.empty();
    s = trimmingOverlap(s, precedingText);
    const bool emptiedByOverlap = !wasEmpty && s.empty();

    // 14. A completion the model began on a new line, shown on the caret's line.
    if (startedOnNewLine && !multiLine && !s.empty() && !precedingText.empty()) {
        const std::string_view first = *firstCharacter(s);
        const std::string_view typedLast = *lastCharacter(precedingText);
        if (canTakeSeparatingSpace(first) && !containsUnspacedScriptScalar(first) &&
            !containsUnspacedScriptScalar(typedLast) &&
            needsSeparatingSpace(withOpeningQuoteSubstitution(s), precedingText, true))
            s.insert(0, " ");
    }

    // 15. No second space after a typed space or tab.
    if (!precedingText.empty() && isHorizontalWhitespaceScalar(prompt_text::lastScalar(precedingText)))
        s = std::string(droppingLeadingWhitespace(s));

    // 16. Degenerate output and the word limit.
    if (isCleanVisibleText(s)) {
        if (const auto reason = degenerateOutputReason(s, precedingText)) return suppressed(*reason);
        if (request.wordRange && !multiLine)
            s = trimmedToWordLimit(s, request.wordRange->lowWords, request.wordRange->highWords);
        return {std::move(s), std::nullopt};
    }

    // 17. Nothing that can be shown.
    if (emptiedByOverlap) return suppressed(Reason::echoesPrecedingText);
    if (!text::trimmingWhitespace(s).empty()) return suppressed(Reason::unsafeToInsert);
    if (rawHasContent) return suppressed(Reason::normalizedToEmpty);
    return suppressed(Reason::emptyGeneration);
}

}  // namespace dravel
