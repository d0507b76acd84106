#include "Dravel/ui/settings/SettingsSidebarView.h"
#include "tests/Dravel/ui/settings/SettingsWindowFixture.h"

#include "Platform/ui/Renderer.h"
#include "tests/Platform/ui/RenderedPixels.h"

namespace dravel {
namespace {

using namespace platform::ui;
using namespace platform::ui::testing;

using SettingsSidebarViewTest = SettingsWindowFixture;

// The selected category's row, and only that row, is drawn on a band that
// stands out from the list, in light and dark appearance.
TEST_F(SettingsSidebarViewTest, TheSelectedCategoryStandsOut) {
    open();
    Renderer renderer(ui);
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        ui.setColorScheme(scheme);
        for (auto c : {SettingsCategory::home, SettingsCategory::shortcuts, SettingsCategory::about}) {
            ASSERT_TRUE(pick(c));
            const auto bands = inspect.findAll(window(), Query::id(SettingsSidebarView::selectionIdentifier));
            ASSERT_EQ(bands.size(), 1u) << rawValue(c);
            const NodeRef selectedRow = must(Query::id("settings.category." + std::string(rawValue(c))));
            const NodeRef otherRow = must(Query::id(c == SettingsCategory::general ? "settings.category.home"
                                                                                   : "settings.category.general"));
            EXPECT_TRUE(selectedRow.find(Query::id(SettingsSidebarView::selectionIdentifier))) << rawValue(c);
            auto picture = renderer.drawWindow(window(), 2);
            ASSERT_TRUE(picture);
            const RGBA list = commonColour(*picture, areaInWindowPicture(window(), otherRow.frame(), 2, *picture));
            const RGBA band = commonColour(*picture, areaInWindowPicture(window(), selectedRow.frame(), 2, *picture));
            EXPECT_GT(colourDistance(band, list), 0.08) << rawValue(c);
        }
    }
}

// A search result's title has the row's width before the flexible space
// and the category share what is left: it is shortened only when it does not
// fit beside them.
TEST_F(SettingsSidebarViewTest, AResultsTitleIsShortenedOnlyWhenItDoesNotFit) {
    open();
    ASSERT_TRUE(must(Query::id(SettingsSidebarView::searchFieldIdentifier)).type("clipboard"));
    const NodeRef title = must(Query::withText("Include Clipboard Context"));
    EXPECT_FALSE(title.isTruncated()) << "title " << title.frame().width() << " wide in a sidebar "
                                      << must(Query::id(SettingsSidebarView::searchFieldIdentifier)).frame().width()
                                      << " wide";
}

}  // namespace
}  // namespace dravel
