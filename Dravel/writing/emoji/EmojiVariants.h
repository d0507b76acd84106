#pragma once

// The user's emoji preferences applied to a match list: person emoji held
// in a neutral, a "man_" and a "woman_" form are reduced to one match in the
// preferred form, then every emoji that can take a skin tone is offered in
// the preferred tone first, the default right behind it. The picker applies
// `collapseGenderVariants` first and `expandSkinToneVariants` to its result.

#include "Dravel/settings/SuggestionEnumerations.h"
#include "Dravel/writing/emoji/EmojiEntry.h"

#include <optional>
#include <vector>

namespace dravel {

struct EmojiVariantPreferences {
    EmojiSkinTone skinTone = EmojiSkinTone::neutral;
    EmojiGender gender = EmojiGender::neutral;

    friend bool operator==(const EmojiVariantPreferences&, const EmojiVariantPreferences&) = default;
};

class EmojiVariants {
public:
    static std::vector<EmojiMatch> collapseGenderVariants(const std::vector<EmojiMatch>& matches,
                                                          EmojiGender preferring);
    // At most twice as long; `neutral` returns the list unchanged.
    static std::vector<EmojiMatch> expandSkinToneVariants(const std::vector<EmojiMatch>& matches, EmojiSkinTone tone);
    // Both steps, in the picker's order.
    static std::vector<EmojiMatch> apply(const std::vector<EmojiMatch>& matches,
                                         const EmojiVariantPreferences& preferences);

    // Whether the scalar has the Unicode property Emoji_Modifier_Base.
    static bool supportsSkinTone(char32_t scalar);
    // The tone's modifier scalar (U+1F3FB...U+1F3FF); none for `neutral`.
    static std::optional<char32_t> modifier(EmojiSkinTone tone);
};

}  // namespace dravel
