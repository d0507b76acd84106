#include "Dravel/history/DictionaryWordPrefixIndex.h"

#include "Dravel/base/TextHelpers.h"
#include "Dravel/base/WordBoundaryHelpers.h"
#include "Platform/foundation/Text.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using Candidate = WordPrefixIndex::Candidate;

TEST(DictionaryWordPrefixIndexTest, ReadsOnlyUsableLinesInWordOrder) {
    DictionaryWordPrefixIndex index("hello 5120\ndon't 300\nhello\nhello x\nhello 0\nabc -3\n\nzebra\t+7 extra\n"
                                    "apple 12\nhello 9\n",
                                    std::nullopt);
    EXPECT_EQ(index.words(), (std::vector<Candidate>{{"apple", 12}, {"hello", 5120}, {"hello", 9}, {"zebra", 7}}));
    // Carriage-return line ends do not end a line.
    DictionaryWordPrefixIndex crlf("hello 5\r\nworld 6\r\n", std::nullopt);
    EXPECT_EQ(crlf.words(), (std::vector<Candidate>{{"hello", 5}}));
}

TEST(DictionaryWordPrefixIndexTest, CandidatesAreTheTwoMostFrequentLongerWords) {
    DictionaryWordPrefixIndex index("the 100\nthere 50\nthen 50\nthey 80\ntheory 10\nother 99\n", std::nullopt);
    EXPECT_TRUE(index.candidates("th").empty());
    EXPECT_EQ(index.candidates("the"), (std::vector<Candidate>{{"they", 80}, {"then", 50}}));
    EXPECT_EQ(index.candidates("THE"), (std::vector<Candidate>{{"they", 80}, {"then", 50}}));
    EXPECT_TRUE(index.candidates("xyz").empty());
}

TEST(DictionaryWordPrefixIndexTest, TooManyMatchesGiveNoCandidates) {
    std::string text;
    for (int i = 0; i < 513; ++i) {
        std::string word = "abc";
        for (int n = i; n > 0 || word.size() == 3; n /= 26) word.push_back(static_cast<char>('a' + n % 26));
        text += word + " 1\n";
    }
    EXPECT_TRUE(DictionaryWordPrefixIndex(text, std::nullopt).candidates("abc").empty());
}

TEST(DictionaryWordPrefixIndexTest, BuildingStopsOnceCancelled) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "word" + std::string(1, static_cast<char>('a' + i % 26)) + " 1\n";
    platform::CancellationToken cancellation;
    EXPECT_EQ(DictionaryWordPrefixIndex(text, std::nullopt, cancellation).words().size(), 1000u);
    cancellation.cancel();
    EXPECT_LT(DictionaryWordPrefixIndex(text, std::nullopt, cancellation).words().size(), 1000u);
}

TEST(DictionaryWordPrefixIndexTest, TurkishLocaleLowerCasesTheDottedCapital) {
    DictionaryWordPrefixIndex index("istanbul 10\n", std::string("tr"));
    EXPECT_EQ(index.candidates("İst"), (std::vector<Candidate>{{"istanbul", 10}}));
}

TEST(DictionaryWordPrefixIndexTest, ContextWords) {
    auto words = DictionaryWordPrefixIndex::gatherContextWords(
        "We met at the station. stat", "and the well-known \"quoted\" 'apos' x2y", "notes here");
    EXPECT_TRUE(words.contains("station"));
    EXPECT_FALSE(words.contains("stat"));
    EXPECT_TRUE(words.contains("well-known"));
    EXPECT_TRUE(words.contains("quoted"));
    EXPECT_FALSE(words.contains("'apos'"));
    EXPECT_FALSE(words.contains("apos"));
    EXPECT_TRUE(words.contains("notes"));
    EXPECT_TRUE(words.contains("We"));
    // The same word earlier in the text still counts.
    auto again = DictionaryWordPrefixIndex::gatherContextWords("stat one stat", "", "");
    EXPECT_TRUE(again.contains("stat"));
}

// The context words by the plain computation: the joined window cut into
// characters, the word characters gathered into runs one by one.
std::set<std::string> contextWordsOneCharacterAtATime(std::string_view precedingText, std::string_view trailingText,
                                                      std::string_view extraText) {
    namespace text = platform::text;
    std::string_view before = text::suffixGraphemes(precedingText, DictionaryWordPrefixIndex::kPrecedingContextLength);
    if (auto fragment = trailingWordFragment(before))
        before = text::dropLastGraphemes(before, text::graphemeCount(*fragment));
    std::string joined(before);
    joined += ' ';
    joined += text::prefixGraphemes(trailingText, DictionaryWordPrefixIndex::kTrailingContextLength);
    joined += ' ';
    joined += text::prefixGraphemes(extraText, DictionaryWordPrefixIndex::kExtraContextLength);
    std::set<std::string> words;
    std::vector<std::string_view> run;
    auto flush = [&] {
        if (!run.empty() && isLetterCategoryCharacter(run.front()) && isLetterCategoryCharacter(run.back())) {
            std::string word;
            for (auto character : run) word.append(character);
            words.insert(std::move(word));
        }
        run.clear();
    };
    for (auto character : text::graphemes(joined)) {
        const char32_t c = text::firstScalar(character);
        if (isLetterCategoryCharacter(character) ||
            (text::scalarCount(character) == 1 && (c == U'\'' || c == U'\u2019' || c == U'-')))
            run.push_back(character);
        else
            flush();
    }
    flush();
    return words;
}

std::string repeatedText(std::string_view piece, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += piece;
    out.resize(bytes);
    return out;
}

TEST(DictionaryWordPrefixIndexTest, ContextWordsMatchTheCharacterByCharacterGathering) {
    const std::string prose = repeatedText("The quick brown fox jumps over the lazy dog. ", 6000);
    const std::string accented = repeatedText("caf\u00E9 cafe\u0301 na\u00EFve r\u00E9sum\u00E9 ", 9000);
    // 3,999 characters of "a", so the cut of the preceding window falls inside the word after them.
    const std::string cutInsideWord = std::string(3999, 'a') + " straddling words";
    struct Case {
        std::string preceding, trailing, extra;
    };
    const Case cases[] = {
        {"", "", ""},
        {"short text", "", ""},
        {"We met at the station. stat", "and the well-known \"quoted\" 'apos' x2y", "notes here"},
        {"it\u2019s a rock-'n'-roll -dash- don't' 'tis", "o'clock\u2019", "x-"},
        {"\u2019twas and 'tis -ish then", "-pre 'quoted", "\u2019em --x"},
        {"cafe\u0301 e\u0301te\u0301 re\u0301sume\u0301", "nai\u0308ve\u0301", "\u00E9t\u00E9"},
        {"family \U0001F468\u200D\U0001F469\u200D\U0001F467word and\u200Dmore", "x\U0001F1E9\U0001F1EAy", ""},
        {"line one\r\nline two\r\n\r\nthree\rfour\nfive", "six\r\nseven", "eight\r\n"},
        {"\u0600alpha beta \u0915\u094D\u0937a gamma", "\u1100\u1161\u11A8 delta", ""},
        {"tab\tand\u00A0nbsp\u2028next\u3000ideo \u65E5\u672C\u8A9E", "", "\xFF" "bad\x80" "bytes"},
        {prose, prose, prose},
        {accented, accented, accented},
        {prose + "e\u0301", "\u0301tail " + prose, prose},
        {cutInsideWord, "", ""},
        {"x" + cutInsideWord, "", ""},
        {"\u00E9" + std::string(3998, 'b') + " tail end", "", ""},
        {prose.substr(0, 3990) + "cafe\u0301s end", std::string(1999, 'c') + "d trailing", std::string(1299, 'e') + "f"},
        {"ends with a fragm", "", ""},
        {"ends with a fragm", "ent continues", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.preceding.size() << " / " << c.trailing.size() << " / "
                                        << c.extra.size() << " bytes: " << c.preceding.substr(0, 40));
        EXPECT_EQ(DictionaryWordPrefixIndex::gatherContextWords(c.preceding, c.trailing, c.extra),
                  contextWordsOneCharacterAtATime(c.preceding, c.trailing, c.extra));
    }
}

TEST(DictionaryWordPrefixIndexTest, BestCompletion) {
    struct Case {
        std::string fragment;
        std::set<std::string> context;
        std::vector<Candidate> candidates;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"val", {"Valencia"}, {{"value", 1000}}, "encia"},
        {"VAL", {"Valencia"}, {}, "ENCIA"},
        {"val", {"valencia", "Valencia"}, {}, "encia"},
        {"val", {"valencia", "valley"}, {{"value", 1000}}, std::nullopt},
        {"val", {}, {{"value", 400}, {"valid", 100}}, "ue"},
        {"val", {}, {{"value", 399}, {"valid", 100}}, std::nullopt},
        {"val", {}, {{"value", 1}}, "ue"},
        {"va", {"valencia"}, {}, std::nullopt},
        {"va1", {"va1ue"}, {}, std::nullopt},
        {"it's", {"it'sy"}, {}, std::nullopt},
        {"val", {}, {}, std::nullopt},
        {"Val", {"valencia"}, {}, "encia"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictionaryWordPrefixIndex::completion(c.fragment, c.context, c.candidates, std::nullopt), c.expected)
            << c.fragment;
}

}  // namespace
}  // namespace dravel
