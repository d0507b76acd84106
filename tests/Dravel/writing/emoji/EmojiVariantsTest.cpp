#include "Dravel/writing/emoji/EmojiVariants.h"

#include "Platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <unicode/uchar.h>

namespace dravel {
namespace {

EmojiMatch match(std::string glyph, std::vector<std::string> aliases, std::string name = "n") {
    return EmojiMatch{EmojiEntry{glyph, std::move(name), std::move(aliases), {}}, glyph};
}

std::vector<std::string> firstAliases(const std::vector<EmojiMatch>& matches) {
    std::vector<std::string> out;
    for (const auto& m : matches) out.push_back(m.entry.aliases.empty() ? m.entry.name : m.entry.aliases.front());
    return out;
}

TEST(EmojiVariantsTest, CollapsesGenderedFormsToThePreferredOne) {
    struct Case {
        std::vector<std::string> keys;
        EmojiGender preferring;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"wave", "woman_detective", "detective", "man_detective", "joy"}, EmojiGender::male,
         {"wave", "man_detective", "joy"}},
        {{"man_runner", "runner"}, EmojiGender::female, {"runner"}},
        {{"detective", "woman_detective"}, EmojiGender::female, {"woman_detective"}},
        {{"woman_facepalm", "facepalm"}, EmojiGender::neutral, {"facepalm"}},
        // Case-sensitive prefixes: "Man_x" is a base of its own.
        {{"Man_x", "x"}, EmojiGender::male, {"Man_x", "x"}},
        // Repeated keys of one gender: the first stays.
        {{"smile", "smile"}, EmojiGender::neutral, {"smile"}},
    };
    for (const auto& c : cases) {
        std::vector<EmojiMatch> matches;
        for (const auto& key : c.keys) matches.push_back(match(key, {key}));
        EXPECT_EQ(firstAliases(EmojiVariants::collapseGenderVariants(matches, c.preferring)), c.expected);
    }
    // Only gendered forms: exactly one remains. Two entries without aliases
    // and the same name: the first stays.
    auto onlyGendered = EmojiVariants::collapseGenderVariants(
        {match("M", {"man_cook"}), match("W", {"woman_cook"})}, EmojiGender::neutral);
    ASSERT_EQ(onlyGendered.size(), 1u);
    auto sameName = EmojiVariants::collapseGenderVariants({match("1", {}, "flag"), match("2", {}, "flag")},
                                                          EmojiGender::neutral);
    ASSERT_EQ(sameName.size(), 1u);
    EXPECT_EQ(sameName[0].displayGlyph, "1");
}

std::string scalarsText(std::u32string_view scalars) {
    std::string out;
    for (char32_t c : scalars) platform::text::appendScalar(out, c);
    return out;
}

TEST(EmojiVariantsTest, OffersTheToneFirstThenTheDefault) {
    struct Case {
        std::u32string glyph;
        EmojiSkinTone tone;
        std::vector<std::u32string> expected;
    };
    const Case cases[] = {
        {U"\U0001F44D", EmojiSkinTone::medium, {U"\U0001F44D\U0001F3FD", U"\U0001F44D"}},
        {U"\U0001F3C3\u200D\u2640\uFE0F", EmojiSkinTone::dark,
         {U"\U0001F3C3\U0001F3FF\u200D\u2640\uFE0F", U"\U0001F3C3\u200D\u2640\uFE0F"}},
        {U"\u261D\uFE0F", EmojiSkinTone::light, {U"\u261D\U0001F3FB\uFE0F", U"\u261D\uFE0F"}},
        {U"\U0001F44D\U0001F3FE", EmojiSkinTone::light, {U"\U0001F44D\U0001F3FE"}},  // toned already
        {U"\u2764\uFE0F", EmojiSkinTone::dark, {U"\u2764\uFE0F"}},                    // no modifier base
        {U"\U0001F44D", EmojiSkinTone::neutral, {U"\U0001F44D"}},
        {U"", EmojiSkinTone::dark, {U""}},
    };
    for (const auto& c : cases) {
        auto source = match(scalarsText(c.glyph), {"a"});
        auto expanded = EmojiVariants::expandSkinToneVariants({source}, c.tone);
        std::vector<std::string> expected;
        for (const auto& e : c.expected) expected.push_back(scalarsText(e));
        std::vector<std::string> actual;
        for (const auto& m : expanded) {
            actual.push_back(m.displayGlyph);
            EXPECT_EQ(m.entry, source.entry);
        }
        EXPECT_EQ(actual, expected);
    }
    std::vector<EmojiMatch> hands(24, match(scalarsText(U"\u270B"), {"raised_hand"}));
    EXPECT_EQ(EmojiVariants::expandSkinToneVariants(hands, EmojiSkinTone::mediumDark).size(), 48u);
    EXPECT_EQ(EmojiVariants::expandSkinToneVariants(hands, EmojiSkinTone::neutral), hands);
}

TEST(EmojiVariantsTest, ModifierBasesAreTheUnicodeList) {
    std::size_t count = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        bool expected = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_MODIFIER_BASE);
        ASSERT_EQ(EmojiVariants::supportsSkinTone(c), expected) << std::hex << static_cast<std::uint32_t>(c);
        count += expected ? 1 : 0;
    }
    EXPECT_EQ(count, 134u);
}

TEST(EmojiVariantsTest, AppliesGenderBeforeTone) {
    std::vector<EmojiMatch> matches{match(scalarsText(U"\U0001F575\uFE0F"), {"detective"}),
                                    match(scalarsText(U"\U0001F575\uFE0F\u200D\u2640\uFE0F"), {"woman_detective"})};
    auto result = EmojiVariants::apply(matches, {EmojiSkinTone::light, EmojiGender::female});
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].displayGlyph, scalarsText(U"\U0001F575\U0001F3FB\uFE0F\u200D\u2640\uFE0F"));
    EXPECT_EQ(result[1].displayGlyph, matches[1].displayGlyph);
}

}  // namespace
}  // namespace dravel
