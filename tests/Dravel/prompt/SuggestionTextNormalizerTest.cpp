#include "Dravel/prompt/SuggestionTextNormalizer.h"

#include <gtest/gtest.h>

#include <random>

namespace dravel {
namespace {

struct Case {
    std::string name;
    std::string raw;
    std::string precedingText;
    std::string expected;
    std::optional<SuggestionSuppressionReason> reason;
    std::string prefixText = {};
    std::string prompt = {};
    std::string trailingText = {};
    bool multiLine = false;
    std::optional<SuggestionWordRange> wordRange = std::nullopt;
};

SuggestionRequest requestFor(const Case& c) {
    SuggestionRequest request;
    request.context.precedingText = c.precedingText;
    request.context.trailingText = c.trailingText;
    request.prefixText = c.prefixText;
    request.prompt = c.prompt;
    request.isMultiLineEnabled = c.multiLine;
    request.wordRange = c.wordRange;
    return request;
}

using R = SuggestionSuppressionReason;

TEST(SuggestionTextNormalizerTest, FiltersRawOutput) {
    const std::string prompt = "Format: text; App: Notes.\n\nHello there";
    const std::vector<Case> cases{
        {"blank raw text", "  \n \n", "Hi", "", R::emptyGeneration},
        {"only a reasoning block", "<think>plan</think>", "Hi", "", R::normalizedToEmpty},
        {"closed reasoning block", "<think>plan</think> world", "hello", " world", std::nullopt},
        {"unclosed reasoning block", "hello <think>unfinished", "I said", "hello ", std::nullopt},
        {"opening token on a later line", "fine.\n<|im_start|>user\nhi", "I am", "fine.", std::nullopt},
        {"opening token at the start", "<|assistant|>sure thing", "I am", "sure thing", std::nullopt},
        {"end token", "ok<|eot_id|> more words", "it is", "ok", std::nullopt},
        {"header block", "<|start_header_id|>assistant<|end_header_id|>yes please", "ok", "yes please",
         std::nullopt},
        {"echo of the whole prompt", prompt + " friend", "Hello there", " friend", std::nullopt, "Hello there",
         prompt},
        {"echo of the prefix", "Dear Anna, thanks", "Dear Anna", ", thanks", std::nullopt, "Dear Anna"},
        {"prompt echo then prefix on a new line", prompt + "\n\nHello there my friend", "Hello there", " my friend",
         std::nullopt, "Hello there", prompt},
        {"one label", "Continuation: and then", "we ate", " and then", std::nullopt},
        {"labels in any case, several in a row", "TASK: App: go home", "we", " go home", std::nullopt},
        {"single line keeps the first line", "first line\nsecond line", "x", "first line", std::nullopt},
        {"multi-line stops at a blank line", "line one\nline two\n\nline three", "x", "line one\nline two",
         std::nullopt, {}, {}, {}, true},
        {"new line after a word gets a space", "\nworld", "Hello", " world", std::nullopt},
        {"new line in multi-line mode gets none", "\nworld", "Hello", "world", std::nullopt, {}, {}, {}, true},
        {"no space after a typed space", " world", "Hello ", "world", std::nullopt},
        {"new line after a colon and digits", "\n30 today", "at 10:", "30 today", std::nullopt},
        {"new line with CJK at the seam", "\n\u4E16\u754C", "\u4F60\u597D", "\u4E16\u754C", std::nullopt},
        {"new line before a quote", "\n\"quoted\" words", "He said", " \"quoted\" words", std::nullopt},
        {"repeats the text after the caret", "the end", "This is", "", R::duplicatesTrailingText, {}, {},
         "the end of it"},
        {"repeats the last typed words", "walked home", "we walked home", "", R::echoesPrecedingText},
        {"overlap is trimmed", "That it works", "I think that it", " works", std::nullopt},
        {"zero-width space", "good\u200Bmorning", "x", "", R::unsafeToInsert},
        {"punctuation only", "...!", "x", "", R::noWordContent},
        {"comma after a typed space", ", and more", "x ", "", R::punctuationAfterSpace},
        {"markup", "<b>bold</b> text", "x", "", R::scaffolding},
        {"repetition", "the the the", "x", "", R::repetitiveContent},
        {"copies typed words", "so we meet at the station later", "we will meet at the station", "",
         R::copiesPrecedingText},
        {"word limit", "one two three four five six", "x ", "one two three four", std::nullopt, {}, {}, {}, false,
         SuggestionWordRange{2, 4}},
        {"word limit prefers a clause end", "one two, three four five", "x ", "one two,", std::nullopt, {}, {}, {},
         false, SuggestionWordRange{2, 4}},
        {"no word limit in multi-line mode", "one two three four five six", "x ", "one two three four five six",
         std::nullopt, {}, {}, {}, true, SuggestionWordRange{2, 4}},
        {"carriage returns removed", "yes\r\nno", "x", "yes", std::nullopt},
        {"echo cut", "sure thing\nOn the clipboard: pass", "x", "sure thing", std::nullopt},
    };
    for (const Case& c : cases) {
        const NormalizedSuggestion result = SuggestionTextNormalizer::normalize(c.raw, requestFor(c));
        EXPECT_EQ(result.text, c.expected) << c.name;
        EXPECT_EQ(result.suppressionReason, c.reason) << c.name;
    }
}

TEST(SuggestionTextNormalizerTest, ExtraPromptTextsAreStrippedLikeThePrompt) {
    Case c{"extra", "Instructions: be brief\nand so on", "I went", "", std::nullopt};
    const auto without = SuggestionTextNormalizer::normalize(c.raw, requestFor(c));
    EXPECT_EQ(without.text, "Instructions: be brief");
    const auto with = SuggestionTextNormalizer::normalize(c.raw, requestFor(c), {"Instructions: be brief"});
    EXPECT_EQ(with.text, " and so on");
}

TEST(SuggestionTextNormalizerTest, NeverReturnsLowConfidenceAndKeepsItsInvariant) {
    // Random byte strings and fragments that exercise every step: the result
    // is text without a reason, or empty text with one, and never crashes.
    const std::vector<std::string> fragments{
        "<|im_start|>", "<|im_end|>", "<|eot_id|>", "<|start_header_id|>", "<|end_header_id|>", "[INST]", "[/INST]",
        "<think>", "</think>", "Continuation:", "Task:", "Written by ", "Writing style:", "On the clipboard:",
        "Format: chat; App: ", "\n", "\n\n", "\r\n", " ", "\t", "\u00A0", "\u200B", "\u2028", "\x1B[31m", "...",
        ",", "the", "the end", "Hello", "world", "\u4F60\u597D", "e\u0301", "\U0001F1E9\U0001F1EA", "\xF0\x9F",
        "\xFF", "\"", "'", "<b>", "\u00B7", "[Answer]", "as an ai", "10:", "30", "\u0600", "\xCC\x81"};
    std::mt19937 random(20240611);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    auto randomText = [&](std::size_t maxParts) {
        std::string s;
        const std::size_t parts = pick(maxParts + 1);
        for (std::size_t i = 0; i < parts; ++i) {
            if (pick(4) == 0) {
                const std::size_t bytes = 1 + pick(6);
                for (std::size_t b = 0; b < bytes; ++b) s.push_back(static_cast<char>(pick(256)));
            } else {
                s += fragments[pick(fragments.size())];
            }
        }
        return s;
    };
    for (int i = 0; i < 4000; ++i) {
        Case c{"random", randomText(12), randomText(6), "", std::nullopt};
        c.prefixText = pick(2) ? c.precedingText : randomText(3);
        c.prompt = pick(2) ? "Format: text; App: X.\n\n" + c.prefixText : randomText(4);
        if (pick(3) == 0) c.raw = c.prompt + c.raw;
        c.trailingText = randomText(4);
        c.multiLine = pick(2) == 0;
        if (pick(2)) c.wordRange = SuggestionWordRange{static_cast<std::int64_t>(pick(5)), static_cast<std::int64_t>(pick(8))};
        const auto result = SuggestionTextNormalizer::normalize(c.raw, requestFor(c), {randomText(3)});
        EXPECT_NE(result.suppressionReason, R::lowConfidence);
        EXPECT_EQ(result.text.empty(), result.suppressionReason.has_value())
            << "raw=" << testing::PrintToString(c.raw) << " typed=" << testing::PrintToString(c.precedingText);
    }
}

}  // namespace
}  // namespace dravel
