#include "Platform/fonts/Typesetter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"

namespace dravel::platform {
namespace {

Font sans() { return *FontCatalog::shared().font("LiberationSans", 14); }

std::u16string piece(const Typesetter& setter, TextRange range) {
    return setter.utf16().substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length));
}

TEST(TypesetterTest, GreedyWrapFillsEachLineAsFarAsTheWidthAllows) {
    const std::string text = "the quick brown fox jumps over the lazy dog";
    const Font f = sans();
    Typesetter setter(text, f);
    for (double width : {40.0, 75.0, 120.0, 200.0}) {
        SCOPED_TRACE(width);
        auto lines = setter.lines(width);
        ASSERT_FALSE(lines.empty());
        long covered = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].location, covered);
            covered += lines[i].length;
            std::u16string line = piece(setter, lines[i]);
            while (!line.empty() && line.back() == u' ') line.pop_back();
            EXPECT_LE(TextLine::width(std::u16string_view(line), f), width + 1e-6);
            if (i + 1 < lines.size()) {
                // Greedy: the next word would not have fitted.
                std::u16string next = piece(setter, lines[i + 1]);
                std::u16string longer = piece(setter, lines[i]) + next.substr(0, next.find(u' '));
                EXPECT_GT(TextLine::width(std::u16string_view(longer), f), width);
            }
        }
        EXPECT_EQ(covered, setter.utf16Length());
    }
    EXPECT_EQ(piece(setter, setter.lines(TextLine::width("the quick brown", f) + 0.5)[0]), u"the quick brown ");
}

TEST(TypesetterTest, LineBreakCharacterEndsTheLine) {
    Typesetter setter("ab\ncd\r\nef", sans());
    EXPECT_EQ(setter.lines(1e9), (std::vector<TextRange>{{0, 3}, {3, 4}, {7, 2}}));
}

TEST(TypesetterTest, WordWiderThanTheLineBreaksBetweenWholeCharacters) {
    Typesetter setter("\U0001F600\U0001F600\U0001F600", sans());
    EXPECT_EQ(setter.lines(1), (std::vector<TextRange>{{0, 2}, {2, 2}, {4, 2}}));
    Typesetter word("abcdefgh", sans());
    const double threeLetters = word.width(TextRange{0, 3});
    EXPECT_EQ(word.suggestLineBreak(0, threeLetters + 0.01), 3);
    EXPECT_EQ(word.suggestLineBreak(0, 0), 1);
}

TEST(TypesetterTest, TrailingSpacesHangPastTheWidth) {
    const Font f = sans();
    Typesetter setter("hello      world", f);
    EXPECT_EQ(setter.suggestLineBreak(0, TextLine::width("hello", f) + 0.5), 11);
}

TEST(TypesetterTest, StartAtOrPastTheEndSuggestsNothing) {
    Typesetter setter("abc", sans());
    EXPECT_EQ(setter.suggestLineBreak(3, 100), 0);
    EXPECT_EQ(setter.suggestLineBreak(10, 100), 0);
    EXPECT_EQ(setter.suggestLineBreak(-2, 1e9), 3);
    EXPECT_TRUE(Typesetter("", sans()).lines(100).empty());
}

TEST(TypesetterTest, TruncationKeepsWholeCharactersAndAddsAnEllipsis) {
    const Font f = sans();
    const std::string text = "Suggestions appear here \U0001F600 soon";
    EXPECT_EQ(Typesetter::truncatedTail(text, f, 1000), text);
    const double limit = TextLine::width("Suggestions appear", f) + TextLine::width("\u2026", f) + 1;
    EXPECT_EQ(Typesetter::truncatedTail(text, f, limit), "Suggestions appear\u2026");
    for (double width : {30.0, 61.0, 150.0}) {
        const std::string cut = Typesetter::truncatedTail(text, f, width);
        EXPECT_LE(TextLine::width(cut, f), width + 1e-6);
        EXPECT_TRUE(cut.ends_with("\u2026"));
    }
    EXPECT_EQ(Typesetter::truncatedTail(text, f, 1), "");
}

}  // namespace
}  // namespace dravel::platform
