#include "Dravel/onboarding/ui/MacroDemoCard.h"
#include "Dravel/onboarding/ui/OnboardingFeatureShowcase.h"
#include "Dravel/ui/settings/HomePaneView.h"
#include "Dravel/ui/settings/SettingsCoordinator.h"
#include "tests/Dravel/ui/settings/SettingsWindowFixture.h"

#include "Platform/ui/Renderer.h"
#include "tests/Platform/ui/RenderedPixels.h"

#include <filesystem>

namespace dravel {
namespace {

using namespace platform::ui;

class HomePaneTest : public SettingsWindowFixture {
protected:
    NodeRef logo() { return must(Query::id(HomePaneView::logoIdentifier)); }
    // The animated transactions of the pane's entrance: its state changed
    // under a spring.
    std::vector<TransactionRecord> entranceTransactions() {
        std::vector<TransactionRecord> found;
        for (const auto& t : ui.transactions())
            if (t.animation.curve == AnimationCurve::spring) found.push_back(t);
        return found;
    }
    Bitmap draw() {
        Renderer renderer(ui);
        auto bitmap = renderer.drawWindow(window(), 1);
        EXPECT_TRUE(bitmap);
        return bitmap ? *bitmap : Bitmap{};
    }
    void save(const Bitmap& bitmap, const std::string& name) {
        std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
        Renderer renderer(ui);
        EXPECT_TRUE(renderer.writePNG(bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / name));
    }
};

TEST_F(HomePaneTest, TheLogoGrowsInWithASpringEachTimeHomeIsShownAndAtOnceWithReducedMotion) {
    for (const bool reduceMotion : {false, true}) {
        ui.setReduceMotion(reduceMotion);
        ui.clearTransactions();
        open();
        ASSERT_TRUE(pick(SettingsCategory::general));
        ui.clearTransactions();
        ASSERT_TRUE(pick(SettingsCategory::home));
        ui.flush();
        EXPECT_DOUBLE_EQ(logo().opacity(), 1.0) << reduceMotion;
        const auto animated = entranceTransactions();
        if (reduceMotion) {
            EXPECT_TRUE(animated.empty());
        } else {
            ASSERT_EQ(animated.size(), 1u);
            EXPECT_EQ(animated[0].animation.curve, AnimationCurve::spring);
            EXPECT_DOUBLE_EQ(animated[0].animation.duration, 0.5);
            EXPECT_DOUBLE_EQ(animated[0].animation.dampingFraction, 0.8);
        }
        // Typing into the search and clearing it is no new appearance.
        ui.clearTransactions();
        ASSERT_TRUE(must(Query::id(HomePaneView::searchFieldIdentifier)).type("x"));
        ASSERT_TRUE(must(Query::id(HomePaneView::searchFieldIdentifier)).clear());
        ui.flush();
        EXPECT_TRUE(entranceTransactions().empty());
    }
}

// The quick-settings cards stand in equal columns, edge to edge with the
// column of the page, whatever their titles; the status cards share their
// row evenly too. At the narrowest window and at a wide one.
TEST_F(HomePaneTest, QuickSettingsAndStatusCardsShareTheirRowsEvenly) {
    open();
    for (double width : {SettingsCoordinator::minimumWidth, 1300.0}) {
        window().setContentRect(Rect(10, 10, width, 900));
        ui.flush();
        std::vector<Rect> quick;
        for (auto c : {SettingsCategory::appearance, SettingsCategory::writing, SettingsCategory::shortcuts,
                       SettingsCategory::emoji, SettingsCategory::apps, SettingsCategory::performance})
            quick.push_back(must(Query::id("settings.quicklink." + std::string(rawValue(c)))).frame());
        std::vector<Rect> status;
        for (const char* card : {"power", "engine", "permissions"})
            status.push_back(must(Query::id(std::string("settings.home.card.") + card)).frame());
        for (const Rect& f : status) EXPECT_NEAR(f.width(), status[0].width(), 0.5) << width;
        // The cards' columns fill the width of the status row exactly.
        const double left = status[0].minX(), right = status[2].maxX(), w = quick[0].width();
        EXPECT_GE(w, 260);
        const double columns = std::round((right - left + 12) / (w + 12));
        EXPECT_NEAR(columns * w + (columns - 1) * 12, right - left, 0.5) << width;
        for (const Rect& f : quick) {
            EXPECT_DOUBLE_EQ(f.width(), w) << width;
            const double column = (f.minX() - left) / (w + 12);
            EXPECT_NEAR(column, std::round(column), 1e-6) << width;
        }
    }
}

TEST_F(HomePaneTest, TheShowcaseIsReachableAndOpensTheMacroReference) {
    open();
    EXPECT_TRUE(find(Query::withText("See it in action")));
    EXPECT_TRUE(find(Query::withText("Hover a card to watch it play.")));
    auto showcase = must(Query::id(OnboardingFeatureShowcase::identifier));
    // Still until hovered: hovering starts the four cards' cycles.
    const auto tasksAtRest = window().host()->runningTaskCount();
    ASSERT_TRUE(showcase.hover(true));
    ui.flush();
    EXPECT_EQ(window().host()->runningTaskCount(), tasksAtRest + 4);
    ASSERT_TRUE(showcase.hover(false));
    // The macro card offers the whole reference, built from the real
    // evaluators. The showcase is decorative and hidden from accessibility,
    // which the inspector's click honours: the pointer presses the button.
    const NodeRef reference = must(Query::id(MacroDemoCard::referenceButtonIdentifier));
    EXPECT_EQ(reference.click().error(), InteractionError::hidden);
    ASSERT_EQ(reference.kind(), NodeKind::button);
    ASSERT_FALSE(reference.frame().isNull());
    reference.node()->behavior->action();
    ui.flush();
    EXPECT_TRUE(inspect.find(Query::withText("Inline macros")));
    EXPECT_TRUE(inspect.find(Query::id("macroReference.example.5+5=")));
}

TEST_F(HomePaneTest, TheFooterLinksOpenTheProjectPages) {
    open();
    struct Case {
        const char* title;
        const char* address;
    };
    for (const Case& c : {Case{"GitHub", HomePaneView::repositoryAddress},
                          Case{"Contribute", HomePaneView::issuesAddress},
                          Case{"Contributor Guide", HomePaneView::contributorGuideAddress}}) {
        ASSERT_TRUE(must(Query::withText(c.title)).click()) << c.title;
        ui.flush();
        ASSERT_FALSE(ui.openedURLs().empty());
        EXPECT_EQ(ui.openedURLs().back(), c.address) << c.title;
    }
    const NodeRef contribute = must(Query::id(HomePaneView::contributeIdentifier));
    EXPECT_TRUE(contribute.find(Query::withSymbol("person.2")));
    EXPECT_EQ(contribute.find(Query::withText("Contribute"))->foreground(),
              resolve(Color::named(Color::Semantic::pink), ui.environment().colorScheme));
}

TEST_F(HomePaneTest, AResultRowIsShadedWhileThePointerRestsOnIt) {
    open();
    ASSERT_TRUE(must(Query::id(HomePaneView::searchFieldIdentifier)).type("color"));
    ui.flush();
    const NodeRef row = must(Query::id("settings.home.result.ghostTextColor"));
    // The row's ground, away from its icon and texts: its right end.
    auto ground = [&](const Bitmap& bitmap) {
        const Rect frame = row.frame();
        const Rect strip(frame.maxX() - 10, frame.minY() + 2, 7, frame.height() - 4);
        return platform::ui::testing::commonColour(
            bitmap, platform::ui::testing::areaInWindowPicture(window(), strip, 1, bitmap));
    };
    const Bitmap before = draw();
    ASSERT_TRUE(row.hover(true));
    ui.flush();
    const Bitmap hovered = draw();
    save(hovered, "settings-home-result-hovered.png");
    const RGBA resting = ground(before), shaded = ground(hovered);
    // The text colour at 6 % over the panel: a little darker in light mode.
    EXPECT_LT(shaded.r, resting.r - 0.02);
    EXPECT_NEAR(shaded.r, resting.r * 0.94, 0.02);
    ASSERT_TRUE(row.hover(false));
    ui.flush();
    EXPECT_NEAR(ground(draw()).r, resting.r, 0.005);
}

TEST_F(HomePaneTest, HomeRendersWithItsShowcaseAndFooter) {
    open();
    ui.flush();
    save(draw(), "settings-home-full-light.png");
    // Scrolled to the end: the showcase's macro card and the footer.
    const NodeRef pane = must(Query::id("settings.pane.home"));
    ASSERT_TRUE(pane.find(Query::ofKind(NodeKind::scrollView))->scroll(Point{0, 5000}));
    ui.flush();
    save(draw(), "settings-home-footer-light.png");
}

}  // namespace
}  // namespace dravel
