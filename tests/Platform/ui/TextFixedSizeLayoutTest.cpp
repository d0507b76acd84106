#include "UITestSupport.h"

#include "Platform/ui/Layout.h"

namespace dravel::platform::ui::testing {

using TextFixedSizeLayoutTest = UITestBase;

// A text held to its ideal height wraps in the width it is given and takes
// every line's height, where one held to its ideal size keeps one line. A
// text of styled pieces wraps like plain text.
TEST_F(TextFixedSizeLayoutTest, HeldToItsIdealHeightTextWrapsOverEveryLine) {
    const std::string words = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen";
    struct Case { const char* id; Node text; bool wraps; };
    std::vector<Case> cases;
    cases.push_back({"vertical", Text(words).fixedSize(false, true), true});
    cases.push_back({"both", Text(words).fixedSize(), false});
    cases.push_back({"runs", Text({TextRun{"one two three four five six seven "},
                                   TextRun{"eight nine ten eleven twelve thirteen fourteen", FontWeight::bold, true}})
                                 .fixedSize(false, true),
                     true});
    for (auto& c : cases) {
        auto w = show(VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 0},
                             std::move(c.text).frame(120, std::nullopt, Alignment::topLeading()).accessibilityIdentifier(c.id),
                             Rectangle().frame(10, 10).accessibilityIdentifier("below"), Spacer()),
                      Rect(0, 0, 300, 400), WindowConfig{.style = WindowStyle::borderless});
        auto text = must(Query::id(c.id));
        const Node* node = text.find(Query::ofKind(NodeKind::text))->node();
        EXPECT_EQ(node->lineCount > 1, c.wraps) << c.id;
        if (c.wraps) { EXPECT_FALSE(node->truncated) << c.id; }
        // What follows starts below the last line.
        EXPECT_GE(must(Query::id("below")).frame().minY(), text.frame().maxY()) << c.id;
        EXPECT_GE(text.frame().height(), c.wraps ? 3 * 13.0 : 13.0) << c.id;
    }
}

}  // namespace dravel::platform::ui::testing
