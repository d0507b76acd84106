#include "Dravel/session/HostTextAsTyped.h"

#include "Dravel/focus/FocusRecords.h"

#include <gtest/gtest.h>

#include <string>

namespace dravel {
namespace {

// What a host publishes for what was typed, as each host spells it.
struct SpellingCase {
    std::string host;       // which host publishes it so
    std::string published;  // the host's text
    std::string typed;      // what the user typed (or what was inserted)
    bool same;              // whether the two read the same, as typed
    bool begins;            // whether the host's text begins with the typed text
    std::size_t matchedHostBytes = 0;  // where it begins with it: the bytes of the host's text
};

class HostTextAsTypedTest : public ::testing::TestWithParam<SpellingCase> {};

TEST_P(HostTextAsTypedTest, TheHostsSpellingReadsAsTyped) {
    const SpellingCase& c = GetParam();
    EXPECT_EQ(HostTextAsTyped::same(c.published, c.typed), c.same) << c.host;
    std::size_t matched = 0;
    EXPECT_EQ(HostTextAsTyped::begins(c.published, c.typed, &matched), c.begins) << c.host;
    if (c.begins) EXPECT_EQ(matched, c.matchedHostBytes) << c.host;
    // Either way round: the typed text may be the one a host spelled.
    EXPECT_EQ(HostTextAsTyped::same(c.typed, c.published), c.same) << c.host;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostTextAsTypedTest,
    ::testing::Values(
        // Firefox's `contenteditable`: a space typed last is a no-break space
        // until the next character comes; two typed spaces are a space and a
        // no-break space.
        SpellingCase{"Firefox rich text, space at the end", "The weather\u00A0", "The weather ", true, true, 13},
        SpellingCase{"Firefox rich text, an accepted word", "The weather is sunny\u00A0", "The weather is sunny ",
                     true, true, 22},
        SpellingCase{"Firefox rich text, two spaces", "one \u00A0two", "one  two", true, true, 9},
        SpellingCase{"Firefox rich text, begins before the space", "The weather\u00A0", "The weather", false, true,
                     11},
        SpellingCase{"Firefox textarea and input, as typed", "The weather ", "The weather ", true, true, 12},
        // LibreOffice Writer: a paragraph's own text, plain spaces; a line
        // break within it (Shift+Enter) is a line feed.
        SpellingCase{"LibreOffice paragraph, line break", "Next\nline", "Next\nline", true, true, 9},
        // Qt's text events and rich-text documents: paragraph and line
        // separators for Enter and Shift+Enter.
        SpellingCase{"paragraph separator", "Dear Ann,\u2029Thanks", "Dear Ann,\nThanks", true, true, 18},
        SpellingCase{"line separator", "Dear Ann,\u2028", "Dear Ann,\n", true, true, 12},
        // Scintilla's documents with Windows and classic line ends.
        SpellingCase{"Scintilla, CR LF", "first\r\nsecond", "first\nsecond", true, true, 13},
        SpellingCase{"Scintilla, CR", "first\rsecond", "first\nsecond", true, true, 12},
        SpellingCase{"Scintilla, CR LF, typed up to the break", "first\r\nsecond", "first\n", false, true, 7},
        // Composed and decomposed letters are one text, beside a spelling.
        SpellingCase{"decomposed letter and a no-break space", "Caf\u00E9\u00A0au", "Cafe\u0301 au", true, true, 9},
        // What is no spelling of what was typed stays different.
        SpellingCase{"a no-break space is no missing space", "a\u00A0b", "ab", false, false},
        SpellingCase{"a narrow no-break space is not a space", "10\u202F000", "10 000", false, false},
        SpellingCase{"a line break is no space", "a\u2029b", "a b", false, false},
        SpellingCase{"a tab is no space", "a\tb", "a b", false, false},
        SpellingCase{"a letter typed into a break", "first\r\nsecond", "first\rx", false, false},
        SpellingCase{"a prefix ending within a character", "e\u0301", "e", false, false}));

TEST(HostTextAsTypedViewTest, ReadsOnlyTheHostsSpellingsAnewAndKeepsTheCharacterCount) {
    const HostTextAsTyped plain("nothing to read anew");
    EXPECT_EQ(plain.view(), "nothing to read anew");
    EXPECT_EQ(plain.hostBytes(7), 7u);

    const HostTextAsTyped spelled("a\u00A0b\r\nc\u2029d\re");
    EXPECT_EQ(spelled.view(), "a b\nc\nd\ne");
    // "a b\n" is four characters, as "a", U+00A0, "b" and CR LF are.
    EXPECT_EQ(spelled.hostBytes(4), std::string("a\u00A0b\r\n").size());
    EXPECT_EQ(spelled.hostBytes(std::string("a b\nc\nd\ne").size()), std::string("a\u00A0b\r\nc\u2029d\re").size());
}

// A long document's text before the caret is a window that typing slides;
// a rich-text host's no-break spaces and a document's CR LF line ends read
// as typed there too, and the window is the one the host's own text fills.
TEST(HostTextAsTypedViewTest, ALongDocumentsSlidWindowContinuesItsBaseInTheHostsSpelling) {
    const auto window = static_cast<std::size_t>(kFocusedTextWindowUTF16Units);
    // Lines of "word", a no-break space, "word" and CR LF: eleven units each,
    // enough of them to fill the window.
    const std::string line = "word\u00A0word\r\n";
    std::string base;
    for (std::size_t units = 0; units < window + 22; units += 11) base += line;
    const std::string typed = "is";
    // Typing slid the window by the two typed characters.
    const std::string live = base.substr(typed.size()) + typed;
    std::size_t typedFrom = 0;
    ASSERT_TRUE(HostTextAsTyped::continues(live, base, &typedFrom));
    EXPECT_EQ(std::string_view(live).substr(typedFrom), typed);
    // The base read as typed (no-break spaces as spaces) continues the same.
    std::string baseAsTyped = base;
    for (std::size_t at; (at = baseAsTyped.find("\u00A0")) != std::string::npos;) baseAsTyped.replace(at, 2, " ");
    EXPECT_TRUE(HostTextAsTyped::continues(live, baseAsTyped, &typedFrom));
    EXPECT_EQ(std::string_view(live).substr(typedFrom), typed);
    // A window that does not fill does not slide: its text is the field's start.
    EXPECT_FALSE(HostTextAsTyped::continues(live.substr(line.size() * 10 + typed.size()), base));
}

}  // namespace
}  // namespace dravel
