#pragma once

// The popup card's layout: where its panel goes and how its text is set,
// plus the rules for the rectangle the card is placed against.

#include <optional>
#include <string>

#include "Dravel/overlay/OverlayGeometry.h"

namespace dravel {

struct MirrorOverlayLayout {
    Rect panelFrame;
    double fontSize = 13;
    std::string suggestionText;
    std::string highlightedPrefix;
    bool isRightToLeft = false;
    bool isBold = false;
    bool isItalic = false;
    friend bool operator==(const MirrorOverlayLayout& a, const MirrorOverlayLayout& b) {
        return rectsEqual(a.panelFrame, b.panelFrame) && a.fontSize == b.fontSize &&
               a.suggestionText == b.suggestionText && a.highlightedPrefix == b.highlightedPrefix &&
               a.isRightToLeft == b.isRightToLeft && a.isBold == b.isBold && a.isItalic == b.isItalic;
    }

    static Rect anchorRect(const SuggestionOverlayGeometry& geometry);
    static std::optional<Rect> uncalibratedLineFrame(const SuggestionOverlayGeometry& geometry,
                                                     CompletionRenderMode::MirrorReason reason);

    // The card text: whitespace runs collapsed to single spaces.
    static std::string cardText(std::string_view suggestion);
    // The card's size for a measured text width and font size.
    static platform::Size cardSize(double textWidth, double fontSize, bool hasKeycap);
    // The card's frame (made integral) for its size, inside `visibleFrame`.
    static Rect cardFrame(const SuggestionOverlayGeometry& geometry, CompletionRenderMode::MirrorReason reason,
                          platform::Size size, const Rect& visibleFrame);
};

}  // namespace dravel
