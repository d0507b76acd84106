#pragma once

// What a drawn tag editor must show: ink in its texts, the window's
// background wherever nothing draws, filled chips for the entries and
// outlined, unfilled chips for the proposals.

#include "tests/Platform/ui/RenderedPixels.h"

namespace dravel::ui {

inline void expectTagChipsDrawn(const platform::ui::Inspector& inspect, const platform::ui::UIRuntime& ui,
                                const platform::ui::Window& window, const platform::ui::Bitmap& picture,
                                double scale) {
    using namespace platform::ui;
    using namespace platform::ui::testing;
    EXPECT_GT(expectShownTextsInked(inspect, window, picture, scale), 0);
    EXPECT_GT(expectBackgroundWhereNothingDraws(inspect, ui, window, picture, scale), 0);
    const RGBA background = resolve(Color::windowBackground(), ui.environment().colorScheme);
    const auto entries = inspect.findAll(window, Query::ofType("RemovableTagChip"));
    EXPECT_FALSE(entries.empty());
    for (const NodeRef& chip : entries) {
        const BitmapArea area = areaInWindowPicture(window, chip.frame(), scale, picture);
        EXPECT_GT(colourDistance(commonColour(picture, area), background), 0.02) << "an entry's chip is filled";
    }
    for (const NodeRef& chip : inspect.findAll(window, Query::ofType("AddableTagChip"))) {
        const BitmapArea area = areaInWindowPicture(window, chip.frame(), scale, picture);
        EXPECT_LT(colourDistance(commonColour(picture, area), background), 0.02) << "a proposal's chip is not filled";
        EXPECT_GT(inkPixels(picture, area, background), area.width()) << "a proposal's chip has its outline";
    }
}

}  // namespace dravel::ui
