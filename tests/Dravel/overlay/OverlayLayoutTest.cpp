#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Dravel/overlay/ActivationIndicatorController.h"
#include "Dravel/overlay/CaretGeometrySelector.h"
#include "Dravel/overlay/GhostTextLayout.h"
#include "Dravel/overlay/GhostTextPanelView.h"
#include "Dravel/overlay/MirrorOverlayLayout.h"
#include "Dravel/overlay/NonActivatingPanel.h"
#include "Dravel/overlay/OverlayText.h"
#include "Dravel/focus/FocusedInputContext.h"
#include "Dravel/typeface/HostPixelCapture.h"
#include "Platform/fonts/Canvas.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/ui/Renderer.h"
#include "tests/Dravel/overlay/OverlayTestFonts.h"

namespace dravel {
namespace {

using platform::Font;
using Q = CaretGeometryQuality;

using overlay_testing::font;

GhostTextLayout::Input input(std::string text, double x = 100, double top = 500) {
    return GhostTextLayout::Input{.fullText = std::move(text), .consumedUTF16 = 0, .font = font(),
                                  .measuringFont = std::nullopt, .anchorTopLeft = {x, top}, .boxHeight = 17,
                                  .baselineOffsetFromTop = 13};
}

TEST(OverlayTextTest, LinesAndEndOfLine) {
    struct Case {
        std::string text;
        bool endsWithSingleBreak, caretAtEndOfLine;  // the text before / after the caret
    };
    const Case cases[] = {
        {"", false, true},
        {"a\n", true, false},
        {"\r", true, true},
        {"a\r\n", false, false},  // one character, not a single break
        {"\u2029", true, true},
        {"\u0085", false, true},
        {" \t\u00A0\u3000", false, true},
        {"  \nmore", false, true},
        {" x", false, false},
        {"\u200B\n", true, false},  // a zero-width space is no white space
    };
    for (const Case& c : cases) {
        EXPECT_EQ(overlay_text::endsWithSingleLineBreak(c.text), c.endsWithSingleBreak) << c.text;
        EXPECT_EQ(overlay_text::isCaretAtEndOfLine(c.text), c.caretAtEndOfLine) << c.text;
    }
    EXPECT_TRUE(CaretGeometrySelector::isCaretAtEndOfLine("  \nmore words"));
    EXPECT_FALSE(CaretGeometrySelector::isCaretAtEndOfLine(" x"));
    EXPECT_TRUE(CaretGeometrySelector::isCaretAtEndOfLine(""));
    EXPECT_FALSE(CaretGeometrySelector::hasUsableHeight(Rect(0, 0, 2, 0)));
    EXPECT_FALSE(CaretGeometrySelector::hasUsableHeight(Rect::null()));
    EXPECT_TRUE(CaretGeometrySelector::hasUsableHeight(Rect(0, 0, 2, 10)));
}

TEST(TextLayoutCaretEstimatorTest, RejectionsAndPlacement) {
    using R = TextLayoutCaretEstimator::RejectionReason;
    TextLayoutCaretEstimator::Input in;
    in.prefixMayBeTruncated = true;
    EXPECT_EQ(TextLayoutCaretEstimator::estimate(in).rejection(), R::prefixTruncated);
    in.prefixMayBeTruncated = false;
    in.fieldFrame = Rect(10, 10, 39.9, 24);
    EXPECT_EQ(TextLayoutCaretEstimator::estimate(in).rejection(), R::fieldFrameUnusable);
    in.fieldFrame = Rect(10, 10, 40, 24);
    in.precedingText = "a\tb";
    EXPECT_EQ(TextLayoutCaretEstimator::estimate(in).rejection(), R::containsTab);
    in.precedingText = "";
    auto empty = TextLayoutCaretEstimator::estimate(in);
    ASSERT_TRUE(empty.estimate());
    EXPECT_DOUBLE_EQ(empty.estimate()->caretRect.minX(), 14);
    EXPECT_EQ(empty.estimate()->lineIndex, 0);
    // A single-line field whose text wraps or ends in a line feed overflows.
    in.fieldFrame = Rect(10, 10, 200, 22);
    in.precedingText = "hello\n";
    EXPECT_EQ(TextLayoutCaretEstimator::estimate(in).rejection(), R::horizontalOverflow);
    // A multi-line field: a text ending in a line feed puts the caret on the next line.
    in.fieldFrame = Rect(10, 10, 300, 200);
    auto next = TextLayoutCaretEstimator::estimate(in);
    ASSERT_TRUE(next.estimate());
    EXPECT_EQ(next.estimate()->lineIndex, 1);
    EXPECT_TRUE(next.estimate()->isMultiLineField);
    in.observedLineHeight = 7.9;
    EXPECT_FALSE(TextLayoutCaretEstimator::estimate(in).estimate()->usedObservedLineHeight);
    in.observedLineHeight = 60;
    EXPECT_TRUE(TextLayoutCaretEstimator::estimate(in).estimate()->usedObservedLineHeight);
    // The reported size is clamped to 8 ... 72.
    EXPECT_DOUBLE_EQ(TextLayoutCaretEstimator::layoutFont(ResolvedFieldStyle{std::nullopt, std::nullopt, 100.0,
                                                                             std::nullopt})
                         .pointSize(),
                     72);
}

TEST(CaretGeometrySelectorTest, KeepsOrReplacesTheCaret) {
    FocusedInputContext context;
    context.caretQuality = Q::exact;
    const Rect caret(50, 100, 2, 14);
    auto anchor = CaretGeometrySelector::select(context, "", false, caret);
    EXPECT_EQ(anchor.quality, Q::exact);
    EXPECT_FALSE(anchor.outcome);
    context.caretQuality = Q::derived;
    anchor = CaretGeometrySelector::select(context, "", false, caret);
    EXPECT_EQ(anchor.skipReason, CaretLayoutAnchor::SkipReason::nativeHostGeometry);
    // An estimated caret whose estimate succeeds is replaced.
    context.caretQuality = Q::estimated;
    context.inputFrameRect = Rect(40, 90, 300, 24);
    context.precedingText = "Hello";
    const auto before = CaretGeometrySelector::estimatorRuns();
    anchor = CaretGeometrySelector::select(context, "", false, caret);
    EXPECT_EQ(anchor.quality, Q::layoutEstimated);
    CaretGeometrySelector::select(context, "", false, caret);
    EXPECT_EQ(CaretGeometrySelector::estimatorRuns(), before + 1);
    // A wrapped run of several lines: pitch 20, line box 18.
    ObservedContentEdges edges;
    edges.linePitch = 20;
    edges.lineBoxHeight = 18;
    const std::string para(400, 'w');
    std::string words;
    for (int i = 0; i < 30; ++i) words += "word ";
    edges.wrappedRun = WrappedRunAnchor{Rect(40, 300, 200, 100), words, false};
    context.observedContentEdges = edges;
    context.caretQuality = Q::derived;
    anchor = CaretGeometrySelector::select(context, "", false, caret);
    ASSERT_TRUE(anchor.outcome && anchor.outcome->estimate());
    const int n = anchor.outcome->estimate()->lineIndex;
    EXPECT_GT(n, 0);
    EXPECT_EQ(anchor.quality, Q::derived);
    EXPECT_DOUBLE_EQ(anchor.rect.maxY(), 400 - n * 20);
    EXPECT_DOUBLE_EQ(anchor.rect.height(), 18);
}

TEST(GhostTextLayoutTest, SingleRowTruncationKeycapAndBounds) {
    auto in = input("hello world again");
    auto full = GhostTextLayout::make(in);
    ASSERT_TRUE(full);
    ASSERT_EQ(full->rows.size(), 1u);
    EXPECT_FALSE(full->isTruncated);
    EXPECT_DOUBLE_EQ(full->rows[0].baselineY, 487);
    in.consumedUTF16 = 17;
    EXPECT_FALSE(GhostTextLayout::make(in));
    in.consumedUTF16 = 0;
    const double helloWorld = platform::TextLine::width("hello world", font());
    in.wrapBand = HorizontalBand{0, 100 + helloWorld + 4};
    auto cut = GhostTextLayout::make(in);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->rows[0].text, "hello world");
    EXPECT_TRUE(cut->isTruncated);
    // With a keycap the truncated attempt is repeated without it.
    in.keycapWidth = 30;
    auto noKeycap = GhostTextLayout::make(in);
    ASSERT_TRUE(noKeycap);
    EXPECT_FALSE(noKeycap->keycapFrame);
    in.wrapBand.reset();
    auto withKeycap = GhostTextLayout::make(in);
    ASSERT_TRUE(withKeycap && withKeycap->keycapFrame);
    const auto& row = withKeycap->rows[0];
    EXPECT_DOUBLE_EQ(withKeycap->keycapFrame->minX(), row.penX + row.width + 6);
    EXPECT_DOUBLE_EQ(withKeycap->keycapFrame->height(), 16);
    EXPECT_DOUBLE_EQ(withKeycap->keycapFrame->midY(), row.baselineY + 13 - 17.0 / 2);
    // A newline ends the single row and marks it truncated; right to left refuses it.
    in.keycapWidth = 0;
    in.fullText = "one\ntwo";
    auto nl = GhostTextLayout::make(in);
    ASSERT_TRUE(nl);
    EXPECT_EQ(nl->rows[0].text, "one");
    EXPECT_TRUE(nl->isTruncated);
    in.isRightToLeft = true;
    EXPECT_FALSE(GhostTextLayout::make(in));
    in.fullText = "שלום";
    auto rtl = GhostTextLayout::make(in);
    ASSERT_TRUE(rtl);
    EXPECT_DOUBLE_EQ(rtl->rows[0].penX + rtl->rows[0].width, 100);
}

TEST(GhostTextLayoutTest, MultiRowWrapping) {
    auto in = input("extraordinarily long words wrap under the caret line nicely");
    in.allowsMultipleRows = true;
    in.linePitch = 20;
    in.wrapBand = HorizontalBand{50, 150 + 30};
    auto layout = GhostTextLayout::make(in);
    ASSERT_TRUE(layout);
    ASSERT_GE(layout->rows.size(), 2u);
    EXPECT_TRUE(layout->rows[0].text.empty());  // the first word does not fit after the caret
    EXPECT_DOUBLE_EQ(layout->rows[1].penX, 50);
    EXPECT_DOUBLE_EQ(layout->rows[0].baselineY - layout->rows[1].baselineY, 20);
    EXPECT_FALSE(layout->isTruncated);
    in.fullText = std::string(400, 'a') + " b";
    in.fullText = "";
    for (int i = 0; i < 40; ++i) in.fullText += "word ";
    EXPECT_FALSE(GhostTextLayout::make(in));  // would need a seventh row
}

TEST(GhostTextLayoutTest, WordStartAndTrimming) {
    const std::u16string t = u"ab cd";
    EXPECT_EQ(GhostTextLayout::wordStart(t, 0, 4), 3);
    EXPECT_EQ(GhostTextLayout::wordStart(t, 3, 4), 3);
    EXPECT_EQ(GhostTextLayout::wordStart(t, 0, 2), 2);
    EXPECT_EQ(GhostTextLayout::trimmingTrailingWhitespace(u"ab  ", 0, 4), 2);
}

TEST(GhostTextHorizontalRangeTest, BandTable) {
    const Rect screen(0, 0, 1440, 900);
    auto band = [&](std::optional<Rect> element, std::optional<Rect> field, std::optional<double> lineStart) {
        return ghostTextHorizontalRange({Rect(300, 400, 2, 16), element, field, lineStart, screen});
    };
    EXPECT_EQ(band(std::nullopt, Rect(100, 0, 30, 20), std::nullopt), (HorizontalBand{300, 1432}));
    EXPECT_EQ(band(Rect(90, 0, 500, 20), std::nullopt, 100.0), (HorizontalBand{100, 580}));
    EXPECT_EQ(band(Rect(90, 0, 500, 20), std::nullopt, 170.0), (HorizontalBand{170, 586}));
    EXPECT_EQ(ghostTextHorizontalRange({Rect(1436, 400, 2, 16), std::nullopt, std::nullopt, std::nullopt, screen}),
              (HorizontalBand{1432, 1433}));
}

TEST(GhostTextColorPresetTest, LookupAndHexParsing) {
    EXPECT_EQ(GhostTextColorPreset::preset(std::string(" 22c55e ")).id, "green");
    EXPECT_EQ(GhostTextColorPreset::preset(std::string("")).id, "automatic");
    EXPECT_EQ(GhostTextColorPreset::preset(std::string("#22C55E")).id, "automatic");
    EXPECT_EQ(GhostTextColorPreset::preset(std::string("123456")).id, "automatic");
    EXPECT_EQ(GhostTextColorPreset::presets().size(), 12u);
    EXPECT_EQ(colorFromHexString(" #FF0000 "), (platform::Color{1, 0, 0, 1}));
    EXPECT_FALSE(colorFromHexString("FF00"));
    const double w = platform::TextLine::width("Tab", GhostTextPanelView::keycapFont());
    EXPECT_DOUBLE_EQ(GhostTextPanelView::keycapWidth("Tab"), std::ceil(w) + 10);
}

TEST(MirrorOverlayLayoutTest, AnchorsSizesAndPlacement) {
    SuggestionOverlayGeometry g;
    g.caretRect = Rect(200, 300, 2, 0);
    g.inputFrameRect = Rect(100, 290, 300, 24);
    EXPECT_EQ(MirrorOverlayLayout::anchorRect(g), Rect(100, 290, 300, 24));
    g.inputFrameRect = Rect(100, 290, 0, 24);
    EXPECT_EQ(MirrorOverlayLayout::anchorRect(g), g.caretRect);
    g.isCaretLineVerticallyUncalibrated = true;
    g.caretQuality = Q::derived;
    g.inputFrameRect = Rect(100, 290, 300, 24);
    EXPECT_FALSE(MirrorOverlayLayout::uncalibratedLineFrame(g, CompletionRenderMode::MirrorReason::caretMidLine));
    EXPECT_TRUE(
        MirrorOverlayLayout::uncalibratedLineFrame(g, CompletionRenderMode::MirrorReason::caretLayoutEstimated));
    EXPECT_EQ(MirrorOverlayLayout::cardText("two\nlines  here"), "two lines here");
    EXPECT_DOUBLE_EQ(MirrorOverlayLayout::cardSize(100, 13, false).width, 120);
    EXPECT_DOUBLE_EQ(MirrorOverlayLayout::cardSize(100, 13, true).width, 156);
    EXPECT_DOUBLE_EQ(MirrorOverlayLayout::cardSize(900, 13, true).width, 540);
    // Near the bottom the card sits at lo even over the caret; right to left it ends 10 pt right of the caret.
    SuggestionOverlayGeometry low;
    low.caretRect = Rect(400, 15, 2, 16);
    const Rect visible(0, 0, 1440, 876);
    EXPECT_DOUBLE_EQ(MirrorOverlayLayout::cardFrame(low, CompletionRenderMode::MirrorReason::caretMidLine,
                                                    {100, 29}, visible)
                         .minY(),
                     12);
    low.isRightToLeft = true;
    low.caretRect = Rect(400, 500, 2, 16);
    EXPECT_DOUBLE_EQ(MirrorOverlayLayout::cardFrame(low, CompletionRenderMode::MirrorReason::caretMidLine,
                                                    {100, 29}, visible)
                         .maxX(),
                     410);
}

class PanelFixture : public ::testing::Test {
protected:
    platform::ManualClock clock;
    platform::RunLoop loop{clock};
    platform::ui::UIRuntime runtime{loop};
};

TEST_F(PanelFixture, NonActivatingPanelNeverTakesKeyAndClickAwayReportsOutsideClicks) {
    auto panel = std::make_shared<NonActivatingPanel>(runtime, Rect(100, 100, 50, 50));
    panel->orderFrontRegardless();
    panel->makeKey();
    EXPECT_FALSE(panel->isKey());
    EXPECT_FALSE(panel->canBecomeMain());
    platform::ui::WindowConfig other;
    other.contentRect = Rect(400, 400, 100, 100);
    platform::ui::Window window(runtime, other);
    window.orderFront();
    platform::ui::MouseEventMonitors monitors(runtime.windows());
    int outside = 0;
    ClickAwayMonitor monitor(monitors, panel, [&] { ++outside; });
    monitors.mouseDown({120, 120});
    EXPECT_EQ(outside, 0);
    monitors.mouseDown({1000, 800});  // another application
    EXPECT_EQ(outside, 1);
    monitors.mouseDown({450, 450}, platform::ui::MouseDownEvent::Button::right);  // another window of ours
    EXPECT_EQ(outside, 2);
    monitor.stop();
    monitor.stop();
    monitors.mouseDown({1000, 800});
    EXPECT_EQ(outside, 2);
    EXPECT_EQ(monitors.monitorCount(), 0u);
}

TEST(ScreenContainingTest, Passes) {
    const std::vector<DisplayScreen> screens{{Rect(0, 0, 1000, 800), Rect(0, 0, 1000, 776)},
                                             {Rect(1000, 0, 800, 600), Rect(1000, 0, 800, 576)}};
    EXPECT_EQ(screenContaining(screens, Rect(10, 780, 20, 10))->frame, screens[0].frame);  // menu-bar strip
    EXPECT_EQ(screenContaining(screens, Rect(1100, 100, 10, 10))->frame, screens[1].frame);
    EXPECT_FALSE(screenContaining(screens, Rect(5000, 5000, 10, 10)));
}

TEST_F(PanelFixture, ActivationIndicatorPlacement) {
    const std::vector<DisplayScreen> screens{{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 876)}};
    ActivationIndicatorController indicator(runtime, [&] { return screens; });
    indicator.update(true, Rect(300, 400, 200, 24), Rect(320, 404, 2, 0));
    EXPECT_EQ(indicator.panel(), nullptr);
    indicator.update(true, Rect(300, 400, 200, 24), Rect(320, 404, 2, 16));
    ASSERT_NE(indicator.panel(), nullptr);
    // Inside the field, at its right end, on the caret's line.
    EXPECT_EQ(indicator.panel()->frame(), Rect(484, 405, 14, 14));
    EXPECT_EQ(indicator.panel()->level(), platform::ui::WindowLevel::statusBar);
    indicator.update(true, Rect(300, 400, 200, 24), Rect(320, 404, 2, 16));
    EXPECT_EQ(indicator.frameChanges(), 1);
    struct Case {
        const char* name;
        std::optional<Rect> field;
        Rect caret;
        platform::Point origin;
    };
    const Case cases[] = {
        {"a caret at the right end: the left end", Rect(300, 400, 200, 24), Rect(488, 404, 2, 16), {302, 405}},
        {"a field at the screen's left edge stays inside", Rect(0, 400, 200, 24), Rect(20, 404, 2, 16), {184, 405}},
        {"a tall editor: on the caret's line", Rect(0, 100, 800, 600), Rect(40, 500, 2, 18), {784, 502}},
        {"a caret near the field's bottom: kept inside it", Rect(300, 400, 200, 24), Rect(320, 396, 2, 16),
         {484, 400}},
        {"below the visible frame: lifted into it", Rect(300, -20, 200, 24), Rect(320, -20, 2, 10), {484, 2}},
        {"an empty frame: beside the caret", Rect(300, 400, 0, 24), Rect(320, 404, 2, 16), {306, 405}},
        {"no frame: beside the caret", std::nullopt, Rect(320, 404, 2, 16), {306, 405}},
        {"a field too low for the icon: beside the caret", Rect(300, 400, 200, 10), Rect(320, 400, 2, 10),
         {306, 398}},
    };
    for (const auto& c : cases) {
        const auto p = indicator.placementOrigin(c.field, c.caret, {14, 14});
        EXPECT_DOUBLE_EQ(p.x, c.origin.x) << c.name;
        EXPECT_DOUBLE_EQ(p.y, c.origin.y) << c.name;
    }
    indicator.update(false, std::nullopt, Rect(320, 404, 2, 16));
    EXPECT_FALSE(indicator.panel()->isVisible());
}

// The indicator as it is drawn: the dark tile holds the status icon's own
// artwork (its blue head and white eyes), not a placeholder box.
TEST_F(PanelFixture, ActivationIndicatorShowsTheStatusIconOnItsTile) {
    const std::vector<DisplayScreen> screens{{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 876)}};
    ActivationIndicatorController indicator(runtime, [&] { return screens; });
    indicator.update(true, Rect(300, 400, 200, 24), Rect(320, 404, 2, 16));
    ASSERT_NE(indicator.panel(), nullptr);
    runtime.flush();
    platform::ui::Renderer renderer(runtime);
    auto bitmap = renderer.drawWindow(*indicator.panel(), 4);
    ASSERT_TRUE(bitmap);
    int blue = 0, white = 0, tile = 0;
    for (std::uint32_t p : bitmap->pixels) {
        if ((p >> 24) < 250) continue;
        const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        if (b > 200 && r < 110 && g > 80 && g < 150) ++blue;
        else if (r > 235 && g > 235 && b > 235) ++white;
        else if (r < 70 && g < 70 && b < 70) ++tile;
    }
    EXPECT_GT(blue, 400) << "the cat's head";
    EXPECT_GT(white, 30) << "its eyes";
    EXPECT_GT(tile, 300) << "the dark tile around it";
    std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
    EXPECT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / "activation-indicator.png"));
}

// The ghost text drawn over a simulated field, written to PNG for a person
// to look at, and checked in its pixels: ink continues the field's own text
// right after it, on the same baseline.
TEST(GhostTextSceneTest, GhostContinuesTheFieldTextOnItsBaseline) {
    const double width = 420, height = 60;
    auto bitmap = platform::Bitmap::make(static_cast<int>(width * 2), static_cast<int>(height * 2), 2,
                                         platform::Color::white());
    const Font host = font(15);
    const std::string typed = "The quick brown";
    const double textLeft = 12, baselineDown = 36;
    const double typedWidth = platform::TextLine::width(typed, host);
    GhostTextPanelView view;
    {
        platform::Canvas canvas(bitmap);
        canvas.drawText(typed, host, {textLeft, baselineDown}, platform::Color::black());
        // Screen coordinates: the panel covers the whole strip, origin at its bottom left.
        const double lineTop = height - (baselineDown - host.ascender());
        GhostTextLayout::Input in{.fullText = " fox jumps", .consumedUTF16 = 0, .font = host,
                                  .anchorTopLeft = {textLeft + typedWidth, lineTop},
                                  .boxHeight = host.defaultLineHeight(),
                                  .baselineOffsetFromTop = host.ascender(), .keycapWidth =
                                      GhostTextPanelView::keycapWidth("Tab")};
        auto layout = GhostTextLayout::make(in);
        ASSERT_TRUE(layout);
        EXPECT_DOUBLE_EQ(layout->rows[0].baselineY, height - baselineDown);
        view.setContent(GhostTextPanelView::Content{*layout, platform::Color{0.45, 0.45, 0.45, 0.9}, "Tab",
                                                    {0, 0}, false});
        view.draw(canvas, height);
    }
    // Ink (grey, not black) right of the typed text, within the text's rows.
    int ghostInk = 0, typedColumnsEnd = static_cast<int>((textLeft + typedWidth) * 2);
    for (int row = static_cast<int>((baselineDown - 12) * 2); row < static_cast<int>(baselineDown * 2); ++row)
        for (int col = typedColumnsEnd + 4; col < typedColumnsEnd + 80; ++col) {
            const auto* px = bitmap.pixel(col, row);
            if (px[0] < 200 && px[0] > 40) ++ghostInk;
        }
    EXPECT_GT(ghostInk, 30);
    const auto folder = std::filesystem::temp_directory_path() / "dravel-overlay-scenes";
    if (auto rgba = RGBABitmap::fromImage(bitmap))
        HostPixelCapture::dumpStrip(*rgba, "ghost-inline", nlohmann::json::object(), folder, 1);
}

}  // namespace
}  // namespace dravel
