#include "RenderedPixels.h"
#include "UITestSupport.h"

#include "Platform/fonts/Bitmap.h"
#include "Platform/ui/Renderer.h"

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace dravel::platform::ui::testing {

using RendererTest = UITestBase;

namespace {
Node sampleView(bool& on, double& slider, std::string& secret) {
    return View("Sample", [&](ViewContext&) {
        return VStack(
            VStackProps{HorizontalAlignment::leading, 10.0},
            HStack(Symbol("checkmark.circle.fill").foregroundStyle(Color::green_()), Text("Dravel").font(Font::headline()),
                   Spacer(), Text("1.0 \u2728 \U0001F600").font(Font::caption()).foregroundStyle(Paint::secondary())),
            Divider(),
            Toggle("Use clipboard", Binding<bool>{[&] { return on; }, [&](bool v) { on = v; }}),
            Slider(Binding<double>{[&] { return slider; }, [&](double v) { slider = v; }}, 0, 3, 1, {0, 1, 2, 3}),
            SecureField("API key", Binding<std::string>{[&] { return secret; }, [&](const std::string& v) { secret = v; }}),
            HStack(Button("Settings", [] {}), Button("Quit", [] {}).buttonStyle(ButtonStyle::borderedProminent),
                   Symbol("gearshape"), Symbol("unknown.symbol.name")),
            Chart({{ChartMark::Kind::area, 0, 10, 0, {}, 0.15}, {ChartMark::Kind::area, 60, 40, 0, {}, 0.15},
                   {ChartMark::Kind::line, 0, 10, 0}, {ChartMark::Kind::line, 60, 40, 0},
                   {ChartMark::Kind::line, 120, 30, 2}, {ChartMark::Kind::line, 180, 70, 2}},
                  ChartConfig{.yLower = 0, .yUpper = 100, .xAxisHidden = true})
                .frame(std::nullopt, 60))
            .padding(16)
            .frame(340, std::nullopt);
    });
}
}  // namespace

TEST_F(RendererTest, WindowRendersToAPNGOfItsSizeWithVisiblePixels) {
    bool on = true;
    double slider = 1;
    std::string secret = "hunter2";
    WindowConfig config{.title = "Menu", .fitsContentHeight = true};
    auto w = show(sampleView(on, slider, secret), Rect(100, 300, 340, 100), config);
    Renderer renderer(ui);
    auto bitmap = renderer.drawWindow(*w, 2);
    ASSERT_TRUE(bitmap) << description(bitmap.error());
    EXPECT_EQ(bitmap->width, 2 * static_cast<int>(w->frame().width()));
    EXPECT_EQ(bitmap->height, 2 * static_cast<int>(std::ceil(w->frame().height())));
    std::set<std::uint32_t> colors(bitmap->pixels.begin(), bitmap->pixels.end());
    EXPECT_GT(colors.size(), 50u);  // text, controls and chart, not a blank fill
    // Ink where the texts are, the window's background wherever nothing draws.
    EXPECT_GE(expectShownTextsInked(inspect, *w, *bitmap, 2), 3);
    EXPECT_GT(expectBackgroundWhereNothingDraws(inspect, ui, *w, *bitmap, 2), 0);
    // The switch is on and the prominent button filled: both in the accent;
    // the check mark is green.
    const ColorScheme scheme = ui.environment().colorScheme;
    auto areaOf = [&](const Query& q) { return areaInWindowPicture(*w, must(q).frame(), 2, *bitmap); };
    const BitmapArea toggle = areaOf(Query::withRole(Role::switchControl));
    EXPECT_GT(pixelsNear(*bitmap, toggle, resolve(Color::accent(), scheme)), 100);
    EXPECT_GT(pixelsNear(*bitmap, areaOf(Query::withText("Quit")), resolve(Color::accent(), scheme)), 100);
    EXPECT_EQ(pixelsNear(*bitmap, areaOf(Query::withText("Settings")), resolve(Color::accent(), scheme)), 0);
    EXPECT_GT(pixelsNear(*bitmap, areaOf(Query::withSymbol("checkmark.circle.fill")), resolve(Color::green_(), scheme)),
              10);
    // Switched off, the switch loses its accent.
    on = false;
    w->host()->invalidateAll();
    ui.flush();
    auto off = renderer.drawWindow(*w, 2);
    ASSERT_TRUE(off);
    EXPECT_EQ(pixelsNear(*off, toggle, resolve(Color::accent(), scheme)), 0);

    auto png = renderer.encodePNG(*bitmap);
    ASSERT_TRUE(png);
    ASSERT_GT(png->size(), 8u);
    EXPECT_EQ((*png)[1], 'P');
    // Width and height are big-endian in the IHDR chunk.
    auto be = [&](std::size_t at) {
        return ((*png)[at] << 24) | ((*png)[at + 1] << 16) | ((*png)[at + 2] << 8) | (*png)[at + 3];
    };
    EXPECT_EQ(be(16), bitmap->width);
    EXPECT_EQ(be(20), bitmap->height);

    std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
    const auto path = std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / "sample-window.png";
    std::filesystem::remove(path);
    ASSERT_TRUE(renderer.writePNG(*bitmap, path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto screen = renderer.drawScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->width, 1440);
    // The screen shows the window at its frame (corners aside) and the
    // desktop's gradient where no window is.
    auto window = renderer.drawWindow(*w, 1);
    ASSERT_TRUE(window);
    EXPECT_EQ(pixelsDifferingOnScreen(*screen, *w, *window), 0);
    EXPECT_LT(colourDistance(pixelColour(*screen, 0, 0), desktopTopColour()), 0.02);
    EXPECT_LT(colourDistance(pixelColour(*screen, 1439, screen->height - 1), desktopBottomColour()), 0.02);
    ASSERT_TRUE(renderer.writePNG(*screen, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / "sample-screen.png"));
}

// An image given by its pixels takes the bitmap's size in points and draws
// those pixels, scaled into its frame when resizable.
// The title of a prominent button against the fill the renderer draws
// behind it meets WCAG AA (4.5:1), whatever the tint (the accent, the
// program's blues, green, orange) and the scheme; a bordered button's title
// too, against its bezel.
TEST_F(RendererTest, ButtonTitlesReadOnTheirFill) {
    struct Case {
        const char* name;
        std::optional<Color> tint;
        ButtonStyle style;
    };
    const Case cases[] = {{"accent", std::nullopt, ButtonStyle::borderedProminent},
                          {"brand blue", Color::rgb(0, 0.478, 1.0), ButtonStyle::borderedProminent},
                          {"light blue", Color::rgb(0.33, 0.63, 1.0), ButtonStyle::borderedProminent},
                          {"green", Color::green_(), ButtonStyle::borderedProminent},
                          {"orange", Color::orange(), ButtonStyle::borderedProminent},
                          {"bordered", std::nullopt, ButtonStyle::bordered}};
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        ui.setColorScheme(scheme);
        for (const Case& c : cases) {
            Node button = Button("Allow", [] {}).buttonStyle(c.style).accessibilityIdentifier("button");
            if (c.tint) button = std::move(button).tint(*c.tint);
            auto w = show(VStack(std::move(button).controlSize(ControlSize::large)).padding(20),
                          Rect(100, 100, 160, 80));
            Renderer renderer(ui);
            auto bitmap = renderer.drawWindow(*w, 2);
            ASSERT_TRUE(bitmap);
            const NodeRef node = must(Query::id("button"));
            const NodeRef title = *node.find(Query::ofKind(NodeKind::text));
            // The fill: the button's most common pixel; the title's colour:
            // its pixel that stands out most from the fill.
            const RGBA fill = commonColour(*bitmap, areaInWindowPicture(*w, node.frame(), 2, *bitmap));
            const BitmapArea glyphs = areaInWindowPicture(*w, title.frame(), 2, *bitmap);
            RGBA ink = fill;
            for (int y = glyphs.top; y < glyphs.bottom; ++y)
                for (int x = glyphs.left; x < glyphs.right; ++x) {
                    const RGBA p = pixelColour(*bitmap, x, y);
                    if (contrastRatio(p, fill) > contrastRatio(ink, fill)) ink = p;
                }
            EXPECT_GE(contrastRatio(ink, fill), 4.5)
                << c.name << (scheme == ColorScheme::dark ? " in dark" : " in light");
        }
    }
}

TEST_F(RendererTest, ImagesFromPixelsDrawTheirPixels) {
    auto red = std::make_shared<platform::Bitmap>(platform::Bitmap::make(8, 8, 2, platform::Color{1, 0, 0, 1}));
    auto w = show(HStack(Image(red).accessibilityIdentifier("natural"),
                         Image(red).resizable().frame(20, 20).accessibilityIdentifier("scaled")),
                  Rect(0, 0, 100, 40));
    EXPECT_EQ(must(Query::id("natural")).frame().size, Size(4, 4));
    EXPECT_EQ(must(Query::id("scaled")).frame().size, Size(20, 20));
    Renderer renderer(ui);
    auto bitmap = renderer.drawWindow(*w, 1);
    ASSERT_TRUE(bitmap);
    const auto area = areaInWindowPicture(*w, must(Query::id("scaled")).frame().insetBy(2, 2), 1, *bitmap);
    EXPECT_EQ(pixelsNear(*bitmap, area, RGBA{1, 0, 0, 1}, 0.05), area.width() * area.height());
}

// A slider with more ticks than its track can show apart (81 over 164
// points) draws every k-th, evenly spaced and with gaps between them, both
// ends included; one whose ticks fit draws them all.
TEST_F(RendererTest, SliderTicksThatWouldMergeAreThinnedOut) {
    struct Case {
        int ticks;
        double width;
    };
    for (const Case c : {Case{81, 180}, Case{16, 180}, Case{7, 180}}) {
        std::vector<double> ticks;
        for (int i = 0; i < c.ticks; ++i) ticks.push_back(i);
        double value = 0;
        auto w = show(Slider(Binding<double>{[&] { return value; }, [&](double v) { value = v; }}, 0, c.ticks - 1, 1,
                             ticks)
                          .frame(c.width, std::nullopt)
                          .accessibilityIdentifier("slider"),
                      Rect(100, 100, c.width, 40), WindowConfig{.style = WindowStyle::borderless});
        Renderer renderer(ui);
        auto bitmap = renderer.drawWindow(*w, 1);
        ASSERT_TRUE(bitmap);
        // The row of the tick marks: columns with ink, counted as marks.
        const Rect f = must(Query::id("slider")).frame();
        const int y = static_cast<int>(f.minY()) + 23;
        const RGBA ground = pixelColour(*bitmap, 0, y);
        std::vector<int> marks;
        bool inMark = false;
        for (int x = 0; x < bitmap->width; ++x) {
            const bool ink = colourDistance(pixelColour(*bitmap, x, y), ground) > 0.08;
            if (ink && !inMark) marks.push_back(x);
            inMark = ink;
        }
        ASSERT_GE(marks.size(), 2u) << c.ticks;
        for (std::size_t i = 1; i < marks.size(); ++i)
            EXPECT_GE(marks[i] - marks[i - 1], 6) << c.ticks << " ticks: marks " << i - 1 << " and " << i;
        EXPECT_EQ((c.ticks - 1) % static_cast<int>(marks.size() - 1), 0) << c.ticks << " ticks, " << marks.size();
        if ((c.width - 16) / (c.ticks - 1) >= 6) EXPECT_EQ(static_cast<int>(marks.size()), c.ticks);
    }
}

TEST_F(RendererTest, SecureFieldPixelsDoNotDependOnTheSecret) {
    std::string secret = "aaaa";
    auto w = show(SecureField("Key", Binding<std::string>{[&] { return secret; }, [&](const std::string& v) { secret = v; }})
                      .accessibilityIdentifier("key")
                      .frame(120, 22),
                  Rect(0, 0, 120, 22), WindowConfig{.style = WindowStyle::borderless});
    Renderer renderer(ui);
    auto node = must(Query::id("key"));
    auto first = renderer.drawNode(*w->host(), node.identity());
    secret = "WXYZ";
    w->host()->invalidateAll();
    ui.flush();
    auto second = renderer.drawNode(*w->host(), must(Query::id("key")).identity());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->pixels, second->pixels);
}

// Scrolled content fades out at an edge it goes on past, so that it never
// runs hard against a fixed header above the scroll view; at rest at the
// top, the first row shows whole.
TEST_F(RendererTest, ScrolledContentFadesOutUnderAFixedHeader) {
    std::vector<Node> rows;
    for (int i = 0; i < 12; ++i) rows.push_back(Rectangle().fill(Color::black()).frame(200, 30));
    auto w = show(VStack(VStackProps{.spacing = 0}, Rectangle().fill(Color::red_()).frame(200, 20),
                         ScrollView(VStack(VStackProps{.spacing = 0}, std::move(rows)))
                             .frame(200, 150)
                             .accessibilityIdentifier("scroll")),
                  Rect(100, 100, 200, 170), WindowConfig{.style = WindowStyle::borderless});
    Renderer renderer(ui);
    const NodeRef scroll = must(Query::id("scroll"));
    auto rowColour = [&](const Bitmap& b, double y) { return pixelColour(b, 100, static_cast<int>(y)); };
    auto atRest = renderer.drawWindow(*w, 1);
    ASSERT_TRUE(atRest);
    const RGBA black = resolve(Color::black(), ColorScheme::light);
    const double top = scroll.frame().minY(), bottom = scroll.frame().maxY();
    EXPECT_LT(colourDistance(rowColour(*atRest, top + 1), black), 0.05) << "nothing above: no fade at the top";
    EXPECT_GT(colourDistance(rowColour(*atRest, bottom - 2), black), 0.5) << "more below: the bottom fades";

    ASSERT_TRUE(scroll.scroll(Point{0, 45}));
    auto scrolled = renderer.drawWindow(*w, 1);
    ASSERT_TRUE(scrolled);
    EXPECT_GT(colourDistance(rowColour(*scrolled, top + 1), black), 0.5) << "content under the header fades";
    EXPECT_LT(colourDistance(rowColour(*scrolled, top + 30), black), 0.05) << "and shows fully further down";
    const RGBA red = resolve(Color::red_(), ColorScheme::light);
    EXPECT_LT(colourDistance(rowColour(*scrolled, top - 3), red), 0.05) << "the header itself is untouched";
}

TEST_F(RendererTest, DashedStrokesLeaveGapsByTheirPatternAndPhase) {
    // A 2 pt outline of a 40x10 rectangle, drawn at 1 pixel per point: the
    // top edge runs along rows 0 and 1 from x = 1, where the path starts.
    struct Case {
        const char* name;
        StrokeStyle style;
        std::function<bool(int x)> inked;
    };
    const std::vector<Case> cases{
        {"solid", {.lineWidth = 2}, [](int) { return true; }},
        {"equal runs", {.lineWidth = 2, .dash = {4}}, [](int x) { return (x - 1) / 4 % 2 == 0; }},
        {"phase skips into the pattern", {.lineWidth = 2, .dash = {4}, .dashPhase = 4},
         [](int x) { return (x - 1) / 4 % 2 == 1; }},
        {"uneven runs", {.lineWidth = 2, .dash = {6, 2}}, [](int x) { return (x - 1) % 8 < 6; }},
        // Patterns that cannot be drawn fall back to a solid line instead of
        // breaking the drawing.
        {"negative length", {.lineWidth = 2, .dash = {-1, 2}}, [](int) { return true; }},
        {"only zero lengths", {.lineWidth = 2, .dash = {0, 0}}, [](int) { return true; }},
        {"endless length", {.lineWidth = 2, .dash = {infinity, 2}}, [](int) { return true; }},
    };
    Renderer renderer(ui);
    for (const auto& c : cases) {
        auto w = show(Rectangle().stroke(Color::black(), c.style).accessibilityIdentifier("outline").frame(40, 10),
                      Rect(0, 0, 40, 10), WindowConfig{.style = WindowStyle::borderless});
        auto outline = must(Query::id("outline"));
        EXPECT_EQ(outline.node()->strokeStyle, c.style) << c.name;
        auto bitmap = renderer.drawNode(*w->host(), outline.identity());
        ASSERT_TRUE(bitmap) << c.name;
        for (int x = 2; x < 34; ++x) {
            const std::uint32_t alpha = bitmap->at(x, 0) >> 24;
            EXPECT_EQ(alpha >= 0x80, c.inked(x)) << c.name << " at x = " << x << " alpha " << alpha;
        }
        // The rest of the outline is drawn too: the context did not break.
        bool bottomInked = false;
        for (int x = 0; x < 40; ++x) bottomInked = bottomInked || (bitmap->at(x, 9) >> 24) >= 0x80;
        EXPECT_TRUE(bottomInked) << c.name;
    }
}

// A card whose body is a button has its focus ring round the whole card, as
// large as the card is now: after it grows, the ring follows.
TEST_F(RendererTest, AFocusRingOnItsAreaFollowsTheAreasCurrentFrame) {
    Published<bool> grown{false};
    auto w = show(View("Card", [&](ViewContext& ctx) {
                      std::vector<Node> rows;
                      rows.push_back(Button(Text("Everyday").padding(16).maxWidth(), [] {})
                                         .buttonStyle(ButtonStyle::plain)
                                         .focusRingOnArea()
                                         .accessibilityIdentifier("body"));
                      if (ctx.read(grown)) rows.push_back(Rectangle().fill(Color::clear()).frame(200, 60));
                      rows.push_back(Text("What's included").padding(8));
                      return VStack(VStackProps{.spacing = 0}, std::move(rows))
                          .background(RoundedRectangle(16).fill(Color::white()))
                          .focusRingArea(Shape::roundedRectangle(16))
                          .accessibilityIdentifier("card")
                          .padding(20);
                  }),
                  Rect(100, 100, 280, 260), WindowConfig{.style = WindowStyle::borderless});
    ViewHost& host = *w->host();
    host.setFocusedControl(must(Query::id("body")).identity(), true);
    Renderer renderer(ui);
    // Ring ink (bluish) just outside the card's bottom edge, in its middle.
    auto ringBelow = [&](const Bitmap& b) {
        const Rect card = must(Query::id("card")).frame();
        int count = 0;
        for (int y = static_cast<int>(card.maxY()); y < static_cast<int>(card.maxY()) + 5; ++y)
            for (int x = static_cast<int>(card.midX()) - 20; x < static_cast<int>(card.midX()) + 20; ++x) {
                const RGBA p = pixelColour(b, x, y);
                if (p.b - p.r > 0.3) ++count;
            }
        return count;
    };
    auto before = renderer.drawWindow(*w, 1);
    ASSERT_TRUE(before);
    EXPECT_GT(ringBelow(*before), 20);
    grown.set(true);
    ui.flush();
    auto after = renderer.drawWindow(*w, 1);
    ASSERT_TRUE(after);
    EXPECT_GT(ringBelow(*after), 20) << "the ring goes round the grown card";
}

TEST_F(RendererTest, OnlyChangedWindowsAreRedrawn) {
    Published<int> count{0};
    auto a = show(View("A", [&](ViewContext& ctx) { return Text("count " + std::to_string(ctx.read(count))); }));
    auto b = show(Text("static"), Rect(500, 100, 200, 100));
    Renderer renderer(ui);
    EXPECT_EQ(renderer.displayIfNeeded(), 2);
    EXPECT_EQ(renderer.displayIfNeeded(), 0);
    count.set(1);
    ui.flush();
    EXPECT_EQ(renderer.displayIfNeeded(), 1);
    EXPECT_EQ(a->renderCount(), 2);
    EXPECT_EQ(b->renderCount(), 1);
    EXPECT_EQ(renderer.drawNode(*a->host(), 12345).error(), RenderError::nothingToDraw);
}

}  // namespace dravel::platform::ui::testing
