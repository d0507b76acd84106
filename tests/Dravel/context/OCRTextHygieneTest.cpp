#include "Dravel/context/OCRTextHygiene.h"
#include "Platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace dravel {
namespace {

using Lines = std::vector<OCRLine>;

OCRLine line(std::string text, float confidence = 0.9f) { return OCRLine{std::move(text), confidence, std::nullopt}; }

// The rule a row is about, as the step that alone must drop it.
std::vector<OCRLine> applyRule(std::string_view rule, const OCRLine& input, std::string_view fieldText) {
    const Lines one{input};
    if (rule == "confidence") return OCRTextHygiene::filteringLowConfidence(one);
    if (rule == "replacement") return OCRTextHygiene::removingReplacementCharacters(one);
    if (rule == "noise") return OCRTextHygiene::removingSymbolNoise(one);
    if (rule == "confusion") return OCRTextHygiene::removingDigitLetterConfusion(one);
    if (rule == "alphanumeric") return OCRTextHygiene::filteringLowAlphanumeric(one);
    if (rule == "echo") return OCRTextHygiene::removingFieldEcho(one, OCRTextHygiene::fieldKey(fieldText));
    ADD_FAILURE() << "unknown rule " << rule;
    return one;
}

struct RuleCase {
    std::string rule;
    std::string text;
    float confidence;
    std::string fieldText;
    bool kept;
};

TEST(OCRTextHygieneTest, EachRuleKeepsAndDropsItsLines) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<RuleCase> cases{
        {"confidence", "Quarterly report", 0.39f, "", false},
        {"confidence", "Quarterly report", 0.4f, "", true},
        {"confidence", "Quarterly report", nan, "", false},
        {"replacement", "Quarterly \xEF\xBF\xBD report", 0.9f, "", false},
        {"noise", "Price: $5 (50% off)", 0.9f, "", true},
        {"noise", "\u2605\u2605\u2605 \u25C6 menu", 0.9f, "", false},  // 4 of 10
        {"noise", "a^b", 0.9f, "", false},                             // the circumflex is noise
        {"noise", "\u2013 \u2013 \u2013", 0.9f, "", false},            // 3 of 5
        {"noise", "Yes \u2014 of course", 0.9f, "", true},             // 1 of 15
        {"confusion", "Reply all", 0.9f, "", true},
        {"confusion", "Reply a11", 0.9f, "", true},
        {"confusion", "fi1e menu", 0.9f, "", false},
        {"confusion", "he1lo c0de", 0.9f, "", false},
        {"confusion", "new mp3s", 0.9f, "", false},
        {"confusion", "v2ray proxy", 0.9f, "", false},
        {"confusion", "iPhone15 COVID19 x86 3pm A4", 0.9f, "", true},
        {"alphanumeric", "... --- ...", 0.9f, "", false},
        {"alphanumeric", "Yes \u2014 of course", 0.9f, "", true},
        {"echo", "hello world", 0.9f, "Hello   World", false},
        {"echo", "  HELLO \t world ", 0.9f, "Hello   World", false},
        {"echo", "lo w", 0.9f, "Hello   World", false},
        {"echo", "hey", 0.9f, "hey there", true},                              // shorter than 4
        {"echo", "hello world", 0.9f, "", true},                               // no field text
        {"echo", "caf\u00E9 menu", 0.9f, "the cafe\u0301 menu today", false},  // canonically equal
    };
    for (const auto& c : cases) {
        const OCRLine input = line(c.text, c.confidence);
        EXPECT_EQ(applyRule(c.rule, input, c.fieldText).size(), c.kept ? 1u : 0u) << c.rule << ": " << c.text;
        // Cleaning the line alone: its trimmed text when it passes every
        // rule, nothing when it fails any.
        const std::string cleaned = OCRTextHygiene::cleanedText({input}, c.fieldText, 40, 1000);
        if (c.kept)
            EXPECT_EQ(cleaned, std::string(platform::text::trimmingWhitespace(c.text))) << c.text;
        else
            EXPECT_EQ(cleaned, "") << c.text;
    }
}

TEST(OCRTextHygieneTest, AllowedSymbolsAreAsciiPunctuationButTheCircumflex) {
    std::size_t punctuation = 0;
    for (char32_t c = 0x21; c < 0x7F; ++c) {
        const bool isPunctuation = !((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'));
        if (!isPunctuation) continue;
        ++punctuation;
        EXPECT_EQ(OCRTextHygiene::allowedSymbols().contains(c), c != U'^') << static_cast<char>(c);
    }
    EXPECT_EQ(punctuation, 32u);
    EXPECT_EQ(OCRTextHygiene::allowedSymbols().size(), 31u);
}

TEST(OCRTextHygieneTest, CleaningKeepsOrderAndCapsLinesAndCharacters) {
    Lines lines;
    for (int i = 0; i < 45; ++i) lines.push_back(line("  Line number " + std::to_string(i) + " "));
    lines.insert(lines.begin() + 2, line("noise \u2605\u2605\u2605\u2605"));
    const std::string all = OCRTextHygiene::cleanedText(lines, "", 40, 100000);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 39);
    EXPECT_TRUE(all.starts_with("Line number 0\nLine number 1\nLine number 2\n"));
    EXPECT_TRUE(all.ends_with("\nLine number 39"));
    EXPECT_EQ(OCRTextHygiene::cleanedText(lines, "", 40, 20), "Line number 0\nLine n");
    EXPECT_EQ(OCRTextHygiene::cleanedText(lines, "", 0, 100), "");
    EXPECT_EQ(OCRTextHygiene::cleanedText(lines, "", 40, 0), "");
}

TEST(OCRTextHygieneTest, NovelLines) {
    struct Case {
        std::string candidate;
        std::string reference;
        std::vector<std::string> fieldTexts;
        bool novel;
    };
    const std::vector<Case> cases{
        {"inbox 3\nSENT ITEMS", "Inbox 3\nSent items", {}, false},
        {"Inbox 3 l", "Inbox 3", {"Open Inbox 3 now"}, false},  // the variant is in a field text
        {"Inbox 3 l", "Inbox 3", {}, true},                     // the variant is not checked against the reference
        {"Inbox 3\nOK 12", "Inbox 3", {}, false},               // two letters only
        {"Inbox 3\nQuarterly report", "Inbox 3", {"dear bob"}, true},
        {"", "Inbox 3", {}, false},
        {"Budget review", "", {}, true},
        {"Budget review", "", {"the budget review is due"}, false},
        {"Inbox 3\r\nSent items", "Inbox 3\nSent items", {}, true},  // "\r\n" does not split
    };
    for (const auto& c : cases)
        EXPECT_EQ(OCRTextHygiene::hasNovelLine(c.candidate, c.reference, c.fieldTexts), c.novel) << c.candidate;
    EXPECT_EQ(OCRTextHygiene::matchKey("Inbox (3) \u2014 Mail"), "inbox 3 mail");
}

}  // namespace
}  // namespace dravel
