#include "Dravel/writing/ui/EmojiPickerPanelController.h"
#include "Dravel/writing/ui/InlinePreviewPanelController.h"
#include "Dravel/writing/ui/WritingPanelPlacement.h"

#include "Platform/ui/MouseEventMonitor.h"
#include "Platform/ui/Renderer.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace dravel {
namespace {

using namespace platform::ui;
using platform::Size;

TEST(WritingPanelPlacementTest, PanelsSitBelowTheCaretElseAboveInsideTheVisibleFrame) {
    const Rect visible(0, 0, 1440, 876);
    const Size size{142, 62};
    struct Case {
        const char* name;
        Rect caret;
        Rect visibleFrame;
        Rect expected;
    };
    const Case cases[] = {
        {"below the caret", Rect(200, 500, 1, 16), visible, Rect(200, 432, 142, 62)},
        {"right edge 50 points away", Rect(1390, 500, 1, 16), visible, Rect(1298, 432, 142, 62)},
        {"near the bottom: above the caret", Rect(200, 30, 1, 16), visible, Rect(200, 52, 142, 62)},
        {"left of the frame", Rect(-20, 500, 1, 16), visible, Rect(0, 432, 142, 62)},
        {"too short either way: on the bottom edge", Rect(200, 40, 1, 16), Rect(0, 0, 800, 100),
         Rect(200, 0, 142, 62)},
        {"wider than the frame: sticks out on the right", Rect(50, 500, 1, 16), Rect(0, 0, 100, 876),
         Rect(0, 432, 142, 62)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WritingPanelPlacement::anchoredPanelFrame(c.caret, size, c.visibleFrame), c.expected) << c.name;

    const std::vector<DisplayScreen> screens = {{Rect(0, 0, 1440, 900), visible},
                                                {Rect(1440, 0, 1000, 800), Rect(1440, 0, 1000, 776)}};
    EXPECT_EQ(WritingPanelPlacement::visibleFrame(screens, Rect(1600, 300, 1, 16)), screens[1].visibleFrame);
    EXPECT_EQ(WritingPanelPlacement::visibleFrame(screens, Rect(-5000, -5000, 1, 16)), visible) << "main screen";
    EXPECT_EQ(WritingPanelPlacement::visibleFrame({}, Rect(10, 10, 1, 16)), Rect(0, 0, 800, 600));
}

TEST(WritingPanelPlacementTest, RibbonWidthFollowsTheMatchCountUpToEightCells) {
    const std::pair<std::size_t, double> cases[] = {{0, 132}, {1, 132}, {3, 132}, {4, 142}, {8, 270}, {12, 270}};
    for (const auto& [count, width] : cases) EXPECT_EQ(WritingPanelPlacement::emojiRibbonWidth(count), width) << count;
}

class WritingPanelsTest : public platform::ui::testing::UITestBase {
protected:
    MouseEventMonitors mouse{ui.windows()};
    std::vector<DisplayScreen> screens = {{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 876)}};
    std::function<std::vector<DisplayScreen>()> screenList = [this] { return screens; };

    static std::vector<EmojiMatch> matchesOf(std::vector<std::string> glyphs) {
        std::vector<EmojiMatch> out;
        for (auto& g : glyphs) out.push_back({EmojiEntry{g, "name", {"alias"}, {}}, g});
        return out;
    }
    void savePNG(Window& window, const std::string& name) {
        Renderer renderer(ui);
        auto bitmap = renderer.drawWindow(window, 2);
        ASSERT_TRUE(bitmap.has_value());
        std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
        EXPECT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / name));
    }
};

TEST_F(WritingPanelsTest, TheRibbonShowsMatchesReportsClicksAndInstallsOneClickAwayMonitor) {
    EmojiPickerPanelController panel(ui, mouse, screenList);
    std::vector<int> selected;
    int outside = 0;
    panel.onSelectIndex = [&](int i) { selected.push_back(i); };
    panel.onClickOutside = [&] { ++outside; };
    panel.hide();
    EXPECT_EQ(panel.panel(), nullptr) << "created on first show";

    const Rect caret(300, 500, 1, 16);
    panel.show("sm", matchesOf({"\U0001F604", "\U0001F603", "\U0001F60F", "\U0001F44D\U0001F3FD"}), 1, caret);
    panel.show("smi", matchesOf({"\U0001F604", "\U0001F603", "\U0001F60F", "\U0001F44D\U0001F3FD"}), 1, caret);
    ui.flush();
    ASSERT_NE(panel.panel(), nullptr);
    EXPECT_TRUE(panel.panel()->isVisible());
    EXPECT_EQ(panel.panel()->level(), 27);
    EXPECT_FALSE(panel.panel()->canBecomeKey());
    EXPECT_EQ(panel.panel()->frame(), Rect(300, 432, 142, 62));
    EXPECT_EQ(mouse.monitorCount(), 2u) << "one global and one local monitor, however often it shows";
    EXPECT_EQ(must(Query::id("emojiPicker.query")).text(), "smi");
    savePNG(*panel.panel(), "emoji-picker-ribbon.png");

    ASSERT_TRUE(must(Query::id("emojiPicker.cell.2")).click().has_value());
    mouse.mouseDown({panel.panel()->frame().midX(), panel.panel()->frame().midY()});
    EXPECT_EQ(selected, (std::vector<int>{2}));
    EXPECT_EQ(outside, 0) << "a click inside is not outside";
    mouse.mouseDown({5, 5});
    EXPECT_EQ(outside, 1);
    EXPECT_TRUE(panel.isShown()) << "clicks never hide the panel by themselves";

    panel.hide();
    EXPECT_FALSE(panel.panel()->isVisible());
    EXPECT_EQ(mouse.monitorCount(), 0u);
    panel.hide();

    panel.show("zzz", {}, 0, caret);
    ui.flush();
    EXPECT_EQ(panel.panel()->frame().size, (Size{132, 62}));
    EXPECT_TRUE(inspect.find(Query::withText("No emoji")).has_value());
    savePNG(*panel.panel(), "emoji-picker-no-match.png");
}

TEST_F(WritingPanelsTest, TheSelectedCellScrollsIntoViewWhenTheSelectionMoves) {
    EmojiPickerPanelController panel(ui, mouse, screenList);
    std::vector<std::string> glyphs;
    for (int i = 0; i < 12; ++i) glyphs.push_back(i % 2 ? "\U0001F604" : "\U0001F44D");
    panel.show("s", matchesOf(glyphs), 0, Rect(300, 500, 1, 16));
    ui.flush();
    EXPECT_EQ(panel.panel()->frame().width(), 270) << "twelve matches scroll in a ribbon of eight cells";
    auto visible = [&](int index) {
        const Rect cell = must(Query::id("emojiPicker.cell." + std::to_string(index))).screenFrame();
        const Rect frame = panel.panel()->frame();
        return cell.minX() >= frame.minX() && cell.maxX() <= frame.maxX();
    };
    EXPECT_TRUE(visible(0));
    EXPECT_FALSE(visible(11));
    panel.updateSelection(11);
    ui.flush();
    EXPECT_TRUE(visible(11));
    EXPECT_FALSE(visible(0));
    panel.updateSelection(0);
    ui.flush();
    EXPECT_TRUE(visible(0)) << "wrapping to the first cell scrolls back";
}

TEST_F(WritingPanelsTest, ThePreviewPillIsAsWideAsItsTextAndKeycap) {
    InlinePreviewPanelController preview(ui, mouse, screenList);
    int clicks = 0, outside = 0;
    preview.onClick = [&] { ++clicks; };
    preview.onClickOutside = [&] { ++outside; };

    const Rect caret(300, 500, 1, 16);
    preview.show("4", std::nullopt, caret);
    ui.flush();
    ASSERT_NE(preview.panel(), nullptr);
    const Rect bare = preview.panel()->frame();
    EXPECT_GE(bare.width(), 44);
    EXPECT_GE(bare.height(), 30);
    EXPECT_EQ(bare.maxY(), 494) << "6 points below the caret";

    preview.show("= 1,234.5", std::nullopt, caret);
    ui.flush();
    const double textOnly = preview.panel()->frame().width();
    preview.show("= 1,234.5", std::string("Tab"), caret);
    ui.flush();
    const double keycapWidth = must(Query::id("inlinePreview.keycap")).frame().width();
    EXPECT_NEAR(preview.panel()->frame().width(), textOnly + keycapWidth + 8, 1);
    EXPECT_EQ(mouse.monitorCount(), 2u);
    savePNG(*preview.panel(), "inline-preview.png");

    ASSERT_TRUE(must(Query::id("inlinePreview")).click().has_value());
    mouse.mouseDown({preview.panel()->frame().midX(), preview.panel()->frame().midY()});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(outside, 0);
    mouse.mouseDown({900, 100});
    EXPECT_EQ(outside, 1);

    const std::string wide(300, 'W');
    preview.show(wide, std::string("Tab"), Rect(100, 500, 1, 16));
    ui.flush();
    EXPECT_EQ(preview.panel()->frame().minX(), 0) << "wider than the screen: left edge on the frame's";
    EXPECT_GT(preview.panel()->frame().maxX(), 1440);
    EXPECT_FALSE(must(Query::id("inlinePreview.text")).isTruncated());

    preview.hide();
    EXPECT_EQ(mouse.monitorCount(), 0u);
    EXPECT_FALSE(preview.panel()->isVisible());
}

}  // namespace
}  // namespace dravel
