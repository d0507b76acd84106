#include "Dravel/ui/controls/AddableTagChip.h"
#include "Dravel/ui/controls/TagFlowLayout.h"
#include "Dravel/ui/controls/TagListEditor.h"
#include "Platform/ui/Layout.h"
#include "Platform/ui/Renderer.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <string>
#include <vector>

namespace dravel::ui {
namespace {

using namespace platform::ui;
using platform::Rect;
using platform::Size;

// The live editor in a window of the given width, with entries and proposals.
class LiveTagEditorFixture : public platform::ui::testing::UITestBase {
protected:
    std::unique_ptr<Window> showEditor(double width, std::vector<std::string> items,
                                       std::vector<TagListEditor::Suggestion> suggestions) {
        TagListEditor e;
        e.title = "Words";
        e.items = std::move(items);
        e.placeholder = "Add a word";
        e.suggestions = std::move(suggestions);
        e.onAdd = [](const std::string&) {};
        e.onRemove = [](const std::string&) {};
        return show(e.body().frame(width, std::nullopt), Rect(100, 100, width, 900),
                    WindowConfig{.style = WindowStyle::borderless});
    }

    // A chip's ideal size, measured afresh on a copy of its evaluated node.
    Size idealSize(const NodeRef& chip) {
        Node copy = *chip.node();
        forget(copy);
        LayoutEngine engine(ui);
        return engine.sizeThatFits(copy, {std::nullopt, std::nullopt});
    }
    static void forget(Node& n) {
        n.cacheCount = 0;
        for (auto& c : n.children) forget(c);
    }

    // Every outline a node draws with a stroke, backgrounds and overlays included.
    static void strokedShapes(const Node& n, std::vector<const Node*>& out) {
        if (n.kind == NodeKind::shape && n.strokePaint) out.push_back(&n);
        for (const auto& m : n.modifiers) {
            if (auto* bg = std::get_if<mod::Background>(&m)) strokedShapes(*bg->node, out);
            else if (auto* ov = std::get_if<mod::Overlay>(&m)) strokedShapes(*ov->node, out);
        }
        for (const auto& c : n.children) strokedShapes(c, out);
    }
    static std::vector<const Node*> strokedShapes(const NodeRef& ref) {
        std::vector<const Node*> out;
        strokedShapes(*ref.node(), out);
        return out;
    }

    // Runs of inked and empty pixels along the top row of a chip drawn at
    // twice its size, over the straight part of its top edge.
    struct Runs {
        std::vector<int> inked, empty;
    };
    Runs topEdgeRuns(Window& w, const NodeRef& chip) {
        Renderer renderer(ui);
        auto bitmap = renderer.drawNode(*w.host(), chip.identity(), 2);
        EXPECT_TRUE(bitmap);
        Runs runs;
        if (!bitmap) return runs;
        const int corner = 2 * 14;  // past the 12 pt corners
        int length = 0;
        bool current = false;
        for (int x = corner; x < bitmap->width - corner; ++x) {
            const bool inked = (bitmap->at(x, 0) >> 24) != 0;
            if (x > corner && inked != current) {
                (current ? runs.inked : runs.empty).push_back(length);
                length = 0;
            }
            current = inked;
            ++length;
        }
        (current ? runs.inked : runs.empty).push_back(length);
        return runs;
    }
};

using TagListEditorLayoutTest = LiveTagEditorFixture;
using TagChipOutlineTest = LiveTagEditorFixture;

TEST_F(TagListEditorLayoutTest, LiveChipFramesFollowTheWrappingRule) {
    const std::string overWide = "Portuguese as spoken in Brazil and in Portugal, with Galician";
    struct Case {
        const char* name;
        double width;
        std::vector<std::string> items;
        std::vector<TagListEditor::Suggestion> suggestions;
        bool hasOverWideChip;
    };
    const std::vector<Case> cases{
        {"everything on one row", 1200, {"English", "German", "French"}, {{"Italian", "Italiano"}}, false},
        {"rows wrap at a wide container", 360,
         {"English", "German", "French", "Italian", "Spanish", "Simplified Chinese"},
         {{"Dutch", "Nederlands"}, {"Polish", "Polski"}, {"Japanese", "日本語"}, {"Korean", "한국어"}}, false},
        {"rows wrap at a narrow container", 200, {"English", "German", "French", "Italian"},
         {{"Dutch", "Nederlands"}, {"Polish", "Polski"}}, false},
        {"one chip per row", 110, {"English", "German", "French"}, {{"Dutch", "Nederlands"}}, false},
        {"an over-wide chip sits alone on its row", 240, {"English", overWide, "German"},
         {{"Dutch", "Nederlands"}, {"Long", overWide}, {"Polish", "Polski"}}, true},
    };
    const TagFlowLayout rule{TagListEditor::chipSpacing};
    for (const auto& c : cases) {
        auto w = showEditor(c.width, c.items, c.suggestions);
        auto flows = inspect.findAll(Query::ofKind(NodeKind::flow));
        ASSERT_EQ(flows.size(), 2u) << c.name;
        const char* chipTypes[] = {"RemovableTagChip", "AddableTagChip"};
        bool sawOverWide = false;
        for (int f = 0; f < 2; ++f) {
            auto chips = flows[f].findAll(Query::ofType(chipTypes[f]));
            ASSERT_EQ(chips.size(), f == 0 ? c.items.size() : c.suggestions.size()) << c.name;
            std::vector<Size> sizes;
            for (const auto& chip : chips) {
                sizes.push_back(idealSize(chip));
                sawOverWide = sawOverWide || sizes.back().width > c.width;
            }
            // The container is as wide as offered and as high as its rows.
            const Rect bounds = flows[f].frame();
            EXPECT_EQ(bounds.width(), c.width) << c.name;
            EXPECT_EQ(bounds.height(), rule.sizeThatFits(c.width, sizes).height) << c.name;
            const auto expected = rule.placeSubviews(bounds, sizes);
            for (std::size_t i = 0; i < chips.size(); ++i) {
                EXPECT_EQ(chips[i].frame().origin, expected[i].origin) << c.name << ' ' << chipTypes[f] << " #" << i;
                EXPECT_EQ(chips[i].frame().size, expected[i].size) << c.name << ' ' << chipTypes[f] << " #" << i;
            }
        }
        EXPECT_EQ(sawOverWide, c.hasOverWideChip) << c.name;
    }
}

TEST_F(TagListEditorLayoutTest, AnOverWideChipKeepsItsWidthAtTheLeadingEdge) {
    const std::string overWide = "Portuguese as spoken in Brazil and in Portugal, with Galician";
    auto w = showEditor(200, {"English", overWide, "German"}, {});
    auto chips = inspect.findAll(Query::ofType("RemovableTagChip"));
    ASSERT_EQ(chips.size(), 3u);
    const Rect flow = inspect.find(Query::ofKind(NodeKind::flow))->frame();
    EXPECT_GT(chips[1].frame().width(), 200);
    EXPECT_EQ(chips[1].frame().minX(), flow.minX());
    EXPECT_EQ(chips[2].frame().minX(), flow.minX());
    EXPECT_EQ(chips[1].frame().minY(), chips[0].frame().maxY() + TagListEditor::chipSpacing);
    EXPECT_EQ(chips[2].frame().minY(), chips[1].frame().maxY() + TagListEditor::chipSpacing);
}

TEST_F(TagChipOutlineTest, ProposalOutlineIsDashedAndEntryOutlineSolid) {
    auto w = showEditor(360, {"English"}, {{"German", "Deutsch"}});
    auto addable = inspect.find(Query::ofType("AddableTagChip"));
    auto removable = inspect.find(Query::ofType("RemovableTagChip"));
    ASSERT_TRUE(addable && removable);

    auto dashed = strokedShapes(*addable);
    ASSERT_EQ(dashed.size(), 1u);
    const StrokeStyle expected{.lineWidth = 1,
                               .lineCap = LineCap::butt,
                               .lineJoin = LineJoin::miter,
                               .miterLimit = 10,
                               .dash = {3},
                               .dashPhase = 0};
    EXPECT_EQ(dashed[0]->strokeStyle, expected);
    EXPECT_EQ(*dashed[0]->strokePaint, Paint::secondary().withOpacity(0.35));
    EXPECT_FALSE(dashed[0]->fillPaint);

    auto solid = strokedShapes(*removable);
    ASSERT_EQ(solid.size(), 1u);
    EXPECT_TRUE(solid[0]->strokeStyle.dash.empty());
    EXPECT_EQ(solid[0]->strokeStyle.lineWidth, 1);

    // Drawn at two pixels per point, the dashes are 6 pixels on and 6 off;
    // the edge of a run may shade one more pixel.
    Runs dashes = topEdgeRuns(*w, *addable);
    ASSERT_GE(dashes.empty.size(), 3u);
    for (std::size_t i = 1; i + 1 < dashes.empty.size(); ++i) {
        EXPECT_GE(dashes.empty[i], 4) << i;
        EXPECT_LE(dashes.empty[i], 6) << i;
    }
    for (std::size_t i = 1; i + 1 < dashes.inked.size(); ++i) {
        EXPECT_GE(dashes.inked[i], 6) << i;
        EXPECT_LE(dashes.inked[i], 8) << i;
    }
    Runs line = topEdgeRuns(*w, *removable);
    EXPECT_TRUE(line.empty.empty());
    EXPECT_EQ(line.inked.size(), 1u);
}

}  // namespace
}  // namespace dravel::ui
