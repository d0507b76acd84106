#include "Dravel/writing/emoji/EmojiVariants.h"

#include "Platform/foundation/Text.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace dravel {

namespace text = platform::text;

namespace {

struct ScalarRange {
    char32_t first;
    char32_t last;
};

// Emoji_Modifier_Base of the Unicode emoji data (emoji-data.txt, Unicode
// 15.0 and later): 134 code points, in ascending order.
constexpr std::array<ScalarRange, 40> modifierBases{{
    {0x261D, 0x261D},   {0x26F9, 0x26F9},   {0x270A, 0x270D},   {0x1F385, 0x1F385}, {0x1F3C2, 0x1F3C4},
    {0x1F3C7, 0x1F3C7}, {0x1F3CA, 0x1F3CC}, {0x1F442, 0x1F443}, {0x1F446, 0x1F450}, {0x1F466, 0x1F478},
    {0x1F47C, 0x1F47C}, {0x1F481, 0x1F483}, {0x1F485, 0x1F487}, {0x1F48F, 0x1F48F}, {0x1F491, 0x1F491},
    {0x1F4AA, 0x1F4AA}, {0x1F574, 0x1F575}, {0x1F57A, 0x1F57A}, {0x1F590, 0x1F590}, {0x1F595, 0x1F596},
    {0x1F645, 0x1F647}, {0x1F64B, 0x1F64F}, {0x1F6A3, 0x1F6A3}, {0x1F6B4, 0x1F6B6}, {0x1F6C0, 0x1F6C0},
    {0x1F6CC, 0x1F6CC}, {0x1F90C, 0x1F90C}, {0x1F90F, 0x1F90F}, {0x1F918, 0x1F91F}, {0x1F926, 0x1F926},
    {0x1F930, 0x1F939}, {0x1F93C, 0x1F93E}, {0x1F977, 0x1F977}, {0x1F9B5, 0x1F9B6}, {0x1F9B8, 0x1F9B9},
    {0x1F9BB, 0x1F9BB}, {0x1F9CD, 0x1F9CF}, {0x1F9D1, 0x1F9DD}, {0x1FAC3, 0x1FAC5}, {0x1FAF0, 0x1FAF8},
}};

constexpr bool isSkinToneModifier(char32_t scalar) { return scalar >= 0x1F3FB && scalar <= 0x1F3FF; }

// The key of a match: its entry's first alias as written, else its name.
const std::string& keyOf(const EmojiMatch& match) {
    return match.entry.aliases.empty() ? match.entry.name : match.entry.aliases.front();
}

}  // namespace

bool EmojiVariants::supportsSkinTone(char32_t scalar) {
    auto it = std::ranges::lower_bound(modifierBases, scalar, {}, &ScalarRange::last);
    return it != modifierBases.end() && it->first <= scalar;
}

std::optional<char32_t> EmojiVariants::modifier(EmojiSkinTone tone) {
    switch (tone) {
        case EmojiSkinTone::neutral: return std::nullopt;
        case EmojiSkinTone::light: return U'\U0001F3FB';
        case EmojiSkinTone::mediumLight: return U'\U0001F3FC';
        case EmojiSkinTone::medium: return U'\U0001F3FD';
        case EmojiSkinTone::mediumDark: return U'\U0001F3FE';
        case EmojiSkinTone::dark: return U'\U0001F3FF';
    }
    return std::nullopt;
}

std::vector<EmojiMatch> EmojiVariants::collapseGenderVariants(const std::vector<EmojiMatch>& matches,
                                                              EmojiGender preferring) {
    constexpr std::string_view manPrefix = "man_";
    constexpr std::string_view womanPrefix = "woman_";
    // Per base key, in order of first appearance: the first match of each
    // gender (neutral, male, female).
    struct Group {
        std::string_view base;
        std::array<const EmojiMatch*, 3> slots{};
    };
    std::vector<Group> groups;
    for (const auto& match : matches) {
        std::string_view key = keyOf(match);
        EmojiGender gender = EmojiGender::neutral;
        if (key.starts_with(manPrefix)) {
            gender = EmojiGender::male;
            key.remove_prefix(manPrefix.size());
        } else if (key.starts_with(womanPrefix)) {
            gender = EmojiGender::female;
            key.remove_prefix(womanPrefix.size());
        }
        auto group = std::ranges::find(groups, key, &Group::base);
        if (group == groups.end()) group = groups.insert(groups.end(), Group{key, {}});
        auto& slot = group->slots[static_cast<std::size_t>(gender)];
        if (!slot) slot = &match;
    }
    std::vector<EmojiMatch> result;
    result.reserve(groups.size());
    for (const auto& group : groups) {
        const EmojiMatch* chosen = group.slots[static_cast<std::size_t>(preferring)];
        if (!chosen) chosen = group.slots[static_cast<std::size_t>(EmojiGender::neutral)];
        for (const EmojiMatch* slot : group.slots)
            if (!chosen) chosen = slot;
        result.push_back(*chosen);
    }
    return result;
}

std::vector<EmojiMatch> EmojiVariants::expandSkinToneVariants(const std::vector<EmojiMatch>& matches,
                                                              EmojiSkinTone tone) {
    auto toneModifier = modifier(tone);
    if (!toneModifier) return matches;
    std::vector<EmojiMatch> result;
    result.reserve(matches.size() * 2);
    for (const auto& match : matches) {
        std::string_view glyph = match.displayGlyph;
        std::size_t offset = 0;
        char32_t first = glyph.empty() ? 0 : text::decodeNext(glyph, offset);
        std::size_t afterFirst = offset;
        bool takesTone = !glyph.empty() && supportsSkinTone(first) &&
                         (offset == glyph.size() || !isSkinToneModifier(text::decodeNext(glyph, offset)));
        if (takesTone) {
            std::string toned(glyph.substr(0, afterFirst));
            text::appendScalar(toned, *toneModifier);
            toned += glyph.substr(afterFirst);
            result.push_back(EmojiMatch{match.entry, std::move(toned)});
        }
        result.push_back(match);
    }
    return result;
}

std::vector<EmojiMatch> EmojiVariants::apply(const std::vector<EmojiMatch>& matches,
                                             const EmojiVariantPreferences& preferences) {
    return expandSkinToneVariants(collapseGenderVariants(matches, preferences.gender), preferences.skinTone);
}

}  // namespace dravel
