#pragma once

#include "Platform/ui/Node.h"

#include <string>

namespace dravel {

// A static sample of how a suggestion looks with the current appearance
// settings: the typed text in the primary colour, followed at once by the
// suggestion in the ghost colour, opacity, weight and slant, both in the
// system font at `fontSize`. It wraps rather than cutting the text, in a
// rounded text-background box with a separator-coloured outline, and reads
// to accessibility as one element with a fixed label.
struct GhostTextPreview {
    static constexpr const char* accessibilityText = "Preview of how suggestions will appear";
    static constexpr const char* identifier = "settings.ghost-text-preview";

    platform::ui::Color ghostColor = platform::ui::Color::secondary();
    double opacity = 1;  // 0 to 1
    double fontSize = 13;
    bool isBold = false;
    bool isItalic = false;
    std::string typedText;
    std::string ghostText;

    platform::ui::Node body() const;
};

}  // namespace dravel
