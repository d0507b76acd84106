#include "Platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace dravel::platform::text {
namespace {

const std::string kDecomposedE = "e\u0301";                                  // e + combining acute
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467";   // ZWJ sequence
const std::string kFlagDE = "\U0001F1E9\U0001F1EA";
const std::string kFlagFR = "\U0001F1EB\U0001F1F7";
const std::string kGrin = "\U0001F600";

struct CountCase {
    const char* name;
    std::string text;
    std::size_t bytes, utf16, scalars, graphemes;
};

class TextCountingTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(TextCountingTest, CountsInEveryUnit) {
    const CountCase& c = GetParam();
    EXPECT_EQ(c.text.size(), c.bytes);
    EXPECT_EQ(utf16Length(c.text), c.utf16);
    EXPECT_EQ(scalarCount(c.text), c.scalars);
    EXPECT_EQ(graphemeCount(c.text), c.graphemes);
    // The UTF-16 length always agrees with the conversion.
    EXPECT_EQ(toUTF16(c.text).size(), c.utf16);
    EXPECT_EQ(scalars(c.text).size(), c.scalars);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextCountingTest,
    ::testing::Values(CountCase{"empty", "", 0, 0, 0, 0},
                      CountCase{"ascii", "hello world", 11, 11, 11, 11},
                      CountCase{"crlfIsOneCharacter", "a\r\nb", 4, 4, 4, 3},
                      CountCase{"combiningMark", kDecomposedE, 3, 2, 2, 1},
                      CountCase{"asciiThenCombining", "ae\u0301", 4, 3, 3, 2},
                      CountCase{"zwjFamily", kFamily, 18, 8, 5, 1},
                      CountCase{"flag", kFlagDE, 8, 4, 2, 1},
                      CountCase{"twoFlags", kFlagDE + kFlagFR, 16, 8, 4, 2},
                      CountCase{"cjk", "\u65E5\u672C\u8A9E", 9, 3, 3, 3},
                      CountCase{"emojiModifier", "\U0001F44D\U0001F3FD", 8, 4, 2, 1},
                      CountCase{"longAsciiWithEmoji", "abcdefghijklmnop" + kGrin + "qrstuvwx", 28, 26, 25, 25},
                      CountCase{"loneByte", "a\xFF" "b", 3, 3, 3, 3},
                      CountCase{"truncatedSequence", "ab\xF0\x9F", 4, 3, 3, 3},
                      CountCase{"encodedSurrogate", "\xED\xA0\x80", 3, 3, 3, 3}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TextConversionTest, LoneSurrogatesBecomeReplacementKeepingOffsets) {
    EXPECT_EQ(fromUTF16(u"a\xD800" "b"), "a\uFFFD" "b");
    EXPECT_EQ(fromUTF16(u"\xDC00\xD800"), "\uFFFD\uFFFD");
    EXPECT_EQ(fromUTF16(u"x\xD83D"), "x\uFFFD");
    const std::string converted = fromUTF16(u"a\xD800" "b");
    EXPECT_EQ(utf16Length(converted), 3u);
    EXPECT_EQ(fromUTF16(toUTF16("a" + kGrin + kFamily)), "a" + kGrin + kFamily);
    EXPECT_EQ(fromScalar(0xD800), "\uFFFD");
    EXPECT_EQ(fromScalar(0x110000), "\uFFFD");
    EXPECT_EQ(fromScalar(0x1F600), kGrin);
}

TEST(TextConversionTest, DecodesBackwardsAsForwards) {
    const std::string s = "a\xFF" + kGrin + "\xE2\x82" "b" + kDecomposedE + "\x80";
    std::vector<char32_t> backwards;
    for (std::size_t i = s.size(); i > 0;) backwards.insert(backwards.begin(), decodePrevious(s, i));
    EXPECT_EQ(backwards, scalars(s));
}

// "a😀b": the emoji takes UTF-16 units 1 and 2, bytes 1..4.
TEST(TextOffsetTest, UTF16AndByteOffsetsClampInsidePairsAndPastEnd) {
    const std::string s = "a" + kGrin + "b";
    struct Case {
        std::size_t utf16, byte;
    };
    for (auto [units, byte] : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 5}, Case{4, 6}, Case{99, 6}}) {
        EXPECT_EQ(byteOffsetForUTF16Offset(s, units), byte) << units;
    }
    for (auto [byte, units] : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{4, 1}, Case{5, 3}, Case{6, 4}, Case{50, 4}}) {
        EXPECT_EQ(utf16OffsetForByteOffset(s, byte), units) << byte;
    }
    EXPECT_EQ(byteOffsetForScalarOffset(s, 2), 5u);
    EXPECT_EQ(scalarOffsetForByteOffset(s, 3), 1u);
    EXPECT_EQ(scalarOffsetForByteOffset(s, 60), 3u);
}

TEST(TextOffsetTest, ScalarAndUTF16OffsetsMeetOutsideTheBasicPlane) {
    // "a", a grinning face (two UTF-16 units), "e" + a combining acute, a
    // musical symbol (two units), "z".
    const std::string s = "a" + kGrin + "e\u0301\U0001D11Ez";
    struct Case {
        std::size_t scalars, units;
    };
    for (auto [scalars, units] : {Case{0, 0}, Case{1, 1}, Case{2, 3}, Case{3, 4}, Case{4, 5}, Case{5, 7},
                                  Case{6, 8}, Case{40, 8}}) {
        EXPECT_EQ(utf16OffsetForScalarOffset(s, scalars), units) << scalars;
        EXPECT_EQ(scalarOffsetForUTF16Offset(s, units), std::min<std::size_t>(scalars, 6)) << units;
    }
    // Between the halves of a pair: back to the pair's start; past the end: the end.
    EXPECT_EQ(scalarOffsetForUTF16Offset(s, 2), 1u);
    EXPECT_EQ(scalarOffsetForUTF16Offset(s, 6), 4u);
    EXPECT_EQ(scalarOffsetForUTF16Offset(s, 99), 6u);
}

TEST(TextOffsetTest, GraphemeOffsetsCountWholeClustersOnly) {
    const std::string s = kDecomposedE + "x" + kFamily + "\r\n";
    // Clusters: é (bytes 0-3, units 0-2), x (3-4, 2-3), family (4-22, 3-11), CRLF (22-24, 11-13).
    EXPECT_EQ(byteOffsetForGraphemeOffset(s, 1), 3u);
    EXPECT_EQ(byteOffsetForGraphemeOffset(s, 3), 22u);
    EXPECT_EQ(byteOffsetForGraphemeOffset(s, 9), s.size());
    EXPECT_EQ(utf16OffsetForGraphemeOffset(s, 1), 2u);
    EXPECT_EQ(utf16OffsetForGraphemeOffset(s, 3), 11u);
    EXPECT_EQ(graphemeOffsetForUTF16Offset(s, 1), 0u);   // inside é
    EXPECT_EQ(graphemeOffsetForUTF16Offset(s, 2), 1u);
    EXPECT_EQ(graphemeOffsetForUTF16Offset(s, 7), 2u);   // inside the family
    EXPECT_EQ(graphemeOffsetForUTF16Offset(s, 12), 3u);  // between CR and LF
    EXPECT_EQ(graphemeOffsetForUTF16Offset(s, 13), 4u);
    EXPECT_EQ(graphemeOffsetForUTF16Offset(s, 500), 4u);
    EXPECT_EQ(graphemeOffsetForByteOffset("a\r\nb", 2), 1u);
    EXPECT_EQ(graphemeOffsetForByteOffset("a\r\nb", 3), 2u);
}

TEST(TextOffsetTest, RangesConvertBothWaysAndClampNegativeValues) {
    const std::string s = "a" + kGrin + "b";
    EXPECT_EQ(byteRangeForUTF16Range(s, {1, 2}), (ByteRange{1, 5}));
    EXPECT_EQ(byteRangeForUTF16Range(s, {-3, 2}), (ByteRange{0, 1}));
    EXPECT_EQ(byteRangeForUTF16Range(s, {2, -1}), (ByteRange{1, 1}));
    EXPECT_EQ(byteRangeForUTF16Range(s, {3, 100}), (ByteRange{5, 6}));
    EXPECT_EQ(byteRangeForUTF16Range(s, {1, std::numeric_limits<long>::max()}), (ByteRange{1, 6}));
    EXPECT_EQ(utf16RangeForByteRange(s, {1, 5}), (TextRange{1, 2}));
    EXPECT_EQ(utf16RangeForByteRange(s, {5, 1}), (TextRange{3, 0}));
}

TEST(TextSlicingTest, UTF16SlicesNeverSplitASurrogatePair) {
    const std::string s = "a" + kGrin + "b";
    EXPECT_EQ(prefixUTF16(s, 2), "a");
    EXPECT_EQ(prefixUTF16(s, 3), "a" + kGrin);
    EXPECT_EQ(prefixUTF16(s, 100), s);
    EXPECT_EQ(suffixUTF16(s, 2), "b");
    EXPECT_EQ(suffixUTF16(s, 3), kGrin + "b");
    EXPECT_EQ(suffixUTF16(s, 100), s);
    EXPECT_EQ(dropFirstUTF16(s, 3), "b");
    EXPECT_EQ(substringUTF16(s, {1, 2}), kGrin);
    EXPECT_EQ(substringUTF16(s, {10, 2}), "");
    EXPECT_EQ(prefixScalars(s, 2), "a" + kGrin);
    EXPECT_EQ(suffixScalars(s, 2), kGrin + "b");
}

TEST(TextSlicingTest, GraphemeSlicesKeepClustersWhole) {
    const std::string s = "x" + kFamily + kFlagDE + kFlagFR + kDecomposedE + "\r\n";
    EXPECT_EQ(prefixGraphemes(s, 2), "x" + kFamily);
    EXPECT_EQ(suffixGraphemes(s, 1), "\r\n");
    EXPECT_EQ(suffixGraphemes(s, 3), kFlagFR + kDecomposedE + "\r\n");
    EXPECT_EQ(dropFirstGraphemes(s, 3), kFlagFR + kDecomposedE + "\r\n");
    EXPECT_EQ(dropLastGraphemes(s, 2), "x" + kFamily + kFlagDE + kFlagFR);
    EXPECT_EQ(substringGraphemes(s, 2, 2), kFlagDE + kFlagFR);
    EXPECT_EQ(lastGrapheme(kDecomposedE), kDecomposedE);
    EXPECT_EQ(firstGrapheme(kFamily + "a"), kFamily);
    EXPECT_EQ(suffixGraphemes(s, 100), s);
    EXPECT_EQ(prefixGraphemes("", 3), "");
    EXPECT_EQ(dropLastGraphemes("abc\r\n", 1), "abc");
    const std::string fifty(50, 'x');
    EXPECT_EQ(suffixGraphemes(fifty, 120), fifty);
    const std::string aFlag = "a" + kFlagDE;
    EXPECT_EQ(suffixGraphemes(aFlag, 1), kFlagDE);
    EXPECT_EQ(dropFirstGraphemes(aFlag, 1), kFlagDE);
    EXPECT_EQ(dropLastGraphemes(aFlag, 1), "a");
    EXPECT_EQ(dropLastGraphemes(aFlag, 5), "");
    const auto all = graphemes(s);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[1], kFamily);
    EXPECT_EQ(all[5], "\r\n");
}

struct WidenCase {
    const char* name;
    std::string text;
    TextRange in, out;
};

class TextWideningTest : public ::testing::TestWithParam<WidenCase> {};

TEST_P(TextWideningTest, WidensToWholeCharacters) {
    const WidenCase& c = GetParam();
    EXPECT_EQ(rangeOfComposedCharacterSequences(c.text, c.in), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextWideningTest,
    ::testing::Values(WidenCase{"emptyInsideCluster", kDecomposedE + "x", {1, 0}, {0, 2}},
                      WidenCase{"emptyOnBoundary", kDecomposedE + "x", {2, 0}, {2, 0}},
                      WidenCase{"startOfText", kDecomposedE + "x", {0, 0}, {0, 0}},
                      WidenCase{"combiningMarkOnly", kDecomposedE + "x", {1, 1}, {0, 2}},
                      WidenCase{"spanIntoNext", kDecomposedE + "x", {1, 2}, {0, 3}},
                      WidenCase{"lowSurrogateHalf", "a" + kGrin + "b", {2, 1}, {1, 2}},
                      WidenCase{"highSurrogateHalf", "a" + kGrin + "b", {1, 1}, {1, 2}},
                      WidenCase{"insideFamily", "a" + kFamily, {4, 2}, {1, 8}},
                      WidenCase{"insideFlagPair", kFlagDE + kFlagFR, {2, 3}, {0, 8}},
                      WidenCase{"betweenCRAndLF", "a\r\nb", {2, 0}, {1, 2}},
                      WidenCase{"pastEnd", "ab", {5, 3}, {2, 0}},
                      WidenCase{"negative", "ab", {-4, 1}, {0, 1}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TextWideningTest, ComposedCharacterAtOffset) {
    const std::string s = "a" + kFamily + "b";
    EXPECT_EQ(rangeOfComposedCharacterSequence(s, 0), (TextRange{0, 1}));
    EXPECT_EQ(rangeOfComposedCharacterSequence(s, 5), (TextRange{1, 8}));
    EXPECT_EQ(rangeOfComposedCharacterSequence(s, 9), (TextRange{9, 1}));
    EXPECT_EQ(rangeOfComposedCharacterSequence(s, 10), (TextRange{10, 0}));
    EXPECT_EQ(graphemeBoundaryAtOrBefore(s, 7), 1u);
    EXPECT_EQ(graphemeBoundaryAtOrAfter(s, 7), 19u);
    EXPECT_TRUE(isGraphemeBoundary(s, 19));
    EXPECT_FALSE(isGraphemeBoundary(s, 5));
}

TEST(TextCharacterSetTest, MembershipFollowsTheStandardSets) {
    struct Case {
        char32_t c;
        CharacterSet set;
        bool member;
    };
    const Case cases[] = {
        {U' ', CharacterSet::whitespaces, true},          {U'\t', CharacterSet::whitespaces, true},
        {U'\n', CharacterSet::whitespaces, false},        {0x00A0, CharacterSet::whitespaces, true},
        {U'\n', CharacterSet::whitespacesAndNewlines, true}, {0x2028, CharacterSet::whitespacesAndNewlines, true},
        {0x0085, CharacterSet::newlines, true},           {U' ', CharacterSet::newlines, false},
        {U'\r', CharacterSet::newlines, true},            {U'\u00E9', CharacterSet::letters, true},
        {0x0301, CharacterSet::letters, true},            {U'5', CharacterSet::letters, false},
        {0x0663, CharacterSet::decimalDigits, true},      {0x00BD, CharacterSet::decimalDigits, false},
        {0x00BD, CharacterSet::alphanumerics, true},      {U'_', CharacterSet::alphanumerics, false},
        {U'!', CharacterSet::punctuationCharacters, true}, {0x201C, CharacterSet::punctuationCharacters, true},
        {U'+', CharacterSet::symbols, true},              {0x1F600, CharacterSet::symbols, true},
        {U'$', CharacterSet::punctuationCharacters, false}, {0x01C5, CharacterSet::uppercaseLetters, true},
        {U'A', CharacterSet::lowercaseLetters, false},    {0x00DF, CharacterSet::lowercaseLetters, true},
        {0x200D, CharacterSet::controlCharacters, true},  {U'\x07', CharacterSet::controlCharacters, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contains(c.set, c.c), c.member) << std::hex << static_cast<unsigned>(c.c) << " set "
                                                  << static_cast<int>(c.set);
    }
    EXPECT_TRUE(allScalars("", CharacterSet::letters));
    EXPECT_TRUE(allScalars("abc\u00E9", CharacterSet::letters));
    EXPECT_TRUE(anyScalar("ab1", CharacterSet::decimalDigits));
}

TEST(TextCharacterSetTest, TrimsBySet) {
    EXPECT_EQ(trimming("\u00A0 hi there\n\t\u2029", CharacterSet::whitespacesAndNewlines), "hi there");
    EXPECT_EQ(trimming(" hi\n", CharacterSet::whitespaces), "hi\n");
    EXPECT_EQ(trimmingStart("  a ", CharacterSet::whitespaces), "a ");
    EXPECT_EQ(trimmingEnd("  a ", CharacterSet::whitespaces), "  a");
    EXPECT_EQ(trimming("...", CharacterSet::punctuationCharacters), "");
    EXPECT_EQ(trimmingWhitespace(""), "");
}

TEST(TextCaseMappingTest, FullAndLocaleSensitiveMappings) {
    struct Case {
        std::string in;
        const char* locale;  // null: locale-independent
        std::string lower, upper;
    };
    const Case cases[] = {
        {"Stra\u00DFe", nullptr, "stra\u00DFe", "STRASSE"},
        {"I\u0130", nullptr, "ii\u0307", "I\u0130"},
        {"I\u0130", "tr", "\u0131i", "I\u0130"},
        {"i", "tr", "i", "\u0130"},
        {"i", "en_US", "i", "I"},
        {"\u039F\u0394\u039F\u03A3", nullptr, "\u03BF\u03B4\u03BF\u03C2", "\u039F\u0394\u039F\u03A3"},
        {"", nullptr, "", ""},
        {"Mixed Case 42_x\r\n", nullptr, "mixed case 42_x\r\n", "MIXED CASE 42_X\r\n"},
        {"TITLE", "tr", "t\u0131tle", "TITLE"},  // ASCII, still mapped by the locale
    };
    for (const Case& c : cases) {
        if (c.locale) {
            EXPECT_EQ(lowercased(c.in, c.locale), c.lower) << c.in << " " << c.locale;
            EXPECT_EQ(uppercased(c.in, c.locale), c.upper) << c.in << " " << c.locale;
        } else {
            EXPECT_EQ(lowercased(c.in), c.lower) << c.in;
            EXPECT_EQ(uppercased(c.in), c.upper) << c.in;
        }
    }
}

TEST(TextCaseMappingTest, CapitalizesEachWhitespaceDelimitedWord) {
    EXPECT_EQ(capitalized("hello wORLD  foo-bar\tx"), "Hello World  Foo-bar\tX");
    EXPECT_EQ(capitalized("\u01C6emal"), "\u01C5emal");  // title-case digraph
    EXPECT_EQ(capitalized("istanbul", "tr"), "\u0130stanbul");
    EXPECT_EQ(capitalized(""), "");
    EXPECT_EQ(caseFolded("Stra\u00DFE"), "strasse");
}

TEST(TextComparisonTest, CanonicalEquivalence) {
    struct Case {
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        {"\u00E9", kDecomposedE, true},
        {"\u00C5", "A\u030A", true},
        {"\u212B", "\u00C5", true},                       // angstrom sign
        {"a\u0301\u0323", "a\u0323\u0301", true},         // mark order
        {"caf\u00E9 ok", "cafe\u0301 ok", true},
        {"e", "\u00E9", false},
        {"\uFB01", "fi", false},                          // compatibility only
        {"", "", true},
        {"abc", "abd", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canonicallyEquivalent(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(canonicallyEquivalent(c.b, c.a), c.equal);
    }
    EXPECT_EQ(normalizedNFC(kDecomposedE), "\u00E9");
    EXPECT_EQ(normalizedNFD("\u00E9"), kDecomposedE);
}

TEST(TextComparisonTest, CaseInsensitiveComparisons) {
    EXPECT_TRUE(caseInsensitiveEquals("Stra\u00DFe", "STRASSE"));
    EXPECT_TRUE(caseInsensitiveEquals("Hello", "hELLO"));
    EXPECT_FALSE(caseInsensitiveEquals("abc", "abd"));
    EXPECT_FALSE(caseInsensitiveEquals("abc", "abcd"));
    EXPECT_EQ(localizedCaseInsensitiveCompare("apple", "APPLE"), std::weak_ordering::equivalent);
    EXPECT_EQ(localizedCaseInsensitiveCompare("a", "B"), std::weak_ordering::less);
    EXPECT_EQ(localizedCaseInsensitiveCompare("Zebra", "apple", "en_US"), std::weak_ordering::greater);
    EXPECT_NE(localizedCaseInsensitiveCompare("\u00E9", "e"), std::weak_ordering::equivalent);
    // Swedish sorts "ö" after "z"; German next to "o".
    EXPECT_EQ(localizedCaseInsensitiveCompare("\u00F6", "z", "sv"), std::weak_ordering::greater);
    EXPECT_EQ(localizedCaseInsensitiveCompare("\u00F6", "z", "de"), std::weak_ordering::less);
}

TEST(TextComparisonTest, CaseInsensitiveSearchReportsOriginalByteRange) {
    const std::string hay = "Die STRASSE ist lang";
    const auto m = findCaseInsensitive(hay, "stra\u00DFe");
    ASSERT_TRUE(m.found);
    EXPECT_EQ(m.range.of(hay), "STRASSE");
    const std::string hay2 = "gro\u00DF und KLEIN";
    const auto m2 = findCaseInsensitive(hay2, "GROSS");
    ASSERT_TRUE(m2.found);
    EXPECT_EQ(m2.range.of(hay2), "gro\u00DF");
    // Half of a folded character is no match.
    EXPECT_FALSE(containsCaseInsensitive("\u00DF", "s"));
    EXPECT_TRUE(containsCaseInsensitive("anything", ""));
    EXPECT_FALSE(containsCaseInsensitive("abc", "abcd"));
    EXPECT_TRUE(hasPrefixCaseInsensitive("Hello", "hE"));
    EXPECT_FALSE(hasPrefixCaseInsensitive("\u00DFa", "s"));
    EXPECT_TRUE(hasSuffixCaseInsensitive("Hello", "LLO"));
    EXPECT_FALSE(hasSuffixCaseInsensitive("lo", "Hello"));
}

TEST(TextScalarTest, FirstAndLastScalar) {
    struct Case {
        std::string text;
        char32_t first, last;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"a", U'a', U'a'},
        {kDecomposedE, U'e', 0x0301},
        {kGrin + "x" + kFlagDE, 0x1F600, 0x1F1EA},
        {"\xFF" "a\xE2\x82", 0xFFFD, 0xFFFD},  // ill-formed ends read as replacements
        {"\r\n", U'\r', U'\n'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firstScalar(c.text), c.first) << c.text;
        EXPECT_EQ(lastScalar(c.text), c.last) << c.text;
    }
}

TEST(TextScalarTest, PropertiesFollowTheCharacterDatabase) {
    struct Case {
        char32_t c;
        bool whiteSpace, alphabetic, numeric, uppercase, lowercase, letter, lineBreak;
    };
    const Case cases[] = {
        //         white  alpha  num    upper  lower  letter break
        {U'a',     false, true,  false, false, true,  true,  false},
        {U'Q',     false, true,  false, true,  false, true,  false},
        {U'7',     false, false, true,  false, false, false, false},
        {U'_',     false, false, false, false, false, false, false},
        {U' ',     true,  false, false, false, false, false, false},
        {U'\t',    true,  false, false, false, false, false, false},
        {U'\n',    true,  false, false, false, false, false, true},
        {U'\v',    true,  false, false, false, false, false, true},
        {U'\r',    true,  false, false, false, false, false, true},
        {0x001F,   false, false, false, false, false, false, false},
        {0x0085,   true,  false, false, false, false, false, true},
        {0x00A0,   true,  false, false, false, false, false, false},
        {0x200B,   false, false, false, false, false, false, false},  // zero-width space
        {0x2028,   true,  false, false, false, false, false, true},
        {0x2029,   true,  false, false, false, false, false, true},
        {0x3000,   true,  false, false, false, false, false, false},
        {0x00E9,   false, true,  false, false, true,  true,  false},
        {0x00AA,   false, true,  false, false, true,  true,  false},  // Lo with Other_Lowercase
        {0x01C5,   false, true,  false, false, false, true,  false},  // title case: neither
        {0x0345,   false, true,  false, false, true,  false, false},  // alphabetic mark
        {0x0301,   false, false, false, false, false, false, false},
        {0x2160,   false, true,  true,  true,  false, false, false},  // letter number
        {0x00BD,   false, false, true,  false, false, false, false},
        {0x0663,   false, false, true,  false, false, false, false},
        {0x4E00,   false, true,  true,  false, false, true,  false},  // ideograph with a value
        {0x1F600,  false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c.c));
        EXPECT_EQ(isWhiteSpaceScalar(c.c), c.whiteSpace);
        EXPECT_EQ(isAlphabeticScalar(c.c), c.alphabetic);
        EXPECT_EQ(isNumericScalar(c.c), c.numeric);
        EXPECT_EQ(isUppercaseScalar(c.c), c.uppercase);
        EXPECT_EQ(isLowercaseScalar(c.c), c.lowercase);
        EXPECT_EQ(isLetterScalar(c.c), c.letter);
        EXPECT_EQ(isLineBreakScalar(c.c), c.lineBreak);
        EXPECT_EQ(isLineBreakScalar(c.c), contains(CharacterSet::newlines, c.c));
    }
    for (const auto& [s, breaks] : std::vector<std::pair<std::string, bool>>{
             {"", false}, {"one two\t", false}, {"a\u2028b", true}, {"\r", true}, {"x\u0085", true},
             {"\u00A0\u3000", false}, {"\xE2\x80", false}}) {
        EXPECT_EQ(containsLineBreak(s), breaks) << s;
    }
}

bool isDigitOrDash(char32_t c) { return (c >= U'0' && c <= U'9') || c == U'-'; }

TEST(TextCharacterSetTest, TrimsByPredicate) {
    struct Case {
        std::string in, both, start, end;
    };
    const Case cases[] = {
        {"-12ab3-", "ab", "ab3-", "-12ab"},
        {"12-34", "", "", ""},
        {"a-1-b", "a-1-b", "a-1-b", "a-1-b"},
        {"", "", "", ""},
        {"9\u00E99", "\u00E9", "\u00E99", "9\u00E9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimming(c.in, isDigitOrDash), c.both) << c.in;
        EXPECT_EQ(trimmingStart(c.in, isDigitOrDash), c.start) << c.in;
        EXPECT_EQ(trimmingEnd(c.in, isDigitOrDash), c.end) << c.in;
    }
}

TEST(TextCaseMappingTest, ASCIICaseRelatesOnlyASCIILetters) {
    EXPECT_EQ(asciiLowercased("Font-Name_42.TTF"), "font-name_42.ttf");
    EXPECT_EQ(asciiLowercased("\u00C4BC"), "\u00C4bc");  // only the ASCII letters change
    EXPECT_EQ(asciiLowercased('Z'), 'z');
    EXPECT_EQ(asciiLowercased('@'), '@');  // the byte before 'A'
    EXPECT_EQ(asciiLowercased('['), '[');  // the byte after 'Z'
    struct Case {
        std::string a, b;
        bool equal, prefix, contained;  // a == b, b begins a, b inside a
    };
    const Case cases[] = {
        {"HTTPS://x", "https://", false, true, true},
        {"com.Example.App", "com.example.app", true, true, true},
        {"\u00C4rger", "\u00E4rger", false, false, false},  // not ASCII: no relation
        {"Mono Sans", "mono", false, true, true},
        {"DejaVu Sans Mono", "MONO", false, false, true},
        {"abc", "abcd", false, false, false},
        {"a@b", "A`B", false, false, false},  // '@' and '`' are not a case pair
        {"", "", true, true, true},
        {"anything", "", false, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(equalsIgnoringASCIICase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(equalsIgnoringASCIICase(c.b, c.a), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(hasPrefixIgnoringASCIICase(c.a, c.b), c.prefix) << c.a << " / " << c.b;
        EXPECT_EQ(containsIgnoringASCIICase(c.a, c.b), c.contained) << c.a << " / " << c.b;
    }
}

TEST(TextSlicingTest, GraphemePrefixEndsOnABoundary) {
    struct Case {
        std::string s, prefix;
        bool has;
    };
    const Case cases[] = {
        {"abc", "ab", true},
        {"abc", "", true},
        {"abc", "abc", true},
        {"ab", "abc", false},
        {kDecomposedE + "x", "e", false},
        {kDecomposedE + "x", kDecomposedE, true},
        {"a\r\n", "a\r", false},
        {kFlagDE + kFlagFR, kFlagDE, true},
        {kFlagDE, "\U0001F1E9", false},
        {"\u00E9", kDecomposedE, false},  // bytes, not canonical equivalence
    };
    for (const Case& c : cases) EXPECT_EQ(hasGraphemePrefix(c.s, c.prefix), c.has) << c.s << " / " << c.prefix;
}

TEST(TextGraphemeWalkerTest, StepsByWholeCharactersBothWays) {
    const std::string s = "ab" + kDecomposedE + "\r\n" + kFamily + "c" + kFlagDE + kFlagFR;
    const auto all = graphemes(s);
    GraphemeWalker walker(s);
    std::vector<std::string_view> forward;
    for (std::size_t at = 0; at < s.size(); at = walker.next(at)) forward.push_back(walker.characterAt(at));
    EXPECT_EQ(forward, all);
    std::vector<std::string_view> backward;
    for (std::size_t at = s.size(); at > 0; at = walker.previous(at))
        backward.insert(backward.begin(), walker.characterBefore(at));
    EXPECT_EQ(backward, all);
    EXPECT_EQ(walker.count(0, s.size()), all.size());
    EXPECT_EQ(walker.advance(0, 3), 2 + kDecomposedE.size());
    EXPECT_EQ(walker.advance(0, 100), s.size());
    EXPECT_EQ(walker.next(s.size() + 5), s.size());
    EXPECT_EQ(walker.previous(s.size() + 5), s.size() - kFlagFR.size());
    EXPECT_EQ(walker.previous(0), 0u);
    EXPECT_FALSE(walker.isBoundary(3));  // inside "e" + accent
    EXPECT_FALSE(walker.isBoundary(2 + kDecomposedE.size() + 1));  // between CR and LF
    EXPECT_TRUE(walker.isBoundary(s.size()));
    // Walkers over other texts may be alive together.
    const std::string flags = kFlagDE + kFlagFR;
    GraphemeWalker inner(flags);
    EXPECT_EQ(inner.next(0), kFlagDE.size());
    EXPECT_EQ(walker.previous(s.size()), s.size() - kFlagFR.size());
    EXPECT_EQ(inner.previous(inner.text().size()), kFlagDE.size());
    GraphemeWalker empty("");
    EXPECT_EQ(empty.next(0), 0u);
    EXPECT_EQ(empty.count(0, 0), 0u);
}

TEST(TextWordTest, FindsWordsAndBoundaries) {
    const std::string s = "Hello, world! It's 42 \u65E5\u672C";
    std::vector<std::string_view> words;
    for (const ByteRange& r : wordRanges(s)) words.push_back(r.of(s));
    EXPECT_EQ(words, (std::vector<std::string_view>{"Hello", "world", "It's", "42", "\u65E5\u672C"}));
    const auto b = wordBoundaries("ab cd");
    EXPECT_EQ(b, (std::vector<std::size_t>{0, 2, 3, 5}));
    EXPECT_TRUE(isWordBoundary("ab cd", 2));
    EXPECT_FALSE(isWordBoundary("ab cd", 1));
    EXPECT_TRUE(wordRanges("").empty());
}

}  // namespace
}  // namespace dravel::platform::text

namespace dravel::platform::text {
namespace {

// Arbitrary bytes and arbitrary UTF-16 (lone surrogates included) never
// break the module, and the units always agree with each other.
TEST(TextRobustnessTest, ArbitraryInputKeepsUnitsConsistent) {
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const std::string alphabet[] = {"a", "\r", "\n", "\u0301", "\u200D", "\U0001F468", "\U0001F1E9",
                                    "\xFF", "\xE2\x82", "\xED\xA0\x80", "\x80", "\u00E9", "\u0600", "1"};
    for (int round = 0; round < 300; ++round) {
        std::string s;
        const int pieces = static_cast<int>(next() % 24);
        for (int i = 0; i < pieces; ++i) s += alphabet[next() % std::size(alphabet)];
        const std::size_t units = utf16Length(s);
        ASSERT_EQ(toUTF16(s).size(), units);
        ASSERT_EQ(utf16Length(fromUTF16(toUTF16(s))), units);
        const auto parts = graphemes(s);
        ASSERT_EQ(parts.size(), graphemeCount(s));
        std::size_t joined = 0;
        for (auto p : parts) joined += p.size();
        ASSERT_EQ(joined, s.size());
        std::set<std::size_t> boundaries{0};
        for (auto p : parts) boundaries.insert(static_cast<std::size_t>(p.data() + p.size() - s.data()));
        for (std::size_t u = 0; u <= units + 2; ++u) {
            const std::size_t b = byteOffsetForUTF16Offset(s, u);
            ASSERT_LE(b, s.size());
            ASSERT_LE(utf16OffsetForByteOffset(s, b), u);
            const TextRange wide = rangeOfComposedCharacterSequences(s, {static_cast<long>(u), 1});
            ASSERT_GE(wide.location, 0);
            ASSERT_LE(static_cast<std::size_t>(wide.end()), units);
            const ByteRange wideBytes = byteRangeForUTF16Range(s, wide);
            ASSERT_TRUE(boundaries.contains(wideBytes.begin) && boundaries.contains(wideBytes.end));
            const std::size_t g = graphemeOffsetForUTF16Offset(s, u);
            ASSERT_LE(utf16OffsetForGraphemeOffset(s, g), std::min(u, units));
        }
        for (std::size_t b = 0; b <= s.size(); ++b) {
            const std::size_t before = graphemeBoundaryAtOrBefore(s, b);
            const std::size_t after = graphemeBoundaryAtOrAfter(s, b);
            ASSERT_LE(before, b);
            ASSERT_GE(after, b);
            ASSERT_TRUE(boundaries.contains(before)) << before;
            ASSERT_TRUE(boundaries.contains(after)) << after;
            ASSERT_EQ(isGraphemeBoundary(s, b), boundaries.contains(b)) << b;
        }
        ASSERT_EQ(prefixUTF16(s, units / 2).size() + dropFirstUTF16(s, units / 2).size(), s.size());
        // The walker finds the same boundaries, whichever way it steps.
        GraphemeWalker walker(s);
        std::set<std::size_t> walkedForward{0}, walkedBackward{s.size()};
        for (std::size_t at = 0; at < s.size();) walkedForward.insert(at = walker.next(at));
        for (std::size_t at = s.size(); at > 0;) walkedBackward.insert(at = walker.previous(at));
        ASSERT_EQ(walkedForward, boundaries) << s;
        ASSERT_EQ(walkedBackward, boundaries) << s;
        for (std::size_t b = 0; b <= s.size(); ++b) ASSERT_EQ(walker.isBoundary(b), boundaries.contains(b)) << b;
    }
    std::u16string random16;
    for (int i = 0; i < 2000; ++i) random16.push_back(static_cast<char16_t>(0xD7F0 + next() % 0x30));
    EXPECT_EQ(utf16Length(fromUTF16(random16)), random16.size());
}

}  // namespace
}  // namespace dravel::platform::text

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

namespace dravel::platform::text {
namespace {

// The character boundaries of a whole text as ICU's break iterator finds
// them from its start, the plain computation the text module's shortcuts
// (ASCII runs, counts that cover the text, walks from the end) must match.
std::vector<std::size_t> icuGraphemeBoundaries(std::string_view s) {
    std::vector<std::size_t> out{0};
    if (s.empty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    UText text = UTEXT_INITIALIZER;
    utext_openUTF8(&text, s.data(), static_cast<int64_t>(s.size()), &status);
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    ubrk_setUText(it, &text, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    ubrk_first(it);
    for (int32_t at = ubrk_next(it); at != UBRK_DONE; at = ubrk_next(it)) out.push_back(static_cast<std::size_t>(at));
    ubrk_close(it);
    utext_close(&text);
    return out;
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(TextGraphemeShortcutTest, MatchesTheWholeTextSegmentation) {
    const std::string prose = repeated("The quick brown fox. ", 250);  // 5,250 bytes
    const std::string cases[] = {
        "",
        "a",
        "ab\r\ncd\r\n",
        "\r\n\r\n\r",
        "\n\r",
        "e\u0301",
        "ae\u0301\u0302b",
        "a" + kFamily + "b",
        kFamily + kFamily,
        kFlagDE + kFlagFR + "x" + kFlagDE,
        "\U0001F1E9x",                    // a lone regional indicator
        "\u0600a b",                      // a prepended mark joins the ASCII letter after it
        "a\u200Db",                       // ZWJ joins the letter before it only
        "x\u0915\u094D\u0937y",           // a Devanagari conjunct between ASCII letters
        "\xFF" "a\x80" "b\xE2\x82" "c",   // ill-formed bytes between ASCII
        "\u1100\u1161\u11A8a",            // a Hangul syllable of jamo
        "tab\tand\u00A0nbsp\u2028next",
        prose,
        prose + "e\u0301",                // a mark on the last letter of a long text
        "e\u0301" + prose,
        prose.substr(0, 2000) + kFamily + "\r\n" + prose.substr(0, 2000),
        repeated("\u00E9t\u00E9 ", 900),  // mostly two-byte letters
    };
    for (const std::string& s : cases) {
        SCOPED_TRACE(testing::Message() << "text of " << s.size() << " bytes: " << s.substr(0, 24));
        const std::vector<std::size_t> boundaries = icuGraphemeBoundaries(s);
        const std::size_t count = boundaries.size() - 1;
        const std::set<std::size_t> boundarySet(boundaries.begin(), boundaries.end());

        std::vector<std::string_view> expected;
        for (std::size_t k = 0; k < count; ++k)
            expected.push_back(std::string_view(s).substr(boundaries[k], boundaries[k + 1] - boundaries[k]));
        ASSERT_EQ(graphemes(s), expected);
        ASSERT_EQ(graphemeCount(s), count);

        // Every count, the text's own length and beyond included.
        for (std::size_t k = 0; k <= s.size() + 2; k = k < 64 || k + 64 > s.size() ? k + 1 : k + 61) {
            const std::size_t fromStart = boundaries[std::min(k, count)];
            const std::size_t fromEnd = boundaries[count - std::min(k, count)];
            ASSERT_EQ(byteOffsetForGraphemeOffset(s, k), fromStart) << k;
            ASSERT_EQ(prefixGraphemes(s, k), std::string_view(s).substr(0, fromStart)) << k;
            ASSERT_EQ(dropFirstGraphemes(s, k), std::string_view(s).substr(fromStart)) << k;
            ASSERT_EQ(suffixGraphemes(s, k), std::string_view(s).substr(fromEnd)) << k;
            ASSERT_EQ(dropLastGraphemes(s, k), std::string_view(s).substr(0, fromEnd)) << k;
        }
        // Every byte offset, inside characters too.
        GraphemeWalker walker(s);
        for (std::size_t b = 0; b <= s.size(); b = b < 64 || b + 64 > s.size() ? b + 1 : b + 61) {
            const auto whole = std::upper_bound(boundaries.begin(), boundaries.end(), b) - boundaries.begin() - 1;
            ASSERT_EQ(graphemeOffsetForByteOffset(s, b), static_cast<std::size_t>(whole)) << b;
            if (boundarySet.contains(b)) {
                const auto at = static_cast<std::size_t>(whole);
                ASSERT_EQ(walker.next(b), boundaries[std::min(at + 1, count)]) << b;
                ASSERT_EQ(walker.previous(b), boundaries[at == 0 ? 0 : at - 1]) << b;
            }
        }
        ASSERT_EQ(lastGrapheme(s), count ? expected.back() : std::string_view());
        ASSERT_EQ(firstGrapheme(s), count ? expected.front() : std::string_view());
    }
}

// The ASCII scalars are answered from a table; it says what the character
// database says.
TEST(TextScalarTest, ASCIIAnswersMatchTheCharacterDatabase) {
    struct SetCase {
        CharacterSet set;
        bool (*database)(UChar32);
    };
    const SetCase sets[] = {
        {CharacterSet::whitespaces, [](UChar32 c) { return c == 0x09 || (U_GET_GC_MASK(c) & U_GC_ZS_MASK) != 0; }},
        {CharacterSet::whitespacesAndNewlines,
         [](UChar32 c) { return (c >= 0x09 && c <= 0x0D) || c == 0x85 || (U_GET_GC_MASK(c) & U_GC_Z_MASK) != 0; }},
        {CharacterSet::newlines, [](UChar32 c) { return c >= 0x0A && c <= 0x0D; }},
        {CharacterSet::letters, [](UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0; }},
        {CharacterSet::decimalDigits, [](UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_ND_MASK) != 0; }},
        {CharacterSet::alphanumerics,
         [](UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0; }},
        {CharacterSet::punctuationCharacters, [](UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_P_MASK) != 0; }},
        {CharacterSet::symbols, [](UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_S_MASK) != 0; }},
        {CharacterSet::uppercaseLetters,
         [](UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_LU_MASK | U_GC_LT_MASK)) != 0; }},
        {CharacterSet::lowercaseLetters, [](UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_LL_MASK) != 0; }},
        {CharacterSet::controlCharacters,
         [](UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_CC_MASK | U_GC_CF_MASK)) != 0; }},
    };
    for (UChar32 c = 0; c < 0x80; ++c) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << c);
        const auto scalar = static_cast<char32_t>(c);
        for (const SetCase& set : sets)
            EXPECT_EQ(contains(set.set, scalar), set.database(c)) << static_cast<int>(set.set);
        EXPECT_EQ(isWhiteSpaceScalar(scalar), u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0);
        EXPECT_EQ(isAlphabeticScalar(scalar), u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0);
        EXPECT_EQ(isNumericScalar(scalar), u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE);
        EXPECT_EQ(isUppercaseScalar(scalar), u_hasBinaryProperty(c, UCHAR_UPPERCASE) != 0);
        EXPECT_EQ(isLowercaseScalar(scalar), u_hasBinaryProperty(c, UCHAR_LOWERCASE) != 0);
        EXPECT_EQ(isLetterScalar(scalar), u_isalpha(c) != 0);
    }
}

}  // namespace
}  // namespace dravel::platform::text
