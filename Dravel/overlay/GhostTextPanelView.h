#pragma once

// The custom-drawn content of the overlay panel: the ghost rows of a
// GhostTextLayout drawn with the fonts facility, then the accept-key keycap.
// Nothing else (no background, no shadow). Also the named ghost-text colour
// presets of the appearance settings. Main thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Dravel/overlay/GhostTextLayout.h"
#include "Platform/fonts/Canvas.h"
#include "Platform/fonts/FontTypes.h"

namespace dravel {

class GhostTextPanelView {
public:
    struct Content {
        GhostTextLayout layout;
        platform::Color textColor;           // the user's opacity already applied
        std::optional<std::string> keycapLabel;
        Point panelOrigin;                   // screen origin of the hosting panel
        bool isDarkAppearance = false;
    };

    const std::optional<Content>& content() const { return content_; }
    void setContent(std::optional<Content> content) {
        content_ = std::move(content);
        needsDisplay_ = true;
    }
    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsDisplay(bool value) { needsDisplay_ = value; }

    // Draws into a canvas whose origin is the panel's top-left corner (y
    // down) for a panel `panelHeight` points high. Nothing without content.
    void draw(platform::Canvas& canvas, double panelHeight) const;

    // The label's width in the keycap font, rounded up, plus 10.
    static double keycapWidth(std::string_view label);
    static const platform::Font& keycapFont();

    struct KeycapColors {
        platform::Color fill, border, label;
    };
    static KeycapColors keycapColors(bool isDarkAppearance);

private:
    std::optional<Content> content_;
    bool needsDisplay_ = false;
};

struct GhostTextColorPreset {
    std::string id;
    std::string name;
    std::optional<std::string> hex;
    friend bool operator==(const GhostTextColorPreset&, const GhostTextColorPreset&) = default;

    static const std::vector<GhostTextColorPreset>& presets();
    static GhostTextColorPreset preset(const std::optional<std::string>& hex);
};

// Six hexadecimal digits (a leading "#" optional, surrounding whitespace
// trimmed) as an opaque sRGB colour; nothing for any other text.
std::optional<platform::Color> colorFromHexString(std::string_view text);

}  // namespace dravel
