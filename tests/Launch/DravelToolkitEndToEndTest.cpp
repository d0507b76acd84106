// The program end to end in each toolkit's test application (GTK 3, GTK 4,
// Qt 5), as a person uses it: the ghost text stands at the caret, on the
// text's baseline, read from the screen's pixels; Tab, the grave accent and
// Escape do exactly what they say; a window that retitles itself on every
// key keeps its suggestion; the macro panel and the emoji picker open at the
// caret. The debug engine answers every request with a fixed text.

#include "tests/Launch/DravelDesktopTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace dravel {
namespace {

using platform::Rect;
using testing::CaretRect;
using testing::DravelProgram;
using testing::kEscapeKeysym;
using testing::kForcedSuggestion;
using testing::kGraveKeysym;
using testing::kTabKeysym;
using testing::LineInk;
using testing::TextFieldsApp;
using Toolkit = TextFieldsApp::Toolkit;

// The program with the debug engine's fixed suggestion, and what the tests
// look for on the screen.
class DravelToolkitTest : public testing::DravelDesktopTest {
protected:
    void SetUp() override {
        DravelDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        writeSettings({{"dravelDebugForcedSuggestion", kForcedSuggestion}, {"dravelOnboardingCompletedVersion", 2}});
    }

    std::vector<xcb_window_t> panels(const DravelProgram& dravel) const {
        std::vector<xcb_window_t> shown;
        for (auto w : probe->windowsOf(dravel.pid()))
            if (probe->isViewable(w) && probe->isOverrideRedirect(w)) shown.push_back(w);
        return shown;
    }

    // A panel of the program's, not among `before`, once one shows; never
    // the ghost text's (a panel on the caret's line from the caret on), which
    // may show or hide at any moment while a command is typed.
    std::optional<Rect> newPanel(const DravelProgram& dravel, const std::vector<xcb_window_t>& before,
                                 const CaretRect& caret) {
        std::optional<Rect> found;
        probe->waitUntil(
            [&] {
                for (auto w : panels(dravel)) {
                    if (std::find(before.begin(), before.end(), w) != before.end()) continue;
                    const auto g = probe->geometry(w);
                    if (g && !holdsCaretLine(*g, caret)) found = g;
                }
                return found.has_value();
            },
            std::chrono::seconds(10));
        return found;
    }

    bool reads(const std::string& widget, const std::string& expected) {
        return probe->waitUntil([&] { return app->text(widget) == expected; }, std::chrono::seconds(10));
    }

    bool ghostShownAt(const DravelProgram& dravel, const std::string& widget) {
        return ghostPanelShown(dravel, *app, widget);
    }

};

class DravelToolkitEndToEndTest : public DravelToolkitTest, public ::testing::WithParamInterface<Toolkit> {
protected:
    TextFieldsApp::Toolkit toolkit() const override { return GetParam(); }
};

// "The weather is " (no descenders) is typed; the ghost text "sunny ..."
// (none in its first letters either) shows at the caret: its first glyph
// within two pixels of the caret and of the typed text's baseline. Tab
// takes a word, the grave accent the rest, Escape dismisses a suggestion,
// after which Tab reaches the application.
TEST_P(DravelToolkitEndToEndTest, GhostTextAtTheCaretOnItsBaselineAndTheAcceptKeysExact) {
    auto dravel = startDravel();
    // The view may have the focus from the start (GTK 4's): the focus moves
    // away and back, as a person's clicks would move it.
    focus("password");
    focus("view");
    probe->type("The weather is ");
    ASSERT_TRUE(reads("view", "The weather is ")) << app->text("view").value_or("(no answer)");
    std::optional<CaretRect> caret;
    ASSERT_TRUE(waitForSettledSuggestion(
        [&] {
            caret = app->caret("view");
            return caret && ghostPanelAt(*dravel, *caret);
        },
        std::chrono::seconds(20)))
        << recentLog();

    LineInk ink;
    ASSERT_TRUE(probe->waitUntil(
        [&] {
            ink = inkAround(*caret);
            return ink.typedBottom && ink.ghostBottom && ink.ghostLeft;
        },
        std::chrono::seconds(5)))
        << "no ink around the caret at " << caret->x << "," << caret->y;
    EXPECT_NEAR(*ink.ghostLeft, caret->x, 2) << "the ghost's first glyph starts away from the caret";
    EXPECT_NEAR(*ink.ghostBottom, *ink.typedBottom, 2) << "the ghost stands off the text's baseline";

    probe->key(kTabKeysym);
    EXPECT_TRUE(reads("view", "The weather is sunny")) << app->text("view").value_or("(no answer)");
    ASSERT_TRUE(waitForSettledSuggestion([&] { return ghostShownAt(*dravel, "view"); }, std::chrono::seconds(20)))
        << recentLog() << dravel->errors();
    probe->key(kGraveKeysym);
    EXPECT_TRUE(reads("view", "The weather is sunny and warm today")) << app->text("view").value_or("(no answer)");

    probe->type(" Tomorrow it ");
    ASSERT_TRUE(reads("view", "The weather is sunny and warm today Tomorrow it "));
    ASSERT_TRUE(waitForSettledSuggestion([&] { return ghostShownAt(*dravel, "view"); }, std::chrono::seconds(20)));
    probe->key(kEscapeKeysym);
    EXPECT_TRUE(probe->waitUntil([&] { return !ghostShownAt(*dravel, "view"); }, std::chrono::seconds(10)));
    probe->key(kTabKeysym);
    EXPECT_TRUE(reads("view", "The weather is sunny and warm today Tomorrow it \t"))
        << app->text("view").value_or("(no answer)");
    quit(*dravel);
}

// The macro panel and the emoji picker open beside the caret, within the
// screen, and insert exactly their result.
TEST_P(DravelToolkitEndToEndTest, TheMacroPanelAndTheEmojiPickerOpenAtTheCaret) {
    auto dravel = startDravel();
    focus("password");
    focus("view");
    auto atCaret = [&](const Rect& panel, const CaretRect& c) {
        // Beside the caret: starting where the typed command began, a little
        // before the caret across, just below or above its line.
        const bool across = panel.minX() >= c.x - 200 && panel.minX() <= c.x + 40;
        const bool below = panel.minY() >= c.y + c.height && panel.minY() <= c.y + c.height + 30;
        const bool above = panel.maxY() <= c.y && panel.maxY() >= c.y - 30;
        return across && (below || above);
    };
    // Typed at a person's pace: the program has read the field before the
    // command begins.
    probe->type("Sum ");
    ASSERT_TRUE(reads("view", "Sum "));
    ASSERT_TRUE(waitForFreshRead());
    auto before = panels(*dravel);
    probe->type("/2+2");
    ASSERT_TRUE(reads("view", "Sum /2+2"));
    const auto macroCaret = app->caret("view");
    ASSERT_TRUE(macroCaret);
    const auto macro = newPanel(*dravel, before, *macroCaret);
    ASSERT_TRUE(macro) << recentLog();
    EXPECT_TRUE(atCaret(*macro, *macroCaret))
        << "macro panel at " << macro->minX() << "," << macro->minY() << " " << macro->width() << "x" << macro->height()
        << "; caret " << macroCaret->x << "," << macroCaret->y;
    probe->key(kTabKeysym);
    EXPECT_TRUE(reads("view", "Sum 4")) << app->text("view").value_or("(no answer)");

    probe->type(" and ");
    ASSERT_TRUE(reads("view", "Sum 4 and "));
    ASSERT_TRUE(waitForFreshRead());
    before = panels(*dravel);
    probe->type(":smi");
    ASSERT_TRUE(reads("view", "Sum 4 and :smi"));
    const auto pickerCaret = app->caret("view");
    ASSERT_TRUE(pickerCaret);
    const auto picker = newPanel(*dravel, before, *pickerCaret);
    ASSERT_TRUE(picker) << recentLog();
    EXPECT_TRUE(atCaret(*picker, *pickerCaret)) << "emoji picker at " << picker->minX() << "," << picker->minY()
                                                << "; caret " << pickerCaret->x << "," << pickerCaret->y;
    probe->key(kTabKeysym);
    std::string text;
    EXPECT_TRUE(probe->waitUntil(
        [&] {
            text = app->text("view").value_or("");
            return text.find(':') == std::string::npos && text.size() > std::string("Sum 4 and ").size();
        },
        std::chrono::seconds(10)))
        << text;
    EXPECT_TRUE(text.starts_with("Sum 4 and ")) << text;
    quit(*dravel);
}

INSTANTIATE_TEST_SUITE_P(Toolkits, DravelToolkitEndToEndTest,
                         ::testing::Values(Toolkit::gtk3, Toolkit::gtk4, Toolkit::qt5), TextFieldsApp::testName);

// A window that titles itself after its document's first words retitles
// itself on every key: the program keeps its focus session and its
// suggestion, so Tab takes a word and the grave accent a second later takes
// the rest instead of typing itself.
class DravelRetitlingWindowTest : public DravelToolkitTest {
protected:
    TextFieldsApp::Toolkit toolkit() const override { return Toolkit::gtk4; }
};

TEST_F(DravelRetitlingWindowTest, ARetitledWindowKeepsItsSuggestion) {
    auto dravel = startDravel();
    focus("titled");
    const std::size_t sessionsBefore = occurrences("New focus session");
    probe->type("Dear Ann, the weather is ");
    ASSERT_TRUE(
        probe->waitUntil([&] { return app->text("titled") == "Dear Ann, the weather is "; }, std::chrono::seconds(10)));
    EXPECT_EQ(app->title("titled"), "Dear Ann, the weather is  - Notes");
    ASSERT_TRUE(waitForSettledSuggestion([&] { return ghostShownAt(*dravel, "titled"); }, std::chrono::seconds(20)))
        << recentLog();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto shown = records("Inline ghost presented");
            return !shown.empty() && shown.back().value("remaining_text", "") == kForcedSuggestion;
        },
        std::chrono::seconds(20)))
        << recentLog();
    EXPECT_EQ(occurrences("New focus session"), sessionsBefore) << recentLog();

    probe->key(kTabKeysym);
    EXPECT_TRUE(probe->waitUntil([&] { return app->text("titled") == "Dear Ann, the weather is sunny"; },
                                 std::chrono::seconds(10)))
        << app->text("titled").value_or("(no answer)");
    // The rest shows on, and stays while the window retitles itself after
    // the accepted word: a person's second later the grave accent takes it.
    ASSERT_TRUE(waitForSettledSuggestion([&] { return ghostShownAt(*dravel, "titled"); }, std::chrono::seconds(20)))
        << recentLog(200);
    EXPECT_EQ(app->title("titled"), "Dear Ann, the weather is sunny - Notes");
    ASSERT_TRUE(waitForFreshRead());
    ASSERT_TRUE(waitForFreshRead());
    ASSERT_TRUE(ghostShownAt(*dravel, "titled")) << recentLog(200);
    probe->key(kGraveKeysym);
    EXPECT_TRUE(probe->waitUntil([&] { return app->text("titled") == "Dear Ann, the weather is sunny and warm today"; },
                                 std::chrono::seconds(10)))
        << app->text("titled").value_or("(no answer)") << "\n"
        << recentLog();
    EXPECT_EQ(occurrences("New focus session"), sessionsBefore) << recentLog();
    quit(*dravel);
}

}  // namespace
}  // namespace dravel
