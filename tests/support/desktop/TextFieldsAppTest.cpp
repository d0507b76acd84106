#include "tests/support/desktop/AccessibleDesktop.h"
#include "tests/support/desktop/TextFieldsApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace dravel::testing {
namespace {

using Toolkit = TextFieldsApp::Toolkit;

// Every toolkit's application answers the same commands with the same
// meaning: what the tests of the real desktop read through AT-SPI2 is
// checked against these answers.
class TextFieldsAppTest : public AccessibleDesktopTest, public ::testing::WithParamInterface<Toolkit> {};
// The applications with a monospace view (GTK 4 and Qt 5).
class MonospaceTextFieldsAppTest : public TextFieldsAppTest {};

TEST_P(TextFieldsAppTest, TypesSelectsAndReportsTheCaretWhereItIsDrawn) {
    auto app = TextFieldsApp::launch(desktop().launcher(), GetParam(), 60, 50);
    ASSERT_TRUE(app) << TextFieldsApp::name(GetParam()) << " application did not start";

    ASSERT_TRUE(app->focus("view"));
    ASSERT_TRUE(app->setText("view", "Dear"));
    const auto before = app->caret("view");
    ASSERT_TRUE(app->type("view", " friend,\\ and"));
    EXPECT_EQ(app->text("view"), "Dear friend,\\ and");
    const auto after = app->caret("view");
    ASSERT_TRUE(before && after);
    // The caret moved right on its line, inside the window, one line high.
    EXPECT_GT(after->x, before->x + 40);
    EXPECT_EQ(after->y, before->y);
    EXPECT_GE(after->x, 60);
    EXPECT_GT(after->height, 12);
    EXPECT_LT(after->height, 40);

    ASSERT_TRUE(app->type("view", "\nnext"));
    const auto below = app->caret("view");
    ASSERT_TRUE(below);
    EXPECT_GT(below->y, after->y + 10);
    EXPECT_LT(below->x, after->x);
    EXPECT_EQ(app->lineStarts("view"), (std::vector<long>{0, 18}));

    ASSERT_TRUE(app->select("view", 5, 11));
    EXPECT_EQ(app->send("selection view"), "selection 5 11");

    ASSERT_TRUE(app->focus("entry"));
    ASSERT_TRUE(app->type("entry", "one"));
    ASSERT_TRUE(app->type("entry", " two"));
    EXPECT_EQ(app->text("entry"), "one two");
    const auto entryCaret = app->caret("entry");
    ASSERT_TRUE(entryCaret);
    EXPECT_GT(entryCaret->x, 60 + 20);
    EXPECT_LT(entryCaret->y, below->y);

    const auto font = app->font("view");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->family, "DejaVu Serif");
    EXPECT_NEAR(font->pointSize, 15, 0.5);
    EXPECT_EQ(font->weight, 700);
}

TEST_P(MonospaceTextFieldsAppTest, MonospaceViewAndRetitlingWindow) {
    auto app = TextFieldsApp::launch(desktop().launcher(), GetParam(), 60, 50);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->focus("mono"));
    ASSERT_TRUE(app->setText("mono", ""));
    const auto empty = app->caret("mono");
    ASSERT_TRUE(app->type("mono", "iiii"));
    const auto narrow = app->caret("mono");
    ASSERT_TRUE(app->type("mono", "WWWW"));
    const auto wide = app->caret("mono");
    ASSERT_TRUE(empty && narrow && wide);
    // Monospace: four W are as wide as four i.
    EXPECT_GT(narrow->x - empty->x, 20);
    EXPECT_NEAR(wide->x - narrow->x, narrow->x - empty->x, 1);

    if (GetParam() != Toolkit::gtk4) return;
    ASSERT_TRUE(app->focus("titled"));
    EXPECT_EQ(app->title("titled"), "Untitled - Notes");
    ASSERT_TRUE(app->type("titled", "Dear"));
    EXPECT_EQ(app->title("titled"), "Dear - Notes");
    ASSERT_TRUE(app->type("titled", " Ann"));
    EXPECT_EQ(app->title("titled"), "Dear Ann - Notes");
}

// The document shows a long text as an editor shows a file: set whole in
// one command, its caret scrolled into view at its end, on the screen.
TEST_P(TextFieldsAppTest, ADocumentOfAMegabyteShowsItsEndOnTheScreen) {
    auto app = TextFieldsApp::launch(desktop().launcher(), GetParam(), 60, 50);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->openDocument());
    ASSERT_TRUE(app->focus("document"));
    std::string document;
    while (document.size() < 1'000'000) document += "A line of the document, written out in full.\n";
    document += "The end";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(app->setText("document", document));
    const int end = static_cast<int>(document.size());
    ASSERT_TRUE(app->select("document", end, end));
    EXPECT_EQ(app->send("selection document"), "selection " + std::to_string(end) + " " + std::to_string(end));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The caret on the screen (1280 x 800), in the document's window, to the
    // right of and below the main one, once the text is laid out.
    std::optional<CaretRect> caret;
    for (int i = 0; i < 100; ++i) {
        caret = app->caret("document");
        if (caret && caret->y > 50 + 240 && caret->y + caret->height < 800) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(caret);
    EXPECT_GT(caret->x, 60 + 440);
    EXPECT_LT(caret->x, 1280);
    EXPECT_GT(caret->y, 50 + 240);
    EXPECT_LT(caret->y + caret->height, 800);
}

INSTANTIATE_TEST_SUITE_P(Toolkits, TextFieldsAppTest, ::testing::Values(Toolkit::gtk3, Toolkit::gtk4, Toolkit::qt5),
                         TextFieldsApp::testName);
INSTANTIATE_TEST_SUITE_P(Toolkits, MonospaceTextFieldsAppTest, ::testing::Values(Toolkit::gtk4, Toolkit::qt5),
                         TextFieldsApp::testName);

}  // namespace
}  // namespace dravel::testing
