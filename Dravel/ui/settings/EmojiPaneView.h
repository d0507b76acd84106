#pragma once

#include "Dravel/settings/SuggestionEnumerations.h"
#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/ui/Node.h"

#include <span>
#include <string>

namespace dravel {

// The Emoji pane: the inline emoji picker's switch and, while it is on,
// the skin tone and people style its matches prefer (one chip per choice,
// the current one marked) and the reset of the usage history it ranks by.
struct EmojiPaneView {
    // A choice as its chip shows it: the sample glyph and the name.
    template <typename T>
    struct Choice {
        T value;
        const char* glyph;
        const char* name;
    };

    SettingsWindowServices& services;

    platform::ui::Node body() const;

    // Every case, in declaration order.
    static std::span<const Choice<EmojiSkinTone>> skinToneChoices();
    static std::span<const Choice<EmojiGender>> genderChoices();
    // The chips' accessibility identifiers, e.g. "settings.emoji.skin-tone.mediumDark".
    static std::string chipIdentifier(EmojiSkinTone tone);
    static std::string chipIdentifier(EmojiGender gender);
};

}  // namespace dravel
