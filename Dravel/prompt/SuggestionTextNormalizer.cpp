#include "Dravel/prompt/SuggestionTextNormalizer.h"

#include "Dravel/base/TextHelpers.h"
#include "Dravel/base/WordBoundaryHelpers.h"
#include "Dravel/prompt/DegenerateOutputChecks.h"
#include "Dravel/prompt/PromptEchoCut.h"
#include "Dravel/prompt/PromptPatterns.h"
#include "Dravel/prompt/PromptText.h"
#include "Dravel/prompt/SeamSpacing.h"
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

bool isBlankRunScalar(char32_t c) {
    return isControlScalar(c) || text::contains(text::CharacterSet::whitespacesAndNewlines, c);
}
bool isControlOrNewlineScalar(char32_t c) { return isControlScalar(c) || text::isLineBreakScalar(c); }

bool leadingBlankRunHasLineBreak(std::string_view s) {
    return text::containsLineBreak(leadingScalarRun(s, isBlankRunScalar));
}

// The text without its leading white-space characters.
std::string_view droppingLeadingWhitespace(std::string_view s) {
    text::GraphemeWalker walker(s);
    std::size_t at = 0;
    while (at < s.size()) {
        const std::size_t after = walker.next(at);
        if (!isWhitespaceCharacter(s.substr(at, after - at))) break;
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
        text::GraphemeWalker walker(s);
        for (std::size_t at = 0; at < s.size();) {
            const std::size_t after = walker.next(at);
            if (!isWhitespaceCharacter(std::string_view(s).substr(at, after - at))) {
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
            if (!text::isLineBreakScalar(text::lastScalar(std::string_view(s).substr(0, end)))) continue;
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
        if (candidate.empty() || !text::hasGraphemePrefix(s, candidate)) return;
        s.erase(0, candidate.size());
        startedOnNewLine = leadingBlankRunHasLineBreak(s);
        if (!startedOnNewLine || request.isMultiLineEnabled) {
            s = std::string(text::trimming(s, isControlOrNewlineScalar));
            return;
        }
        text::GraphemeWalker walker(s);
        std::size_t at = 0;
        while (at < s.size()) {
            if (!prefixText.empty() && text::hasGraphemePrefix(std::string_view(s).substr(at), prefixText)) break;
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
    if (!prefixText.empty() && text::hasGraphemePrefix(s, prefixText)) {
        s.erase(0, prefixText.size());
        startedOnNewLine = false;
    }
    return startedOnNewLine;
}

// Whether a label begins the text, compared without regard to letter case.
bool beginsWithLabel(std::string_view rest, const Label& label) {
    const std::string_view head = text::prefixGraphemes(rest, label.characters);
    if (text::equalsIgnoringASCIICase(head, label.text)) return true;
    if (text::isASCII(head)) return false;
    return text::lowercased(head) == text::lowercased(label.text);
}

bool canTakeSeparatingSpace(std::string_view ch) {
    if (isLetterCharacter(ch) || isNumberCharacter(ch) || ch == "\"" || ch == "'") return true;
    const unsigned mask = generalCategoryMask(text::firstScalar(ch));
    return (mask & (U_GC_PS_MASK | U_GC_PI_MASK | U_GC_SM_MASK | U_GC_SC_MASK | U_GC_SK_MASK | U_GC_SO_MASK)) != 0;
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
    s = std::string(text::trimming(text::trimming(s, isControlOrNewlineScalar), text::isLineBreakScalar));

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
    s = trimmingEchoedPromptLines(text::trimming(s, text::isLineBreakScalar));

    // 11. The allowed lines.
    if (multiLine) {
        if (const std::size_t at = s.find("\n\n"); at != std::string::npos) s.resize(at);
        while (!s.empty() && text::contains(text::CharacterSet::whitespacesAndNewlines, text::lastScalar(s)))
            removeLastScalar(s);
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
        if (canTakeSeparatingSpace(first) && !containsUnspacedScript(first) && !containsUnspacedScript(typedLast) &&
            needsSeparatingSpace(withOpeningQuoteSubstitution(s), precedingText, true))
            s.insert(0, " ");
    }

    // 15. No second space after a typed space or tab.
    if (!precedingText.empty() && text::contains(text::CharacterSet::whitespaces, text::lastScalar(precedingText)))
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
