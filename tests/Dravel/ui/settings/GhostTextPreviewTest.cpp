#include "Dravel/ui/settings/GhostTextPreview.h"

#include "Platform/ui/Renderer.h"
#include "tests/Platform/ui/RenderedPixels.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <filesystem>

namespace dravel {
namespace {

using namespace platform::ui;
using namespace platform::ui::testing;

class GhostTextPreviewTest : public UITestBase {
protected:
    static GhostTextPreview sample() {
        GhostTextPreview p;
        p.ghostColor = Color::red_();
        p.opacity = 1;
        p.fontSize = 14;
        p.typedText = "Thanks for the ";
        p.ghostText = "quick reply";
        return p;
    }
    NodeRef preview() { return must(Query::id(GhostTextPreview::identifier)); }
    NodeRef text() { return *preview().find(Query::ofKind(NodeKind::text)); }
    const std::vector<TextRun>& runs() { return text().node()->behavior->runs; }
    // The pixels of the suggestion's colour inside the text's frame.
    int ghostPixels(Window& w, Color ghost) {
        Renderer renderer(ui);
        auto bitmap = renderer.drawWindow(w, 2);
        EXPECT_TRUE(bitmap);
        const BitmapArea area = areaInWindowPicture(w, text().frame(), 2, *bitmap);
        return pixelsNear(*bitmap, area, resolve(ghost, ui.environment().colorScheme), 0.25);
    }
};

// Bold and italic change only the suggestion; the typed text stays regular
// and upright in the primary colour, both in the system font at the size.
TEST_F(GhostTextPreviewTest, StyleReachesOnlyTheSuggestion) {
    struct Case { bool bold, italic; };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        GhostTextPreview p = sample();
        p.isBold = c.bold;
        p.isItalic = c.italic;
        p.opacity = 0.4;
        auto w = show(p.body(), Rect(0, 0, 400, 120));
        ASSERT_EQ(runs().size(), 2u);
        EXPECT_EQ(text().text(), "Thanks for the quick reply");
        EXPECT_EQ(text().font().pointSize(), 14);
        const Font base = text().font();
        EXPECT_EQ(runFont(runs()[0], base).resolvedWeight(), FontWeight::regular);
        EXPECT_FALSE(runFont(runs()[0], base).italic);
        EXPECT_EQ(runs()[0].foreground, Paint::primary());
        EXPECT_EQ(runFont(runs()[1], base).resolvedWeight(), c.bold ? FontWeight::bold : FontWeight::regular);
        EXPECT_EQ(runFont(runs()[1], base).italic, c.italic);
        ASSERT_TRUE(runs()[1].foreground);
        EXPECT_NEAR(resolve(*runs()[1].foreground, ColorScheme::light, Color::accent()).a, 0.4, 1e-9);
    }
}

// Opacity 0 hides the suggestion but keeps its room; 1 shows it in full.
TEST_F(GhostTextPreviewTest, OpacityHidesTheSuggestionButKeepsItsRoom) {
    std::vector<Rect> frames;
    std::vector<int> inked;
    for (double opacity : {0.0, 1.0, 7.0}) {
        GhostTextPreview p = sample();
        p.opacity = opacity;
        auto w = show(p.body(), Rect(0, 0, 400, 120));
        frames.push_back(text().frame());
        inked.push_back(ghostPixels(*w, p.ghostColor));
    }
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(inked[0], 0);
    EXPECT_GT(inked[1], 20);
    EXPECT_EQ(inked[2], inked[1]) << "an opacity above 1 draws as 1";
}

// A large size wraps onto several lines and the box grows; nothing is cut.
TEST_F(GhostTextPreviewTest, LargeTextWrapsAndTheBoxGrows) {
    GhostTextPreview small = sample();
    GhostTextPreview large = sample();
    large.fontSize = 40;
    auto w = show(VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 8},
                         small.body().accessibilityIdentifier("small"), large.body().accessibilityIdentifier("large"),
                         Spacer()),
                  Rect(0, 0, 300, 600));
    auto textIn = [&](const char* id) { return *must(Query::id(id)).find(Query::ofKind(NodeKind::text)); };
    EXPECT_EQ(textIn("small").node()->lineCount, 1);
    EXPECT_GT(textIn("large").node()->lineCount, 1);
    EXPECT_FALSE(textIn("large").isTruncated());
    const Rect box = must(Query::id("large")).frame();
    const Rect inner = textIn("large").frame();
    EXPECT_GT(box.height(), 2 * 40);
    // The text takes the full width offered, inside 12 by 10 points of padding.
    EXPECT_EQ(box.width(), 300);
    EXPECT_EQ(inner.minX() - box.minX(), 12);
    EXPECT_EQ(box.maxX() - inner.maxX(), 12);
    EXPECT_EQ(inner.minY() - box.minY(), 10);
    EXPECT_EQ(box.maxY() - inner.maxY(), 10);
}

// Without typed text the suggestion starts at the leading edge.
TEST_F(GhostTextPreviewTest, EmptyTypedTextShowsTheSuggestionAtTheLeadingEdge) {
    GhostTextPreview p = sample();
    p.typedText = "";
    auto w = show(p.body(), Rect(0, 0, 400, 120));
    Renderer renderer(ui);
    auto bitmap = renderer.drawWindow(*w, 2);
    ASSERT_TRUE(bitmap);
    BitmapArea area = areaInWindowPicture(*w, text().frame(), 2, *bitmap);
    area.right = area.left + 10;  // the first five points
    EXPECT_GT(pixelsNear(*bitmap, area, resolve(p.ghostColor, ColorScheme::light), 0.25), 0);
}

// Accessibility reads one element with a fixed label, never the samples.
TEST_F(GhostTextPreviewTest, ReadsAsOneLabelledElement) {
    auto w = show(sample().body(), Rect(0, 0, 400, 120));
    EXPECT_EQ(preview().accessibilityLabel(), "Preview of how suggestions will appear");
    EXPECT_FALSE(preview().isHidden());
    EXPECT_TRUE(text().isHidden());
}

TEST_F(GhostTextPreviewTest, RendersInLightAndDark) {
    GhostTextPreview styled = sample();
    styled.ghostColor = Color::blue_();
    styled.opacity = 0.55;
    styled.isBold = true;
    styled.isItalic = true;
    GhostTextPreview plain = sample();
    plain.ghostColor = Color::gray();
    GhostTextPreview large = sample();
    large.fontSize = 30;
    const std::filesystem::path dir = DRAVEL_UI_SAMPLE_DIR;
    std::filesystem::create_directories(dir);
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        ui.setColorScheme(scheme);
        auto w = show(VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 12},
                             plain.body(), styled.body(), large.body(), Spacer())
                          .padding(16),
                      Rect(0, 0, 420, 300));
        Renderer renderer(ui);
        auto bitmap = renderer.drawWindow(*w, 2);
        ASSERT_TRUE(bitmap);
        for (const NodeRef& box : inspect.findAll(*w, Query::id(GhostTextPreview::identifier))) {
            const NodeRef sample = *box.find(Query::ofKind(NodeKind::text));
            const BitmapArea area = areaInWindowPicture(*w, sample.frame(), 2, *bitmap);
            EXPECT_GT(inkPixels(*bitmap, area, resolve(Color::named(Color::Semantic::textBackground), scheme)),
                      area.height());
        }
        ASSERT_TRUE(renderer.writePNG(*bitmap, dir / (std::string("ghost-text-preview-") +
                                                      (scheme == ColorScheme::dark ? "dark.png" : "light.png"))));
    }
}

}  // namespace
}  // namespace dravel
