// The ghost text as a person sees it on a real desktop: in the field's own
// face and size (a generic "Monospace" stays monospace), on the text's
// x-height, and faint, with a compositing manager and without one. Read
// from the screen's pixels beside and after the caret.

#include "tests/Launch/DravelDesktopTest.h"

#include "Platform/fonts/FontCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

namespace dravel {
namespace {

using platform::Rect;
using testing::CaretRect;
using testing::DravelProgram;
using testing::kForcedSuggestion;

// What the ink of a piece of the screen's text tells: where its lowercase
// letters' tops and baseline are, and how dark it is.
struct Ink {
    int xHeight = 0;           // baseline row − x-height row
    int ascent = 0;            // baseline row − the top of its tallest letter
    double meanLuminance = 0;  // of its ink pixels (0 black, 255 white)
    double darkest = 255;
    int pixels = 0;
};

double luminance(std::uint32_t p) {
    return 0.299 * ((p >> 16) & 0xff) + 0.587 * ((p >> 8) & 0xff) + 0.114 * (p & 0xff);
}

// The rows where most letters have ink run from the x-height to the
// baseline; ascenders and descenders alone stand above and below them.
Ink inkOf(const platform::ui::Bitmap& screen, Rect area) {
    Ink ink;
    const int x0 = std::max(0, static_cast<int>(area.minX()));
    const int x1 = std::min(screen.width, static_cast<int>(area.maxX()));
    const int y0 = std::max(0, static_cast<int>(area.minY()));
    const int y1 = std::min(screen.height, static_cast<int>(area.maxY()));
    std::vector<int> rows(static_cast<std::size_t>(std::max(0, y1 - y0)), 0);
    double sum = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const double l = luminance(screen.at(x, y));
            if (l >= 215) continue;
            ++rows[static_cast<std::size_t>(y - y0)];
            sum += l;
            ++ink.pixels;
            ink.darkest = std::min(ink.darkest, l);
        }
    }
    if (ink.pixels == 0) return ink;
    ink.meanLuminance = sum / ink.pixels;
    const int most = *std::max_element(rows.begin(), rows.end());
    int top = -1, bottom = -1;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        if (rows[static_cast<std::size_t>(r)] * 10 < most * 4) continue;
        if (top < 0) top = r;
        bottom = r;
    }
    ink.xHeight = bottom - top + 1;
    const auto inked = std::find_if(rows.begin(), rows.end(), [](int n) { return n > 0; });
    ink.ascent = bottom - static_cast<int>(inked - rows.begin()) + 1;
    return ink;
}

class DravelGhostFaceTest : public testing::DravelDesktopTest {
protected:
    void SetUp() override {
        DravelDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        writeSettings({{"dravelDebugForcedSuggestion", kForcedSuggestion}, {"dravelOnboardingCompletedVersion", 2}});
    }

    // The typed text left of the caret and the ghost text right of it, as
    // the screen shows them.
    void expectGhostLikeTheText(const CaretRect& caret, const std::string& label) {
        SCOPED_TRACE(label);
        // Some seven letters' worth either side: "ather is" and "sunny and"
        // both hold letters with ascenders at any size.
        const int span = std::max(105, caret.height * 7);
        const Rect line(caret.x - span - 5, caret.y - 2, 2 * span + 10, caret.height + 4);
        // The screen once it shows both texts, faint and dark, and the
        // ghost's ink has stopped changing (it fades in; a compositor paints
        // a moment after the panel changes).
        Ink typed, ghost;
        std::optional<Ink> lastGhost;
        auto read = [&] {
            const auto screen = probe->screenImage(Rect(0, 0, line.maxX() + 40, line.maxY() + 20));
            if (!screen) return false;
            typed = inkOf(*screen, Rect(caret.x - span - 5, line.minY(), span, line.height()));
            ghost = inkOf(*screen, Rect(caret.x + 3, line.minY(), span, line.height()));
            const bool settled = lastGhost && lastGhost->pixels == ghost.pixels &&
                                 lastGhost->meanLuminance == ghost.meanLuminance;
            lastGhost = ghost;
            return settled && typed.pixels > 50 && ghost.pixels > 50 && ghost.darkest > typed.darkest + 20;
        };
        probe->waitUntil(read, std::chrono::seconds(5));
        ASSERT_GT(typed.pixels, 50);
        ASSERT_GT(ghost.pixels, 50) << "no ghost text after the caret";
        EXPECT_NEAR(ghost.xHeight, typed.xHeight, 1)
            << "x-heights: ghost " << ghost.xHeight << ", text " << typed.xHeight;
        // Its ascenders ("d", "t") as tall as the text's ("h").
        EXPECT_NEAR(ghost.ascent, typed.ascent, 1) << "ascents: ghost " << ghost.ascent << ", text " << typed.ascent;
        // Faint: lighter than the text, and never darker than its darkest
        // pixel (no black fringe).
        EXPECT_GT(ghost.meanLuminance, typed.meanLuminance + 20)
            << "mean luminance: ghost " << ghost.meanLuminance << ", text " << typed.meanLuminance;
        EXPECT_GT(ghost.darkest, typed.darkest + 20)
            << "darkest: ghost " << ghost.darkest << ", text " << typed.darkest;
    }

    bool ghostShown(const DravelProgram& dravel, const std::string& field = "view") {
        return waitForSettledSuggestion([&] { return ghostPanelShown(dravel, *app, field); },
                                        std::chrono::seconds(20));
    }

    // Starts a compositing manager while the program runs, types on in
    // `field` and holds the new ghost against the text again; the manager
    // is stopped after.
    void expectGhostLikeTheTextWithACompositor(const DravelProgram& dravel, const std::string& field) {
        auto compositor = desktop().launcher().launch({.executable = "/usr/bin/xcompmgr"}, {});
        ASSERT_TRUE(compositor.has_value()) << "xcompmgr is installed by scripts/install-deps";
        ASSERT_TRUE(probe->waitUntil([&] { return probe->selectionOwner("_NET_WM_CM_S0") != XCB_NONE; },
                                     std::chrono::seconds(10)));
        probe->type("so ");
        ASSERT_TRUE(ghostShown(dravel, field)) << recentLog();
        const auto after = app->caret(field);
        ASSERT_TRUE(after);
        expectGhostLikeTheText(*after, "with a compositor");
        (*compositor)->terminate();
    }
};

// The field names the generic family "Monospace" at 11 points: the ghost is
// the face fontconfig gives for it, at the field's size, never a stand-in
// system face; drawn faint without a compositor and with one (started
// while the program runs).
TEST_F(DravelGhostFaceTest, AMonospaceFieldGetsAMonospaceGhostOnItsXHeightFaintWithAndWithoutACompositor) {
    ASSERT_TRUE(app->setFont("view", 11, "Monospace"));
    auto dravel = startDravel();
    focus("view");
    probe->type("The weather is ");
    ASSERT_TRUE(ghostShown(*dravel)) << recentLog();
    const auto caret = app->caret("view");
    ASSERT_TRUE(caret);

    const auto expected = platform::FontCatalog::shared().matchedFont("Monospace", {}, 12);
    ASSERT_TRUE(expected && expected->traits().monospace);
    const auto presented = records("Inline ghost presented");
    ASSERT_FALSE(presented.empty());
    const std::string fontName = presented.back().value("font_name", "");
    EXPECT_EQ(fontName, expected->fontName()) << presented.back().dump();
    // The field's own size: its letters' advances, rounded to whole pixels,
    // make its text wider than the face's outlines, not its letters larger.
    EXPECT_NEAR(std::stod(presented.back().value("font_size", "nan")), 11 * 96.0 / 72, 0.05) << presented.back().dump();
    EXPECT_EQ(eventLog().find("\".SFNS"), std::string::npos) << "a stand-in face name was logged";
    expectGhostLikeTheText(*caret, "without a compositor");

    expectGhostLikeTheTextWithACompositor(*dravel, "view");
    if (HasFatalFailure()) return;
    // Measured against a sample of the field's own text by now, still the
    // field's size.
    const auto measured = records("Inline ghost presented");
    ASSERT_FALSE(measured.empty());
    EXPECT_EQ(measured.back().value("has_width_sample", ""), "true") << measured.back().dump();
    EXPECT_NEAR(std::stod(measured.back().value("font_size", "nan")), 11 * 96.0 / 72, 0.05) << measured.back().dump();
    quit(*dravel);
}

// In GTK 4 and Qt 5 too: a serif bold view and a monospace one. The ghost
// is the face fontconfig gives for what the field names, on its x-height
// and faint, without a compositor and with one.
struct FaceCase {
    testing::TextFieldsApp::Toolkit toolkit;
    const char* field;
};

class DravelToolkitGhostFaceTest : public DravelGhostFaceTest, public ::testing::WithParamInterface<FaceCase> {
protected:
    testing::TextFieldsApp::Toolkit toolkit() const override { return GetParam().toolkit; }
};

TEST_P(DravelToolkitGhostFaceTest, TheGhostIsInTheFieldsFaceOnItsXHeightFaintWithAndWithoutACompositor) {
    const std::string field = GetParam().field;
    auto dravel = startDravel();
    // From another field, so the program sees the focus arrive there.
    focus("password");
    focus(field);
    probe->type("The weather is ");
    ASSERT_TRUE(ghostShown(*dravel, field)) << recentLog();
    const auto caret = app->caret(field);
    ASSERT_TRUE(caret);

    const auto font = app->font(field);
    ASSERT_TRUE(font);
    platform::FaceRequest request;
    request.bold = font->weight >= 700;
    const auto expected = platform::FontCatalog::shared().matchedFont(font->family, request, font->pointSize);
    ASSERT_TRUE(expected) << font->family;
    const auto presented = records("Inline ghost presented");
    ASSERT_FALSE(presented.empty());
    EXPECT_EQ(presented.back().value("font_name", ""), expected->fontName())
        << font->family << " " << font->pointSize << "pt weight " << font->weight << ": " << presented.back().dump();
    expectGhostLikeTheText(*caret, "without a compositor");

    expectGhostLikeTheTextWithACompositor(*dravel, field);
    if (HasFatalFailure()) return;
    quit(*dravel);
}

INSTANTIATE_TEST_SUITE_P(Toolkits, DravelToolkitGhostFaceTest,
                         ::testing::Values(FaceCase{testing::TextFieldsApp::Toolkit::gtk4, "view"},
                                           FaceCase{testing::TextFieldsApp::Toolkit::gtk4, "mono"},
                                           FaceCase{testing::TextFieldsApp::Toolkit::qt5, "view"},
                                           FaceCase{testing::TextFieldsApp::Toolkit::qt5, "mono"}),
                         [](const ::testing::TestParamInfo<FaceCase>& param) {
                             return std::string(param.param.toolkit == testing::TextFieldsApp::Toolkit::gtk4 ? "Gtk4"
                                                                                                            : "Qt5") +
                                    "_" + param.param.field;
                         });

}  // namespace
}  // namespace dravel
