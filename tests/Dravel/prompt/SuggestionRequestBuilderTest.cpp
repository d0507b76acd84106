#include "Dravel/prompt/FoundationModelPromptComposer.h"
#include "Dravel/prompt/PromptSection.h"
#include "Dravel/prompt/PromptText.h"
#include "Dravel/prompt/SuggestionRequest.h"

#include "Platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace dravel {
namespace {

namespace text = platform::text;

// Stands in for the context module's redactor: API keys become "[redacted]";
// a text holding "unreadable" cannot be checked.
std::optional<std::string> redactKeys(std::string_view s) {
    if (s.find("unreadable") != std::string_view::npos) return std::nullopt;
    std::string out(s);
    for (std::size_t at = out.find("sk-"); at != std::string::npos; at = out.find("sk-", at)) {
        std::size_t end = at;
        while (end < out.size() && !std::isspace(static_cast<unsigned char>(out[end]))) ++end;
        out.replace(at, end - at, "[redacted]");
        at += 10;
    }
    return out;
}

PromptBuildServices services() {
    PromptBuildServices s;
    s.redactSensitiveText = redactKeys;
    s.makeRequestID = [] { return std::string("req_test0000"); };
    return s;
}

class SuggestionRequestBuilderTest : public testing::Test {
protected:
    SuggestionRequestBuilderTest() {
        context.applicationName = "Mail";
        context.bundleIdentifier = "com.apple.mail";
        context.windowTitle = "Weekly update \u2014 Mail";
        context.precedingText = "Hi team,\nThe release is ready and";
        context.trailingText = " the rest follows.";
        context.generation = 7;
        settings.selectedEngine = SuggestionEngineKind::llamaOpenSource;
        settings.userName = "  Anna  ";
    }
    SuggestionRequestBuildResult build(const std::optional<std::string>& clipboard = std::nullopt,
                                       const std::optional<std::string>& screen = std::nullopt,
                                       const std::vector<std::string>& history = {}) {
        return SuggestionRequest::build(context, settings, configuration, clipboard, screen, history, services());
    }
    SuggestionCaretContext context;
    SuggestionSettingsSnapshot settings;
    SuggestionConfiguration configuration = SuggestionConfiguration::standard();
};

TEST_F(SuggestionRequestBuilderTest, AssemblesSectionsInOrder) {
    settings.extendedContext = "  I lead the design team. ";
    const auto result = build();
    const SuggestionRequest& r = result.request;
    EXPECT_EQ(r.prompt,
              "Format: email; App: Mail; Title: Weekly update.\n"
              "Notes the writer keeps in mind: I lead the design team.\n"
              "Later in the same passage:\n\u201C the rest follows.\u201D\n\n"
              "Hi team,\nThe release is ready and");
    EXPECT_EQ(result.promptPreview, r.prompt);
    EXPECT_EQ(r.generation, 7u);
    EXPECT_EQ(r.requestID, "req_test0000");
    EXPECT_EQ(r.userName, "  Anna  ");
    EXPECT_EQ(r.wordRange, (SuggestionWordRange{4, 7}));
    EXPECT_EQ(r.completionLengthInstruction, "Return only the next 4 to 7 words.");
    EXPECT_EQ(r.maxPredictionTokens, 10);  // ceil(1.3 * 7)
    EXPECT_EQ(r.extendedContext, "I lead the design team.");
    EXPECT_TRUE(r.customRules.empty());
}

TEST_F(SuggestionRequestBuilderTest, PrefixLimits) {
    configuration.maxPrefixWords = 3;
    context.precedingText = "one two three four ";
    EXPECT_EQ(SuggestionRequest::selectedPrefix(context.precedingText, configuration, SuggestionEngineKind::llamaOpenSource),
              "two three four ");
    configuration.maxPrefixWords = 100;
    configuration.maxPrefixCharacters = 5;
    EXPECT_EQ(SuggestionRequest::selectedPrefix("abcdefgh", configuration, SuggestionEngineKind::openAICompatible),
              "defgh");
    configuration.maxPrefixCharactersFoundationModel = 0;
    EXPECT_EQ(SuggestionRequest::selectedPrefix("abcdefgh", configuration, SuggestionEngineKind::appleIntelligence), "");
    configuration.maxPrefixCharacters = 0;
    const auto result = build();
    EXPECT_EQ(result.request.prefixText, "");
    EXPECT_TRUE(result.request.prompt.ends_with("\n\n"));
}

// The prefix by the plain computation: the piece split into all its words,
// the last ones kept.
std::string prefixFromAllWords(std::string_view precedingText, std::int64_t wordLimit, std::int64_t characterLimit) {
    const std::string_view piece = text::suffixGraphemes(precedingText, static_cast<std::size_t>(characterLimit));
    const std::vector<std::string_view> words = prompt_text::whitespaceWords(piece);
    if (static_cast<std::int64_t>(words.size()) <= wordLimit) return std::string(piece);
    const std::string_view first = words[words.size() - static_cast<std::size_t>(wordLimit)];
    return std::string(piece.substr(static_cast<std::size_t>(first.data() - piece.data())));
}

TEST_F(SuggestionRequestBuilderTest, PrefixMatchesTheWholePieceSplitIntoWords) {
    std::string prose;
    while (prose.size() < 9000) prose += "The quick brown fox jumps over the lazy dog. ";
    const std::string texts[] = {
        "",
        "   ",
        "word",
        "a b c",      // as many words as its bytes allow
        "a b c d",
        " a b c d ",
        "one two three four ",
        "  leading and trailing  ",
        "cafe\u0301 na\u0131\u0308ve e\u0301te\u0301",
        "a \u0301mark after a space",  // the mark joins the space: no word starts there
        "family \U0001F468\u200D\U0001F469\u200D\U0001F467 emoji\U0001F1E9\U0001F1EA flags",
        "lines\r\nwith\r\n\r\nbreaks\rand\u2028separators\u00A0nbsp\u3000ideographic",
        "\u65E5\u672C\u8A9E\u306E\u6587 mixed \u0600with prepended",
        prose,
        prose + "e\u0301",
        "e\u0301" + prose,
    };
    const std::pair<std::int64_t, std::int64_t> limits[] = {
        {1, 14000}, {2, 14000}, {3, 14000}, {4, 14000}, {150, 2500}, {2400, 14000}, {1000, 4000}, {5, 7}, {3, 1}, {100000, 3},
    };
    for (const std::string& s : texts) {
        for (const auto& [words, characters] : limits) {
            configuration.maxPrefixWords = words;
            configuration.maxPrefixCharacters = characters;
            EXPECT_EQ(SuggestionRequest::selectedPrefix(s, configuration, SuggestionEngineKind::llamaOpenSource),
                      prefixFromAllWords(s, words, characters))
                << s.substr(0, 40) << " / " << words << " words / " << characters << " characters";
        }
    }
}

TEST_F(SuggestionRequestBuilderTest, PersonaOnlyAfterASignOff) {
    context.precedingText = "Thanks for the help.\nBest regards,\n";
    EXPECT_NE(build().request.prompt.find("Written by Anna.\n"), std::string::npos);
    settings.userName = "   ";
    EXPECT_EQ(build().request.prompt.find("Written by"), std::string::npos);
    settings.userName = "Anna";
    context.precedingText = "Thanks for the help.";
    EXPECT_EQ(build().request.prompt.find("Written by"), std::string::npos);
}

TEST_F(SuggestionRequestBuilderTest, TokenCapAndBudget) {
    settings.isMultiLineEnabled = true;
    configuration.maxPredictionTokens = 80;
    EXPECT_EQ(build().request.maxPredictionTokens, 120);
    settings.isMultiLineEnabled = false;
    configuration.maxPredictionTokens = 200;
    configuration.llamaPromptTokenBudget = 100;  // budget 100 - 150 -> 0
    const auto result = build();
    EXPECT_EQ(result.request.maxPredictionTokens, 200);
    EXPECT_EQ(result.request.prompt, "");
}

TEST_F(SuggestionRequestBuilderTest, EndpointDropsTextAfterCaretAndHistory) {
    settings.selectedEngine = SuggestionEngineKind::openAICompatible;
    const auto result = build(std::nullopt, std::nullopt, {"earlier text"});
    EXPECT_EQ(result.request.prompt.find("Later in the same passage"), std::string::npos);
    EXPECT_EQ(result.request.prompt.find("Earlier writing"), std::string::npos);
    EXPECT_TRUE(result.request.historyExamples.empty());
}

TEST_F(SuggestionRequestBuilderTest, ClipboardIsRedactedBoundedAndShortened) {
    settings.isClipboardContextEnabled = true;
    EXPECT_FALSE(build(std::string("sk-abcdef1234567890")).request.clipboardContext.has_value());
    EXPECT_EQ(build(std::string("key sk-abc123 here")).request.clipboardContext, "key redacted here");
    const std::string longText(1500, 'w');
    const auto excerpt = build(longText).request.clipboardContext;
    ASSERT_TRUE(excerpt.has_value());
    EXPECT_EQ(*excerpt, std::string(1197, 'w') + "...");
    // A multi-megabyte clipboard is bounded before anything else looks at it.
    std::string huge;
    for (int i = 0; i < 400000; ++i) huge += "word" + std::to_string(i % 10) + " ";
    const auto hugeExcerpt = build(huge).request.clipboardContext;
    ASSERT_TRUE(hugeExcerpt.has_value());
    EXPECT_LE(text::graphemeCount(*hugeExcerpt), 1200u);
    // The clipboard section keeps at most 400 characters of the excerpt.
    const auto prompt = build(longText).request.prompt;
    const auto at = prompt.find("On the clipboard: ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(prompt.substr(at, prompt.find('\n', at) - at).size(), 400u);
    // Off, or without a redactor: nothing.
    settings.isClipboardContextEnabled = false;
    EXPECT_FALSE(build(std::string("text")).request.clipboardContext.has_value());
    settings.isClipboardContextEnabled = true;
    EXPECT_FALSE(SuggestionRequest::clipboardExcerpt(std::string("text"), settings, "", {}).has_value());
}

TEST_F(SuggestionRequestBuilderTest, ClipboardIsShortenedByTheInstalledExcerptAfterCleaningThenCapped) {
    settings.isClipboardContextEnabled = true;
    PromptBuildServices withExcerpt = services();
    std::vector<std::pair<std::string, std::string>> asked;
    withExcerpt.clipboardExcerpt = [&](std::string_view cleaned, std::string_view preceding) {
        asked.emplace_back(cleaned, preceding);
        return std::string(1300, 'e');
    };
    const auto excerpt = SuggestionRequest::clipboardExcerpt(std::string("  key sk-abc123\n\n here  "), settings,
                                                             "The release is", withExcerpt);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "key redacted\nhere");
    EXPECT_EQ(asked[0].second, "The release is");
    EXPECT_EQ(excerpt, std::string(1197, 'e') + "...");
}

// A redactor that knows a card only as four groups parted by single
// blanks, the form the cleaning leaves: whatever the cleaning turns into
// that form must still pass it.
std::optional<std::string> redactPlainCards(std::string_view s) {
    auto out = redactKeys(s);
    if (!out) return out;
    constexpr std::string_view kCard = "4111 1111 1111 1111";
    for (std::size_t at = out->find(kCard); at != std::string::npos; at = out->find(kCard, at))
        out->replace(at, kCard.size(), "[redacted]");
    return out;
}

TEST_F(SuggestionRequestBuilderTest, EveryOutsideSourceIsRedactedAgainAfterItsCleaning) {
    settings.isClipboardContextEnabled = true;
    context.windowTitle = "Card 4111\u00A01111\u20031111  1111 \u2014 Mail";
    PromptBuildServices plainCards = services();
    plainCards.redactSensitiveText = redactPlainCards;
    const auto built = SuggestionRequest::build(context, settings, configuration,
                                                std::string("Paid with 4111\u20221111\u20221111\u20221111 today"),
                                                std::string("Card on file: 4111,1111,1111,1111 expires soon"),
                                                {"  Earlier I sent 4111 1111 1111 1111 by mistake  "}, plainCards);
    const SuggestionRequest& request = built.request;
    EXPECT_EQ(request.prompt.find("4111"), std::string::npos) << request.prompt;
    EXPECT_EQ(request.clipboardContext, "Paid with [redacted] today");
    EXPECT_EQ(request.visualContextSummary, "Card on file [redacted] expires soon");
    ASSERT_TRUE(request.surfaceContext && request.surfaceContext->windowTitle);
    EXPECT_EQ(*request.surfaceContext->windowTitle, "Card [redacted]");
    EXPECT_EQ(request.historyExamples, std::vector<std::string>{"Earlier I sent [redacted] by mistake"});
    // Text that the cleaning leaves as nothing but secrets is left out.
    EXPECT_FALSE(SuggestionRequest::clipboardExcerpt(std::string("4111\u20221111\u20221111\u20221111"), settings, "",
                                                     plainCards)
                     .has_value());
}

TEST_F(SuggestionRequestBuilderTest, OutsideTextThatCannotBeCheckedForSecretsIsDropped) {
    settings.isClipboardContextEnabled = true;
    context.windowTitle = "unreadable title";
    const auto built = build(std::string("unreadable clipboard text"), std::string("unreadable screen text"));
    EXPECT_FALSE(built.request.clipboardContext.has_value());
    EXPECT_FALSE(built.request.visualContextSummary.has_value());
    ASSERT_TRUE(built.request.surfaceContext.has_value());
    EXPECT_FALSE(built.request.surfaceContext->windowTitle.has_value());
    EXPECT_EQ(built.request.prompt.find("unreadable"), std::string::npos);
}

// Each outside text is looked at as it was written, then once more as it
// was shaped for the prompt; the screen excerpt, which the screen context
// cleaned after redacting the recognised lines, is looked at as shaped
// both times.
TEST_F(SuggestionRequestBuilderTest, OutsideTextIsLookedAtAsWrittenThenAsShaped) {
    settings.isClipboardContextEnabled = true;
    context.windowTitle = "Order 4000/5000 \u2014 Mail";
    std::vector<std::pair<std::string, std::string>> looks;
    PromptBuildServices s = services();
    s.redactSensitiveText = [&](std::string_view text) -> std::optional<std::string> {
        looks.emplace_back("as written", text);
        return std::string(text);
    };
    s.redactShapedText = [&](std::string_view text) -> std::optional<std::string> {
        looks.emplace_back("as shaped", text);
        return std::string(text);
    };
    SuggestionRequest::build(context, settings, configuration, std::string("Order 4000/5000/6000 (hotel)"),
                             std::string("Nearby order 4000 5000"), {"  Earlier order 4000/5000  "}, s);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"as written", "Order 4000/5000/6000 (hotel)"}, {"as shaped", "Order 4000 5000 6000 hotel"},
        {"as shaped", "Nearby order 4000 5000"},        {"as shaped", "Nearby order 4000 5000"},
        {"as written", "Order 4000/5000 \u2014 Mail"},  {"as shaped", "Order 4000/5000"},
        {"as written", "  Earlier order 4000/5000  "},  {"as shaped", "Earlier order 4000/5000"},
    };
    for (const auto& look : expected)
        EXPECT_NE(std::find(looks.begin(), looks.end(), look), looks.end()) << look.first << ": " << look.second;
    EXPECT_EQ(looks.size(), expected.size());
}

TEST_F(SuggestionRequestBuilderTest, TheWindowTitleIsRedacted) {
    context.windowTitle = "Deploy key sk-abcdef1234567890 \u2014 Mail";
    const auto prompt = build().request.prompt;
    EXPECT_EQ(prompt.find("sk-"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("Title: Deploy key [redacted]"), std::string::npos) << prompt;
}

TEST_F(SuggestionRequestBuilderTest, ScreenTextIsRedactedCleanedAndCapped) {
    std::string screen;
    while (text::graphemeCount(screen) < 6000) screen += "alpha beta gamma delta ";
    const auto local = SuggestionRequest::screenExcerpt(screen, SuggestionEngineKind::llamaOpenSource, services());
    ASSERT_TRUE(local.has_value());
    EXPECT_LE(text::graphemeCount(*local), 4000u);
    EXPECT_LE(estimatedTokenCount(*local), 1200);
    const auto endpoint = SuggestionRequest::screenExcerpt(screen, SuggestionEngineKind::openAICompatible, services());
    ASSERT_TRUE(endpoint.has_value());
    EXPECT_LE(text::graphemeCount(*endpoint), 1500u);
    EXPECT_GE(text::graphemeCount(*endpoint), 1499u);
    std::string accented;
    while (text::graphemeCount(accented) < 3000) accented += "\u00E9t\u00E9 ";
    const auto shortened = SuggestionRequest::screenExcerpt(accented, SuggestionEngineKind::appleIntelligence, services());
    ASSERT_TRUE(shortened.has_value());
    EXPECT_LE(estimatedTokenCount(*shortened) +
                  2 * static_cast<std::int64_t>(text::scalarCount(SuggestionRequest::nonASCIIScalars(*shortened))),
              1200);
    EXPECT_EQ(SuggestionRequest::screenExcerpt(std::string("token sk-secret123"), SuggestionEngineKind::llamaOpenSource,
                                               services()),
              "token redacted");
    EXPECT_FALSE(SuggestionRequest::screenExcerpt(std::string("!!! ???"), SuggestionEngineKind::llamaOpenSource,
                                                  services())
                     .has_value());
    EXPECT_FALSE(SuggestionRequest::screenExcerpt(std::string("text"), SuggestionEngineKind::llamaOpenSource, {})
                     .has_value());
}

TEST_F(SuggestionRequestBuilderTest, HistoryAndFollowingSections) {
    const std::string tooLong(800, 'h');
    const auto section = earlierWritingSection({tooLong, "  ", "short one"});
    ASSERT_TRUE(section.has_value());
    EXPECT_EQ(section->content, "Earlier writing by the same author:\n\u201Cshort one\u201D");
    EXPECT_EQ(section->minChars, section->maxChars);
    EXPECT_FALSE(earlierWritingSection({" ", tooLong}).has_value());

    context.trailingText = " \n  ";
    EXPECT_EQ(build().request.prompt.find("Later in the same passage"), std::string::npos);
    context.trailingText = "   then more";
    EXPECT_NE(build().request.prompt.find("\u201C   then more\u201D"), std::string::npos);
}

// Prose of `length` ASCII characters in words of two or three syllables, with
// a line break about every `lineLength` characters (none when 0).
std::string prose(std::size_t length, std::size_t lineLength) {
    static constexpr std::string_view syllables[] = {"ka", "ri", "mon", "te", "sol", "va", "nu", "dor",
                                                     "pe", "lin", "ar", "mi", "ost", "ve", "tu", "ran"};
    std::string out;
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fffu;
    };
    std::size_t lineStart = 0;
    while (out.size() < length) {
        for (std::uint32_t n = 2 + next() % 2; n > 0; --n) out += syllables[next() % std::size(syllables)];
        if (lineLength > 0 && out.size() - lineStart >= lineLength) {
            out += ".\n";
            lineStart = out.size();
        } else {
            out += ' ';
        }
    }
    out.resize(length);
    return out;
}

TEST_F(SuggestionRequestBuilderTest, APromptKeepsItsStartWhileTheUserTypes) {
    struct Case {
        const char* name;
        std::size_t documentLength;
        std::size_t lineLength;
        std::int64_t maxPrefixCharacters;
        std::int64_t tokenBudget;
        std::size_t minimumPrefix;
    };
    const Case cases[] = {
        {"window cut in paragraphs", 9000, 600, 14000, 3982, 3072},
        {"window cut in one sentence said again and again", 9000, 0, 14000, 3982, 3072},
        {"window cut in one long line", 9000, 0, 14000, 3982, 3072},
        {"character limit", 3000, 0, 2000, 3982, 1000},
        {"token budget", 3000, 0, 14000, 300, 200},
    };
    context.trailingText.clear();
    settings.isSurfaceContextEnabled = false;  // the prefix alone shares the budget
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configuration.maxPrefixCharacters = c.maxPrefixCharacters;
        configuration.llamaPromptTokenBudget = c.tokenBudget;
        std::string document = prose(c.documentLength, c.lineLength);
        if (std::string_view(c.name).find("again") != std::string_view::npos) {
            document.clear();
            while (document.size() < c.documentLength) document += "The quick brown fox jumps over the lazy dog. ";
        }
        std::string previous;
        for (const char typed : std::string_view("with a")) {
            // Focus tracking keeps the last 4096 units before the caret.
            context.precedingText = document.substr(document.size() - std::min<std::size_t>(document.size(), 4096));
            const std::string prompt = build().request.prompt;
            EXPECT_GE(prompt.size(), c.minimumPrefix);
            if (!previous.empty()) {
                EXPECT_TRUE(prompt.starts_with(previous)) << prompt.substr(0, 80);
            }
            previous = prompt;
            document.push_back(typed);
        }
    }
}

TEST_F(SuggestionRequestBuilderTest, BudgetsLongInputsInEverySection) {
    settings.isClipboardContextEnabled = true;
    settings.extendedContext = std::string(3000, 'n');
    settings.responseLanguages = {"English"};
    std::string longPrefix;
    while (text::graphemeCount(longPrefix) < 20000) longPrefix += "lorem ipsum dolor ";
    context.precedingText = longPrefix;
    context.trailingText = std::string(1000, 't');
    std::string screen;
    while (text::graphemeCount(screen) < 8000) screen += "screen words here ";
    std::vector<std::string> history(20, std::string(100, 'e'));
    const auto r = build(std::string(3000, 'c'), screen, history).request;
    EXPECT_LE(estimatedTokenCount(r.prompt), configuration.llamaPromptTokenBudget);
    EXPECT_LE(text::graphemeCount(r.prefixText), 14000u);
    // Every section is present and within its limit; the prefix fills what is left.
    for (const char* label : {"Format: email", "The user usually writes in", "Notes the writer keeps in mind: ",
                              "On the clipboard: ", "Nearby on screen: ", "Earlier writing by the same author:",
                              "Later in the same passage:"})
        EXPECT_NE(r.prompt.find(label), std::string::npos) << label;
    const auto notes = r.prompt.find("Notes the writer keeps in mind: ");
    EXPECT_EQ(r.prompt.find('\n', notes) - notes, 1300u);
    // The prefix was cut at its front, so the prompt's copy starts at an anchor.
    EXPECT_TRUE(r.prompt.ends_with("\n\n" + std::string(prompt_text::fromFirstAnchor(r.prefixText, 1024))));

    // A smaller budget: the prefix (highest priority) keeps its last
    // characters and the sections after it share nothing.
    configuration.llamaPromptTokenBudget = 600;
    const auto small = build(std::string(3000, 'c'), screen, history).request;
    EXPECT_LE(estimatedTokenCount(small.prompt), 600);
    EXPECT_TRUE(small.prompt.ends_with("lorem ipsum dolor "));
    EXPECT_EQ(small.prompt.find("Notes the writer"), std::string::npos);
    EXPECT_EQ(small.prefixText, r.prefixText);  // the request keeps the selected prefix
}

TEST(FoundationModelPromptComposerTest, BuildsInstructionsPromptAndPreview) {
    SuggestionRequest r;
    r.context.applicationName = "Mail";
    r.context.bundleIdentifier = "com.apple.mail";
    r.context.trailingText = "after text";
    r.prefixText = "Dear team, ";
    r.maxSuffixCharacters = 5;
    r.completionLengthInstruction = "Return only the next 4 to 7 words.";
    r.customRules = {"  be brief \n", "   "};
    r.historyExamples = {"", " "};
    r.surfaceContext = SurfaceContext{AppSurfaceClass::email, "Mail", std::string(""), std::nullopt, std::nullopt};
    const std::string prompt = FoundationModelPromptComposer::prompt(r);
    EXPECT_EQ(prompt,
              "Screen context:\nUser is on Mail.\n"
              "The user is writing an email, so keep the same register and finish the current thought.\n"
              "The window is titled \"\".\n\n"
              "Earlier writing by the same user, to match their wording (do not repeat it):\n\" \"\n\n"
              "Text before the caret:\nDear team, \n\nText after the caret:\nafter\n\n"
              "Write only the next continuation fragment.\nReturn only the next 4 to 7 words.");
    const std::string instructions = FoundationModelPromptComposer::instructions(r);
    EXPECT_NE(instructions.find("Your style preferences:\n- be brief\nApply these only"), std::string::npos);
    EXPECT_EQ(instructions.find("\n\n"), std::string::npos);
    r.prefixText = " \n ";
    EXPECT_EQ(FoundationModelPromptComposer::prompt(r), "Continue the text at the caret using a short inline completion.");
    EXPECT_TRUE(FoundationModelPromptComposer::promptPreview(r).ends_with(
        "\n\nPrompt:\nContinue the text at the caret using a short inline completion."));
    r.customRules.clear();
    SuggestionRequest other = r;
    other.prefixText = "different";
    EXPECT_EQ(FoundationModelPromptComposer::instructions(r), FoundationModelPromptComposer::instructions(other));
}

TEST(SuggestionRequestEligibilityTest, PrefixEligibility) {
    EXPECT_FALSE(SuggestionRequest::isPrefixEligible("  \n", true));
    EXPECT_TRUE(SuggestionRequest::isPrefixEligible("hel", true));
    EXPECT_FALSE(SuggestionRequest::isPrefixEligible("hel", false));
    EXPECT_TRUE(SuggestionRequest::isPrefixEligible("hello ", false));
}

}  // namespace
}  // namespace dravel
