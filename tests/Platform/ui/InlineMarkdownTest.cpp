#include "RenderedPixels.h"
#include "UITestSupport.h"

#include "Platform/ui/Renderer.h"
#include "Platform/ui/TextRun.h"
#include "Platform/ui/Views.h"

#include <filesystem>

namespace dravel::platform::ui::testing {

namespace {

// The pieces written back as "plain[code]plain".
std::string shape(const std::vector<TextRun>& runs) {
    std::string out;
    for (const auto& r : runs) out += r.code ? "[" + r.text + "]" : r.text;
    return out;
}

}  // namespace

TEST(InlineMarkdownTest, CodeSpansBecomePiecesOfCode) {
    struct Case {
        const char* markdown;
        const char* pieces;
    };
    const std::vector<Case> cases{
        {"Every macro Dravel can resolve from a `/` query.", "Every macro Dravel can resolve from a [/] query."},
        {"Type `/` in any text field, then the macro.", "Type [/] in any text field, then the macro."},
        {"no spans at all", "no spans at all"},
        {"`a` and `b`", "[a] and [b]"},
        {"``a ` b``", "[a ` b]"},
        {"`` `tick` ``", "[`tick`]"},
        {"`  `", "[  ]"},
        {"an `unclosed span", "an `unclosed span"},
        {"``two then one`", "``two then one`"},
        {"escaped \\` stays", "escaped ` stays"},
        {"`line\nbreak`", "[line break]"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(shape(inlineMarkdownRuns(c.markdown)), c.pieces) << c.markdown;
}

using InlineMarkdownViewTest = UITestBase;

TEST_F(InlineMarkdownViewTest, CodeIsDrawnMonospacedOnAFaintGround) {
    auto w = show(VStack(VStackProps{HorizontalAlignment::leading, 12},
                         MarkdownText("Press `wwww` now").font(Font::system(14)).accessibilityIdentifier("code"),
                         Text("Press wwww now").font(Font::system(14)).accessibilityIdentifier("plain"))
                      .padding(10),
                  Rect(100, 100, 260, 90));
    const NodeRef code = must(Query::id("code"));
    const NodeRef plain = must(Query::id("plain"));
    // Reads without the backquotes; the monospaced w is narrower than the
    // proportional one.
    EXPECT_EQ(code.text(), "Press wwww now");
    EXPECT_LT(code.frame().width(), plain.frame().width());

    Renderer renderer(ui);
    auto bitmap = renderer.drawWindow(*w, 2);
    ASSERT_TRUE(bitmap);
    std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
    ASSERT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / "inline-code.png"));
    // The faint wash of the text colour over the window's ground.
    const RGBA ground = resolve(Color::windowBackground(), ui.environment().colorScheme);
    const RGBA ink = resolve(Paint::primary(), ui.environment().colorScheme, Color::accent());
    const RGBA wash{ground.r + (ink.r - ground.r) * 0.1, ground.g + (ink.g - ground.g) * 0.1,
                    ground.b + (ink.b - ground.b) * 0.1, 1};
    const int washed = pixelsNear(*bitmap, areaInWindowPicture(*w, code.frame(), 2, *bitmap), wash, 0.015);
    const int plainWashed = pixelsNear(*bitmap, areaInWindowPicture(*w, plain.frame(), 2, *bitmap), wash, 0.015);
    EXPECT_GT(washed, 400);
    EXPECT_LT(plainWashed, washed / 4);
}

}  // namespace dravel::platform::ui::testing
